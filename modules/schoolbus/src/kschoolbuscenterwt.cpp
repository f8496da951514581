#include "kmodschoolbus/kschoolbuscenterwt.h"

#include "kshared/kpushbutton.h"
#include "kshared/ktabwidget.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QVariant>

template class KSHARED::KSingleton<KMODSCHOOLBUS::KSchoolBusCenterWt>;

namespace KMODSCHOOLBUS {

KSchoolBusCenterWt::KSchoolBusCenterWt(QWidget *parent)
    : KBaseFullScreenFrame(parent)
{
    init();
    connectSignalsAndSlots();
}

KSchoolBusCenterWt::~KSchoolBusCenterWt() = default;

void KSchoolBusCenterWt::init()
{
    // The module's style sheet gives the wall its white background by this.
    setProperty("KSchoolBusCenterWt", true);
    m_tabWidget = new KSHARED::KTabWidget(this);

    createFullScreenButton();
    m_tabWidget->addWidgetBack(m_buttonFullScreen);

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(30, 22, 30, 30);
    m_layout->addWidget(m_tabWidget);
    setLayout(m_layout);
}

void KSchoolBusCenterWt::createFullScreenButton()
{
    m_buttonFullScreen = new KSHARED::KPushButton(this);
    m_buttonFullScreen->setObjectName(QStringLiteral("buttonFullScreen"));
    m_buttonFullScreen->setIcon(QIcon(QStringLiteral(":/images/btn_fullscreen.png")));
    m_buttonFullScreen->setIconSize(QSize(24, 24));
    m_buttonFullScreen->setFlat(false);
    m_buttonFullScreen->setText(QStringLiteral("全屏显示"));
    m_buttonFullScreen->setFixedWidth(100);
}

void KSchoolBusCenterWt::connectSignalsAndSlots()
{
    connect(m_buttonFullScreen, &QPushButton::clicked, this, &KSchoolBusCenterWt::slotFullScreen);
    connect(this, &KBaseFullScreenFrame::signalQuitFullScreen, this,
            &KSchoolBusCenterWt::slotQuitFullScreen);
}

void KSchoolBusCenterWt::slotFullScreen()
{
    m_buttonFullScreen->hide();
    emit signalFullScreen(this);
}

void KSchoolBusCenterWt::slotQuitFullScreen()
{
    m_buttonFullScreen->show();
}

void KSchoolBusCenterWt::quitFullScreen()
{
}

} // namespace KMODSCHOOLBUS
