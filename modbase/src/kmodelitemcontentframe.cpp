/*
 * Runs a content frame's entry and exit hooks: the first enterFrame() calls firstEnterIntoFrame()
 * before enterIntoFrame(), later ones only enterIntoFrame(), and leaving does not reset that.
 */
#include "kmodbase/kmodelitemcontentframe.h"

namespace KMODBASE {

KModelItemContentFrame::KModelItemContentFrame(QWidget *parent)
    : QFrame(parent)
{
}

KModelItemContentFrame::~KModelItemContentFrame() = default;

void KModelItemContentFrame::enterFrame()
{
    if (m_firstEnter) {
        firstEnterIntoFrame();
        m_firstEnter = false;
    }
    enterIntoFrame();
}

void KModelItemContentFrame::leaveFrame()
{
    leaveFromFrame();
}

void KModelItemContentFrame::firstEnterIntoFrame()
{
}

} // namespace KMODBASE
