/*
 * Shows a wall that it does not own inside a tab page. attachWall puts the wall in the layout,
 * signalFullScreen takes it out and signalQuitFullScreen puts it back. The destructor lets go of
 * the wall only if it is still a child of this page.
 */
#include "kshared/kwallhostframe.h"

#include "kshared/kbasefullscreenframe.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QVariant>

namespace KSHARED {

KWallHostFrame::KWallHostFrame(QWidget *parent, const char *marker)
    : KVTabBaseFrame(parent)
{
    setProperty(marker, true);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(10, 5, 10, 5);
    setLayout(m_layout);
}

KWallHostFrame::~KWallHostFrame()
{
    // The wall is a process-wide object that is never deleted.
    if (m_wall && m_wall->parentWidget() == this) {
        m_layout->removeWidget(m_wall);
        m_wall->hide();
        m_wall->setParent(nullptr);
    }
}

// Meant for one call per page, as each call adds another pair of connections.
void KWallHostFrame::attachWall(KBaseFullScreenFrame &wall, const QString &logName)
{
    m_wall = &wall;
    m_logName = logName;
    slotShowMonitorWts();
    connect(m_wall, &KBaseFullScreenFrame::signalQuitFullScreen, this,
            &KWallHostFrame::slotShowMonitorWts);
    connect(m_wall, &KBaseFullScreenFrame::signalFullScreen, this,
            &KWallHostFrame::slotRemoveMonitorWts);
}

void KWallHostFrame::slotShowMonitorWts()
{
    if (!m_logName.isEmpty())
        qDebug().noquote() << m_logName << "wall back in its tab page";
    // Adding to the layout also makes this page the wall's parent again.
    m_layout->addWidget(m_wall);
    m_wall->show();
}

void KWallHostFrame::slotRemoveMonitorWts()
{
    if (!m_logName.isEmpty())
        qDebug().noquote() << m_logName << "wall taken out of its tab page";
    // Ends only the layout's hold; the wall's parent is not changed here.
    m_layout->removeWidget(m_wall);
}

void KWallHostFrame::enterIntoFrame()
{
}

void KWallHostFrame::leaveFromFrame()
{
}

void KWallHostFrame::firstEnterIntoFrame()
{
}

} // namespace KSHARED
