#include "kmodmonitor/kbrightkitchenstovecenterwt.h"

#include "kbrightkitchenstoveallframe.h"
#include "kwallholder.h"

#include "kshared/kpushbutton.h"
#include "kshared/ktabwidget.h"

#include <QHBoxLayout>

template class KSHARED::KSingleton<KMODMONITOR::KBrightKitchenStoveCenterWt>;

namespace KMODMONITOR {

KBrightKitchenStoveCenterWt::KBrightKitchenStoveCenterWt(QWidget *parent)
    : KBaseFullScreenFrame(parent)
{
    init();
}

KBrightKitchenStoveCenterWt::~KBrightKitchenStoveCenterWt() = default;

void KBrightKitchenStoveCenterWt::init()
{
    setProperty("KBrightKitchenStoveWt", true);
    m_tabWidget = new KSHARED::KTabWidget(this);
    m_allFrame = new KBrightKitchenStoveAllFrame(m_tabWidget);
    m_tabWidget->addTabWidget(QStringLiteral("monitor#allmonitor"), QStringLiteral("厨房监控区域"),
                              m_allFrame);
    m_tabWidget->switchToTab(QStringLiteral("monitor#allmonitor"));
    createFullScreenButton();
    m_tabWidget->addWidgetBack(m_buttonFullScreen);

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(30, 22, 30, 30);
    m_layout->addWidget(m_tabWidget);
    setLayout(m_layout);

    connectSignalsAndSlots();
}

void KBrightKitchenStoveCenterWt::createFullScreenButton()
{
    m_buttonFullScreen = new KSHARED::KPushButton(this);
    m_buttonFullScreen->setObjectName(QStringLiteral("buttonFullScreen"));
    m_buttonFullScreen->setIcon(QIcon(QStringLiteral(":/images/btn_fullscreen.png")));
    m_buttonFullScreen->setIconSize(QSize(24, 24));
    m_buttonFullScreen->setFlat(false);
    m_buttonFullScreen->setText(QStringLiteral("全屏显示"));
    m_buttonFullScreen->setFixedWidth(100);
}

void KBrightKitchenStoveCenterWt::connectSignalsAndSlots()
{
    connect(m_buttonFullScreen, &QPushButton::clicked, this, &KBrightKitchenStoveCenterWt::slotFullScreen);
    connect(this, &KBaseFullScreenFrame::signalQuitFullScreen, this,
            &KBrightKitchenStoveCenterWt::slotQuitFullScreen);
}

void KBrightKitchenStoveCenterWt::slotFullScreen()
{
    m_buttonFullScreen->hide();
    emit signalFullScreen(this);
}

void KBrightKitchenStoveCenterWt::slotQuitFullScreen()
{
    m_buttonFullScreen->show();
}

void KBrightKitchenStoveCenterWt::quitFullScreen()
{
}

bool KBrightKitchenStoveCenterWt::event(QEvent *e)
{
    followHolder(this, e, m_holderConnection);
    return KBaseFullScreenFrame::event(e);
}

} // namespace KMODMONITOR
