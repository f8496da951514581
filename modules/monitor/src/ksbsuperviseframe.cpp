#include "ksbsuperviseframe.h"

#include <QVariant>

namespace KMODMONITOR {

KSBSuperviseFrame::KSBSuperviseFrame(QWidget *parent)
    : KVTabBaseFrame(parent)
{
    setProperty("KMonitorFrame", true);
}

KSBSuperviseFrame::~KSBSuperviseFrame() = default;

void KSBSuperviseFrame::enterIntoFrame()
{
}

void KSBSuperviseFrame::leaveFromFrame()
{
}

} // namespace KMODMONITOR
