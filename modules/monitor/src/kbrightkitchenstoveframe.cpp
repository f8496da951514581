#include "kbrightkitchenstoveframe.h"

#include "kmodmonitor/kbrightkitchenstovecenterwt.h"

#include <QDebug>
#include <QHBoxLayout>

namespace KMODMONITOR {

KBrightKitchenStoveFrame::KBrightKitchenStoveFrame(QWidget *parent)
    : KVTabBaseFrame(parent)
{
    setProperty("KMonitorFrame", true);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(10, 5, 10, 5);
    setLayout(m_layout);
    slotShowMonitorWts();
    auto &wall = KSHARED::KSingleton<KBrightKitchenStoveCenterWt>::_instance();
    connect(&wall, &KSHARED::KBaseFullScreenFrame::signalQuitFullScreen, this,
            &KBrightKitchenStoveFrame::slotShowMonitorWts);
    connect(&wall, &KSHARED::KBaseFullScreenFrame::signalFullScreen, this,
            &KBrightKitchenStoveFrame::slotRemoveMonitorWts);
}

KBrightKitchenStoveFrame::~KBrightKitchenStoveFrame()
{
    auto &wall = KSHARED::KSingleton<KBrightKitchenStoveCenterWt>::_instance();
    if (wall.parentWidget() == this) {
        m_layout->removeWidget(&wall);
        wall.hide();
        wall.setParent(nullptr);
    }
}

void KBrightKitchenStoveFrame::slotShowMonitorWts()
{
    auto &wall = KSHARED::KSingleton<KBrightKitchenStoveCenterWt>::_instance();
    m_layout->addWidget(&wall);
    wall.show();
}

void KBrightKitchenStoveFrame::slotRemoveMonitorWts()
{
    m_layout->removeWidget(&KSHARED::KSingleton<KBrightKitchenStoveCenterWt>::_instance());
}

void KBrightKitchenStoveFrame::enterIntoFrame()
{
}

void KBrightKitchenStoveFrame::leaveFromFrame()
{
}

void KBrightKitchenStoveFrame::firstEnterIntoFrame()
{
}

} // namespace KMODMONITOR
