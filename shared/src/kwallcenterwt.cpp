/*
 * Wraps a tab widget in a container that can go full screen. The constructor makes only the empty
 * tab widget; finishWall completes the container once the tabs are in. The button announces full
 * screen by signal and stays hidden until signalQuitFullScreen arrives.
 */
#include "kshared/kwallcenterwt.h"

#include "kwallholder.h"

#include "kshared/kpushbutton.h"
#include "kshared/ktabwidget.h"

#include <QHBoxLayout>
#include <QVariant>

namespace KSHARED {

KWallCenterWt::KWallCenterWt(const char *marker, QWidget *parent)
    : KBaseFullScreenFrame(parent)
{
    setProperty(marker, true);
    m_tabWidget = new KTabWidget(this);
}

KWallCenterWt::~KWallCenterWt() = default;

// Call it once, after the tabs are added: switchToTab ignores a name it does not know, and a
// second call would make another button and connect the signals again.
void KWallCenterWt::finishWall(const QString &firstTab)
{
    m_tabWidget->switchToTab(firstTab);
    createFullScreenButton();
    m_tabWidget->addWidgetBack(m_buttonFullScreen);

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(30, 22, 30, 30);
    m_layout->addWidget(m_tabWidget);
    setLayout(m_layout);

    connectSignalsAndSlots();
}

void KWallCenterWt::createFullScreenButton()
{
    m_buttonFullScreen = new KPushButton(this);
    m_buttonFullScreen->setObjectName(QStringLiteral("buttonFullScreen"));
    m_buttonFullScreen->setIcon(QIcon(QStringLiteral(":/images/btn_fullscreen.png")));
    m_buttonFullScreen->setIconSize(QSize(24, 24));
    m_buttonFullScreen->setFlat(false);
    m_buttonFullScreen->setText(QStringLiteral("全屏显示"));
    m_buttonFullScreen->setFixedWidth(100);
}

void KWallCenterWt::connectSignalsAndSlots()
{
    connect(m_buttonFullScreen, &QPushButton::clicked, this, &KWallCenterWt::slotFullScreen);
    connect(this, &KBaseFullScreenFrame::signalQuitFullScreen, this,
            &KWallCenterWt::slotQuitFullScreen);
}

void KWallCenterWt::slotFullScreen()
{
    m_buttonFullScreen->hide();
    emit signalFullScreen(this);
}

void KWallCenterWt::slotQuitFullScreen()
{
    m_buttonFullScreen->show();
}

void KWallCenterWt::quitFullScreen()
{
}

bool KWallCenterWt::event(QEvent *e)
{
    // Only looks at the event; the base class still handles it and gives the result.
    followHolder(this, e, m_holderConnection);
    return KBaseFullScreenFrame::event(e);
}

} // namespace KSHARED
