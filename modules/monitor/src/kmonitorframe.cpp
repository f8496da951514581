#include "kmonitorframe.h"

#include "kmodmonitor/kmonitorcenterwt.h"

#include <QDebug>
#include <QHBoxLayout>

namespace KMODMONITOR {

KMonitorFrame::KMonitorFrame(QWidget *parent)
    : KVTabBaseFrame(parent)
{
    setProperty("KMonitorFrame", true);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(10, 5, 10, 5);
    setLayout(m_layout);
    slotShowMonitorWts();
    auto &wall = KSHARED::KSingleton<KMonitorCenterWt>::_instance();
    connect(&wall, &KSHARED::KBaseFullScreenFrame::signalQuitFullScreen, this,
            &KMonitorFrame::slotShowMonitorWts);
    connect(&wall, &KSHARED::KBaseFullScreenFrame::signalFullScreen, this,
            &KMonitorFrame::slotRemoveMonitorWts);
}

KMonitorFrame::~KMonitorFrame()
{
    auto &wall = KSHARED::KSingleton<KMonitorCenterWt>::_instance();
    if (wall.parentWidget() == this) {
        m_layout->removeWidget(&wall);
        wall.hide();
        wall.setParent(nullptr);
    }
}

void KMonitorFrame::slotShowMonitorWts()
{
    qDebug() << "campus wall back in its tab page";
    auto &wall = KSHARED::KSingleton<KMonitorCenterWt>::_instance();
    m_layout->addWidget(&wall);
    wall.show();
}

void KMonitorFrame::slotRemoveMonitorWts()
{
    qDebug() << "campus wall taken out of its tab page";
    m_layout->removeWidget(&KSHARED::KSingleton<KMonitorCenterWt>::_instance());
}

void KMonitorFrame::enterIntoFrame()
{
}

void KMonitorFrame::leaveFromFrame()
{
}

void KMonitorFrame::firstEnterIntoFrame()
{
}

} // namespace KMODMONITOR
