#include "kbrightkitchenstoveallframe.h"

namespace KMODMONITOR {

KBrightKitchenStoveAllFrame::KBrightKitchenStoveAllFrame(QWidget *parent)
    : KMonitorWallFrame({QStringLiteral("http://%1/video/kitchenListV2"),
                         KSHARED::KBaseVideoFrame::NoShowIcon,
                         {{QStringLiteral("streamStyle"), QStringLiteral("1")}}, false},
                        parent)
{
    attachForm(buildForm());
    clearCounties();
    clearGartens();
    connectSignalsAndSlots();
}

KBrightKitchenStoveAllFrame::~KBrightKitchenStoveAllFrame() = default;

void KBrightKitchenStoveAllFrame::firstEnterIntoFrame()
{
    requestCities();
    requestGartens(QString());
}

} // namespace KMODMONITOR
