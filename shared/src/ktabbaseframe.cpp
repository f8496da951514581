/*
 * Gives a page enter and leave hooks, and turns its show, hide and window activation events into
 * signals.
 */
#include "kshared/ktabbaseframe.h"

#include <QEvent>

namespace KSHARED {

KTabBaseFrame::KTabBaseFrame(QWidget *parent)
    : QFrame(parent)
{
}

KTabBaseFrame::~KTabBaseFrame() = default;

void KTabBaseFrame::enterFrame()
{
    if (m_firstEnter) {
        // Runs before enterIntoFrame, so one-time setup is done when the regular hook starts.
        firstEnterIntoFrame();
        m_firstEnter = false;
    }
    enterIntoFrame();
}

void KTabBaseFrame::leaveFrame()
{
    leaveFromFrame();
}

void KTabBaseFrame::firstEnterIntoFrame()
{
}

bool KTabBaseFrame::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::Show:
        emit signalFrameShow();
        break;
    case QEvent::Hide:
        emit signalFrameHide();
        break;
    case QEvent::WindowActivate:
        emit signalFrameActivate();
        break;
    case QEvent::WindowDeactivate:
        emit signalFrameDeactivate();
        break;
    default:
        break;
    }
    // The signal has already gone out; the event still gets its normal handling.
    return QFrame::event(e);
}

} // namespace KSHARED
