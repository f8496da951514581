/*
 * Base for the pages of a step-by-step view: enterFrame and leaveFrame are called from outside and
 * pass on to hooks that do nothing here. The delete-after-leave flag is only stored, for the
 * page's holder to read.
 */
#include "kshared/kprogressivecontentframe.h"

namespace KSHARED {

KProgressiveContentFrame::KProgressiveContentFrame(QWidget *parent)
    : QFrame(parent)
{
}

KProgressiveContentFrame::~KProgressiveContentFrame() = default;

void KProgressiveContentFrame::enterFrame()
{
    // The first entry runs both hooks, later ones only enterIntoFrame. The flag is cleared after
    // the first hook returns, so that hook must not call enterFrame itself.
    if (m_firstEnter) {
        firstEnterIntoFrame();
        m_firstEnter = false;
    }
    enterIntoFrame();
}

void KProgressiveContentFrame::leaveFrame()
{
    leaveFraomFrame();
}

void KProgressiveContentFrame::setDeleteAfterLeave()
{
    m_deleteAfterLeave = true;
}

bool KProgressiveContentFrame::deleteAfterLeave() const
{
    return m_deleteAfterLeave;
}

QString KProgressiveContentFrame::title() const
{
    return m_title;
}

void KProgressiveContentFrame::enterIntoFrame()
{
}

void KProgressiveContentFrame::leaveFraomFrame()
{
}

void KProgressiveContentFrame::firstEnterIntoFrame()
{
}

void KProgressiveContentFrame::setTitle(const QString &title)
{
    m_title = title;
}

} // namespace KSHARED
