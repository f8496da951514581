#ifndef KMODATTENDANCE_KATTENDANCETABFRAME_H
#define KMODATTENDANCE_KATTENDANCETABFRAME_H

#include "kshared/kvtabbaseframe.h"

namespace KSHARED {
class KProgressiveContentFrame;
class KProgressiveFrame;
} // namespace KSHARED

namespace MODATTENDANCE {

class KAttendanceBabyListFrame;
class KAttendanceEquipmentListFrame;
class KAttendanceTeacherListFrame;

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

private:
    KSHARED::KProgressiveFrame *m_stack;
};

class KAttendanceBabyFrame : public KAttendanceTabFrame
{
    Q_OBJECT

public:
    explicit KAttendanceBabyFrame(QWidget *parent = nullptr);

public slots:
    void slotBabyMontylyDetail(int kid, const QString &title, const QString &date);
    void slotBabyDailyDetail(int kid, const QString &title, const QString &date);

protected:
    void firstEnterIntoFrame() override;

private:
    KAttendanceBabyListFrame *m_list;
};

class KAttendanceTeacherFrame : public KAttendanceTabFrame
{
    Q_OBJECT

public:
    explicit KAttendanceTeacherFrame(QWidget *parent = nullptr);

public slots:
    void slotTeacherMonthlyDetail(int kid, const QString &title, const QString &date);
    void slotTeacherDailyDetail(int kid, const QString &title, const QString &date);

protected:
    void firstEnterIntoFrame() override;

private:
    KAttendanceTeacherListFrame *m_list;
};

// The device list is entered as soon as the tab is built, so its requests
// go out before the user opens the tab.
class KAttendanceEquipmentFrame : public KAttendanceTabFrame
{
    Q_OBJECT

public:
    explicit KAttendanceEquipmentFrame(QWidget *parent = nullptr);

public slots:
    void slotEquipmentDetail(int kid, const QString &title);

private:
    KAttendanceEquipmentListFrame *m_list;
};

} // namespace MODATTENDANCE

#endif
