/*
 * Shows the devices of one kindergarten page by page. The owner calls setData before the first
 * entry, because that entry requests page 1 with the stored id. A pager change sends the same
 * request for another page, and the reply slot then updates the pager and rebuilds the table.
 */
#include "kattendanceequipmentdetailframe.h"

#include "kattendanceform.h"
#include "kattendancerecords.h"
#include "kattendancefields.h"

namespace MODATTENDANCE {

KAttendanceEquipmentDetailFrame::KAttendanceEquipmentDetailFrame(QWidget *parent)
    : KProgressiveContentFrame(parent)
{
    auto *column = FormColumn(this, 20);
    m_table = FormTable(this, {QStringLiteral("序号"), QStringLiteral("设备序列号"), QStringLiteral("设备名称"),
                               QStringLiteral("设备类型")});
    column->addWidget(m_table);
    m_pager = FormPager(this);
    column->addWidget(m_pager);
    connect(m_pager, SIGNAL(signalPageChanged(int)), this, SLOT(slotPageChanged(int)));
}

KAttendanceEquipmentDetailFrame::~KAttendanceEquipmentDetailFrame() = default;

void KAttendanceEquipmentDetailFrame::setData(int kid, const QString &title)
{
    setTitle(title);
    m_kid = kid;
}

void KAttendanceEquipmentDetailFrame::firstEnterIntoFrame()
{
    slotPageChanged(1);
}

void KAttendanceEquipmentDetailFrame::slotPageChanged(int page)
{
    // A page number below 1 is raised, so 0 asks for page 1.
    KSHARED::PostForm(this, QStringLiteral("attend/listKindergartenDevice"),
                      {Field("pageNum", qMax(page, 1)), Field("kid", m_kid)}, SLOT(slotRequestDeviceBack(QByteArray)),
                      &m_pageRequests);
}

void KAttendanceEquipmentDetailFrame::slotRequestDeviceBack(const QByteArray &bytes)
{
    KAttendPage page;
    QList<KDeviceRecord> records;
    // Without a readable reply the pager keeps its earlier figures, but the table is still cleared
    // below.
    if (ReadAttendPage(bytes, nullptr, &page, &records)) {
        m_pager->setRecordAndPages(page.total, page.pages);
        m_pager->setCurrentPage(page.pageNum);
    }
    m_table->deleteAllRows();
    // Numbering belongs to the page shown: the first row of page 2 is 1 again.
    int number = 0;
    for (const KDeviceRecord &r : records) {
        QStringList texts{QString::number(++number), r.deviceNo, r.deviceName, r.deviceType};
        QString key = r.deviceNo;
        m_table->insertRowContent(texts, key, {});
    }
    m_table->setFixedColumnWidth(0, 50);
}

} // namespace MODATTENDANCE
