/*
 * Turns tab switches into page hooks: the first enterFrame runs firstEnterIntoFrame before
 * enterIntoFrame, later ones only enterIntoFrame, and leaveFrame runs leaveFromFrame.
 */
#include "kshared/kvtabbaseframe.h"

#include <QVariant>

namespace KSHARED {

KVTabBaseFrame::KVTabBaseFrame(QWidget *parent)
    : QFrame(parent)
{
    setProperty("KVTabBaseFrame", true);
}

KVTabBaseFrame::~KVTabBaseFrame() = default;

void KVTabBaseFrame::enterFrame()
{
    if (m_firstEnter) {
        firstEnterIntoFrame();
        m_firstEnter = false;
    }
    enterIntoFrame();
}

void KVTabBaseFrame::leaveFrame()
{
    leaveFromFrame();
}

void KVTabBaseFrame::firstEnterIntoFrame()
{
}

} // namespace KSHARED
