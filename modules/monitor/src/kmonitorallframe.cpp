#include "kmonitorallframe.h"

namespace KMODMONITOR {

KMonitorAllFrame::KMonitorAllFrame(QWidget *parent)
    : KMonitorWallFrame({QStringLiteral("http://%1/video/listV2"),
                         KSHARED::KBaseVideoFrame::ShowNormal, {}, false},
                        parent)
{
    clearCounties();
    clearGartens();
    connectSignalsAndSlots();
}

KMonitorAllFrame::~KMonitorAllFrame() = default;

void KMonitorAllFrame::firstEnterIntoFrame()
{
    requestCities();
    requestGartens(QString());
}

} // namespace KMODMONITOR
