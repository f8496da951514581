/*
 * Builds a wall with one tab, whose page is a child of the tab widget.
 */
#include "kmodmonitor/kbrightkitchenstovecenterwt.h"

#include "kbrightkitchenstoveallframe.h"

#include "kshared/ktabwidget.h"

template class KSHARED::KSingleton<KMODMONITOR::KBrightKitchenStoveCenterWt>;

namespace KMODMONITOR {

KBrightKitchenStoveCenterWt::KBrightKitchenStoveCenterWt(QWidget *parent)
    : KWallCenterWt("KBrightKitchenStoveWt", parent)
{
    m_allFrame = new KBrightKitchenStoveAllFrame(tabWidget());
    tabWidget()->addTabWidget(QStringLiteral("monitor#allmonitor"), QStringLiteral("厨房监控区域"),
                              m_allFrame);
    // Comes last because it opens the first tab, which must have been added by then.
    finishWall(QStringLiteral("monitor#allmonitor"));
}

KBrightKitchenStoveCenterWt::~KBrightKitchenStoveCenterWt() = default;

} // namespace KMODMONITOR
