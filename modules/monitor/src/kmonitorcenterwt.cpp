/*
 * Builds the campus wall as a shared singleton widget with two tab pages, all cameras and the
 * important ones, plus a help dialog.
 */
#include "kmodmonitor/kmonitorcenterwt.h"

#include "kmonitorallframe.h"
#include "kmonitorimportentframe.h"
#include "kmonitorinfodialog.h"

#include "kshared/ktabwidget.h"

template class KSHARED::KSingleton<KMODMONITOR::KMonitorCenterWt>;

namespace KMODMONITOR {

KMonitorCenterWt::KMonitorCenterWt(QWidget *parent)
    : KWallCenterWt("KMonitorCenterWt", parent)
{
    KSHARED::KTabWidget *tabs = tabWidget();
    m_allFrame = new KMonitorAllFrame(tabs);
    m_importentFrame = new KMonitorImportentFrame(tabs);
    tabs->addTabWidget(QStringLiteral("monitor#allmonitor"), QStringLiteral("全部监控区域"),
                       m_allFrame);
    tabs->addTabWidget(QStringLiteral("monitor#importentmonitor"), QStringLiteral("重点监控区域"),
                       m_importentFrame);
    tabs->addHelp(new KMonitorInfoDialog(this));
    // Names the first page by the key it was added under above, so the two strings have to stay
    // equal.
    finishWall(QStringLiteral("monitor#allmonitor"));
}

KMonitorCenterWt::~KMonitorCenterWt() = default;

} // namespace KMODMONITOR
