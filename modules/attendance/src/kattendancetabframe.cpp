#include "kattendancetabframe.h"

#include "kattendancebabydailyframe.h"
#include "kattendancebabymonthlyframe.h"
#include "kattendanceequipmentdetailframe.h"
#include "kattendanceequipmentlistframe.h"
#include "kattendancelistframe.h"
#include "kattendanceteacherdailyframe.h"
#include "kattendanceteachermonthlyframe.h"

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

void KAttendanceTabFrame::openPage(KSHARED::KProgressiveContentFrame *page, const char *name)
{
    page->setObjectName(QLatin1String(name));
    m_stack->goDeepFrame(page);
    page->enterFrame();
}

namespace {

template <class Page>
Page *report(int kid, const QString &title, const QString &date)
{
    auto *page = new Page(nullptr);
    page->setData(kid, title, date);
    return page;
}

} // namespace

KAttendanceBabyFrame::KAttendanceBabyFrame(QWidget *parent)
    : KAttendanceTabFrame(30, parent)
    , m_list(new KAttendanceBabyListFrame(nullptr))
{
    stack()->setDefaultFrame(m_list);
    connect(m_list, SIGNAL(signalMonthly(int, const QString &, const QString &)), this,
            SLOT(slotBabyMontylyDetail(int, const QString &, const QString &)));
    connect(m_list, SIGNAL(signalDaily(int, const QString &, const QString &)), this,
            SLOT(slotBabyDailyDetail(int, const QString &, const QString &)));
}

void KAttendanceBabyFrame::firstEnterIntoFrame()
{
    m_list->enterFrame();
}

void KAttendanceBabyFrame::slotBabyMontylyDetail(int kid, const QString &title, const QString &date)
{
    openPage(report<KAttendanceBabyMonthlyFrame>(kid, title, date), "babyMonthlyFrame");
}

void KAttendanceBabyFrame::slotBabyDailyDetail(int kid, const QString &title, const QString &date)
{
    openPage(report<KAttendanceBabyDailyFrame>(kid, title, date), "babyDailyFrame");
}

KAttendanceTeacherFrame::KAttendanceTeacherFrame(QWidget *parent)
    : KAttendanceTabFrame(15, parent)
    , m_list(new KAttendanceTeacherListFrame(nullptr))
{
    stack()->setDefaultFrame(m_list);
    connect(m_list, SIGNAL(signalMonthly(int, const QString &, const QString &)), this,
            SLOT(slotTeacherMonthlyDetail(int, const QString &, const QString &)));
    connect(m_list, SIGNAL(signalDaily(int, const QString &, const QString &)), this,
            SLOT(slotTeacherDailyDetail(int, const QString &, const QString &)));
}

void KAttendanceTeacherFrame::firstEnterIntoFrame()
{
    m_list->enterFrame();
}

void KAttendanceTeacherFrame::slotTeacherMonthlyDetail(int kid, const QString &title, const QString &date)
{
    openPage(report<KAttendanceTeacherMonthlyFrame>(kid, title, date), "monthlyDetail");
}

void KAttendanceTeacherFrame::slotTeacherDailyDetail(int kid, const QString &title, const QString &date)
{
    openPage(report<KAttendanceTeacherDailyFrame>(kid, title, date), "dailyDetail");
}

KAttendanceEquipmentFrame::KAttendanceEquipmentFrame(QWidget *parent)
    : KAttendanceTabFrame(15, parent)
    , m_list(new KAttendanceEquipmentListFrame(nullptr))
{
    m_list->enterFrame();
    stack()->setDefaultFrame(m_list);
    connect(m_list, SIGNAL(signalDetailGarten(int, const QString &)), this,
            SLOT(slotEquipmentDetail(int, const QString &)));
}

void KAttendanceEquipmentFrame::slotEquipmentDetail(int kid, const QString &title)
{
    auto *page = new KAttendanceEquipmentDetailFrame(nullptr);
    page->setObjectName(QStringLiteral("detailFrame"));
    page->setData(kid, title);
    stack()->goDeepFrame(page);
    page->enterFrame();
}

} // namespace MODATTENDANCE
