#ifndef KMODATTENDANCE_KATTENDANCETABFRAME_H
#define KMODATTENDANCE_KATTENDANCETABFRAME_H

#include "kshared/kvtabbaseframe.h"

namespace KSHARED {
class KProgressiveContentFrame;
class KProgressiveFrame;
} // namespace KSHARED

namespace MODATTENDANCE {

// A tab of the module: a drill-down stack whose first page is the tab's
// list; a list row's button pushes a new report page (never reused), which
// the stack's go-back button deletes.
class KAttendanceTabFrame : public KSHARED::KVTabBaseFrame
{
    Q_OBJECT

public:
    ~KAttendanceTabFrame() override;

    KSHARED::KProgressiveFrame *stack() const { return m_stack; }

protected:
    KAttendanceTabFrame(int verticalMargin, QWidget *parent);

    void enterIntoFrame() override;
    void leaveFromFrame() override;

    // Names the page, pushes it and enters it (its first requests go out).
    void openPage(KSHARED::KProgressiveContentFrame *page, const char *name);
    // A new report page of the kindergarten, title and day or month.
    template <class Page>
    void openReport(int kid, const QString &title, const QString &date, const char *name)
    {
        auto *page = new Page(nullptr);
        page->setData(kid, title, date);
        openPage(page, name);
    }

private:
    KSHARED::KProgressiveFrame *m_stack;
};

} // namespace MODATTENDANCE

#endif
