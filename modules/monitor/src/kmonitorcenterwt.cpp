#include "kmodmonitor/kmonitorcenterwt.h"

#include "kmonitorallframe.h"
#include "kmonitorimportentframe.h"
#include "kmonitorinfodialog.h"
#include "kwallholder.h"

#include "kshared/kpushbutton.h"
#include "kshared/ktabwidget.h"

#include <QHBoxLayout>

template class KSHARED::KSingleton<KMODMONITOR::KMonitorCenterWt>;

namespace KMODMONITOR {

KMonitorCenterWt::KMonitorCenterWt(QWidget *parent)
    : KBaseFullScreenFrame(parent)
{
    init();
}

KMonitorCenterWt::~KMonitorCenterWt() = default;

void KMonitorCenterWt::init()
{
    setProperty("KMonitorCenterWt", true);
    m_tabWidget = new KSHARED::KTabWidget(this);
    m_allFrame = new KMonitorAllFrame(m_tabWidget);
    m_importentFrame = new KMonitorImportentFrame(m_tabWidget);
    m_tabWidget->addTabWidget(QStringLiteral("monitor#allmonitor"), QStringLiteral("全部监控区域"),
                              m_allFrame);
    m_tabWidget->addTabWidget(QStringLiteral("monitor#importentmonitor"),
                              QStringLiteral("重点监控区域"), m_importentFrame);
    m_tabWidget->addHelp(new KMonitorInfoDialog(this));
    m_tabWidget->switchToTab(QStringLiteral("monitor#allmonitor"));
    createFullScreenButton();
    m_tabWidget->addWidgetBack(m_buttonFullScreen);

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(30, 22, 30, 30);
    m_layout->addWidget(m_tabWidget);
    setLayout(m_layout);

    connectSignalsAndSlots();
}

void KMonitorCenterWt::createFullScreenButton()
{
    m_buttonFullScreen = new KSHARED::KPushButton(this);
    m_buttonFullScreen->setObjectName(QStringLiteral("buttonFullScreen"));
    m_buttonFullScreen->setIcon(QIcon(QStringLiteral(":/images/btn_fullscreen.png")));
    m_buttonFullScreen->setIconSize(QSize(24, 24));
    m_buttonFullScreen->setFlat(false);
    m_buttonFullScreen->setText(QStringLiteral("全屏显示"));
    m_buttonFullScreen->setFixedWidth(100);
}

void KMonitorCenterWt::connectSignalsAndSlots()
{
    connect(m_buttonFullScreen, &QPushButton::clicked, this, &KMonitorCenterWt::slotFullScreen);
    connect(this, &KBaseFullScreenFrame::signalQuitFullScreen, this,
            &KMonitorCenterWt::slotQuitFullScreen);
}

void KMonitorCenterWt::slotFullScreen()
{
    m_buttonFullScreen->hide();
    emit signalFullScreen(this);
}

void KMonitorCenterWt::slotQuitFullScreen()
{
    m_buttonFullScreen->show();
}

void KMonitorCenterWt::quitFullScreen()
{
}

bool KMonitorCenterWt::event(QEvent *e)
{
    followHolder(this, e, m_holderConnection);
    return KBaseFullScreenFrame::event(e);
}

} // namespace KMODMONITOR
