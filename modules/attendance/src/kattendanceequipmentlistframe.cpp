/*
 * Lists kindergartens with their device state and lets the user filter, page and open the details.
 * The search button and the pager both end in search, which reads the filter and posts the
 * request; the reply slot then refills the table. Each row's button carries its kindergarten, and
 * a click is passed on as signalDetailGarten for the owning tab to act on.
 */
#include "kattendanceequipmentlistframe.h"

#include "kattendanceequipmentdetailbutton.h"
#include "kattendanceform.h"
#include "kattendancerecords.h"
#include "kattendancefields.h"

#include "kshared/kgartenrecord.h"

namespace MODATTENDANCE {

KAttendanceEquipmentListFrame::KAttendanceEquipmentListFrame(QWidget *parent)
    : KProgressiveContentFrame(parent)
{
    auto *column = FormColumn(this, 20);
    auto *row = new QHBoxLayout;
    m_cbGarten = FormCombo(this, "cbGarten", QStringLiteral("选择幼儿园"), 200);
    m_buttonSearch = FormButton(this, "buttonSearch", QStringLiteral("查询"), 100, false);
    row->addWidget(m_cbGarten);
    row->addWidget(m_buttonSearch);
    row->addStretch();
    column->addLayout(row);
    m_table = FormTable(this, {QStringLiteral("序号"), QStringLiteral("幼儿园名称"), QStringLiteral("是否有考勤设备"),
                               QStringLiteral("考勤设备")});
    column->addWidget(m_table);
    m_pager = FormPager(this);
    column->addWidget(m_pager);
    connect(m_buttonSearch, SIGNAL(clicked()), this, SLOT(slotButtonSearch()));
    connect(m_pager, SIGNAL(signalPageChanged(int)), this, SLOT(slotPageChanged(int)));
}

KAttendanceEquipmentListFrame::~KAttendanceEquipmentListFrame() = default;

void KAttendanceEquipmentListFrame::firstEnterIntoFrame()
{
    // The filter's choices and the first page are requested side by side. The search need not wait
    // for the choices, since the combo still stands at its placeholder and adds no kid to the
    // form.
    KSHARED::PostForm(this, QStringLiteral("education/getAllKindergartens"), {},
                      SLOT(slotRequestGartenBack(QByteArray)));
    slotButtonSearch();
}

void KAttendanceEquipmentListFrame::slotButtonSearch()
{
    search(1);
}

void KAttendanceEquipmentListFrame::slotPageChanged(int page)
{
    search(page);
}

void KAttendanceEquipmentListFrame::search(int page)
{
    // The filter as it stands now, also when only the pager was used.
    const int kid = m_cbGarten->currentData(Qt::UserRole).toInt();
    KSHARED::KFormFields form{Field("pageNum", qMax(page, 1))};
    // The placeholder item was added without data, so its id reads as 0 and kid is left out; a
    // chosen kindergarten with id 12 adds kid=12.
    if (kid > 0)
        form << Field("kid", kid);
    KSHARED::PostForm(this, QStringLiteral("attend/listKindergarten"), form,
                      SLOT(slotRequestListGartenBack(QByteArray)), &m_listRequests);
}

void KAttendanceEquipmentListFrame::slotRequestGartenBack(const QByteArray &bytes)
{
    // The names are appended after the placeholder, which therefore stays first and remains the
    // way back to an unfiltered list.
    for (const KGartenRecord &garten : KGartenRecord::readList(bytes))
        m_cbGarten->addItem(garten.kindergartenName, garten.kindergartenId);
}

void KAttendanceEquipmentListFrame::slotRequestListGartenBack(const QByteArray &bytes)
{
    KAttendPage page;
    QList<KGartenDeviceRecord> records;
    // The pager moves only on a readable reply, while the rows are replaced either way.
    if (ReadAttendPage(bytes, nullptr, &page, &records)) {
        m_pager->setRecordAndPages(page.total, page.pages);
        m_pager->setCurrentPage(page.pageNum);
    }
    m_table->deleteAllRows();
    int number = 0;
    for (const KGartenDeviceRecord &r : records) {
        // A new button is made for every row, because each one holds the id and title that its
        // click will report.
        auto *button = new KAttendanceEquipmentDetailButton(QStringLiteral("查看详情"));
        button->kid = r.kindergartenId;
        button->title = r.kindergartenName;
        connect(button, SIGNAL(clicked()), this, SLOT(slotDetailButtonClicked()));
        // The last text is empty because column 3, counted from 0, shows the button instead.
        QStringList texts{QString::number(++number), r.kindergartenName, r.deviceText(), QString()};
        QString key = QString::number(r.kindergartenId);
        m_table->insertRowContent(texts, key, {{3, button}});
    }
    m_table->setFixedColumnWidth(0, 50);
}

void KAttendanceEquipmentListFrame::slotDetailButtonClicked()
{
    // Yields null when the slot was not triggered by one of the row buttons, and then nothing is
    // emitted.
    auto *button = qobject_cast<KAttendanceEquipmentDetailButton *>(sender());
    if (button != nullptr)
        emit signalDetailGarten(button->kid, button->title);
}

} // namespace MODATTENDANCE
