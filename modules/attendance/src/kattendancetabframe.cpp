/*
 * Fills the tab with one drill-down stack and pushes pages onto it. Entering or leaving the tab
 * does nothing by default; pages are entered through openPage().
 */
#include "kattendancetabframe.h"

#include "kshared/kprogressivecontentframe.h"
#include "kshared/kprogressiveframe.h"

#include <QGridLayout>

namespace MODATTENDANCE {

KAttendanceTabFrame::KAttendanceTabFrame(int verticalMargin, QWidget *parent)
    : KVTabBaseFrame(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(40, verticalMargin, 40, verticalMargin);
    m_stack = new KSHARED::KProgressiveFrame(this);
    m_stack->setObjectName(QStringLiteral("frame"));
    m_stack->setFrameShape(QFrame::StyledPanel);
    m_stack->setFrameShadow(QFrame::Raised);
    grid->addWidget(m_stack, 0, 0);
}

KAttendanceTabFrame::~KAttendanceTabFrame() = default;

void KAttendanceTabFrame::enterIntoFrame()
{
}

void KAttendanceTabFrame::leaveFromFrame()
{
}

// The page is in the stack before enterFrame() runs. openReport() calls setData() earlier still,
// so the kindergarten id is set when the first requests go out.
void KAttendanceTabFrame::openPage(KSHARED::KProgressiveContentFrame *page, const char *name)
{
    page->setObjectName(QLatin1String(name));
    m_stack->goDeepFrame(page);
    page->enterFrame();
}

} // namespace MODATTENDANCE
