/*
 * Keeps the device list as the tab's default page and opens a new detail page on the stack when
 * the list signals a kindergarten.
 */
#include "kattendanceequipmentframe.h"

#include "kattendanceequipmentdetailframe.h"
#include "kattendanceequipmentlistframe.h"

#include "kshared/kprogressiveframe.h"

namespace MODATTENDANCE {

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
    // The id must be stored before enterFrame, whose first entry sends the request; otherwise kid
    // would go out as -1.
    page->setData(kid, title);
    stack()->goDeepFrame(page);
    page->enterFrame();
}

} // namespace MODATTENDANCE
