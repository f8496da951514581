/*
 * Carries the work shared by the attendance lists, which differ in their paths, placeholder and
 * reply slot. First entry requests the kindergarten names and runs a search; the search button and
 * the pager run it again. The reply goes to the subclass's slot, which converts its records to Row
 * and calls showReply to rebuild the table. The report buttons made there emit signals with the
 * date of the last search, while an export reads the filters afresh.
 */
#include "kattendancelistframe.h"

#include "kattendancedetialbutton.h"
#include "kattendanceform.h"
#include "kattendancefields.h"

#include "kshared/kexportflow.h"
#include "kshared/kgartenrecord.h"
#include "kshared/kjsontext.h"

#include <QDebug>
#include <QLabel>

namespace MODATTENDANCE {

namespace {

const char kGartensPath[] = "education/getAllKindergartens";
const int kNumberColumnWidth = 50;

} // namespace

// The char pointers are stored as they are, not copied, so they must outlive the frame, as string
// literals do. replySlot has to name a slot of the subclass, because the list request is posted
// with this object as its receiver.
KAttendanceListFrame::KAttendanceListFrame(const QString &gartenPlaceholder, const char *listPath,
                                           const char *exportPath, const char *replySlot,
                                           bool fixFirstColumnNow, QWidget *parent)
    : KProgressiveContentFrame(parent)
    , m_listPath(listPath)
    , m_exportPath(exportPath)
    , m_replySlot(replySlot)
{
    auto *column = FormColumn(this, 20);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    m_dateEdit = FormDate(this, 120, QString(), true);
    m_cbGarten = FormCombo(this, "cbGarten", gartenPlaceholder, 200);
    m_buttonSearch = FormButton(this, "buttonSearch", QStringLiteral("查询"), 100, false);
    m_buttonExport = FormButton(this, "buttonExport", QStringLiteral("导出到excel表格"), 180, true);
    row->addWidget(new QLabel(QStringLiteral("日期："), this));
    row->addWidget(m_dateEdit);
    row->addWidget(m_cbGarten);
    row->addWidget(m_buttonSearch);
    row->addStretch();
    row->addWidget(m_buttonExport);
    column->addLayout(row);
    m_table = FormTable(this, {QStringLiteral("序号"), QStringLiteral("幼儿园名称"), QStringLiteral("应到人数"),
                               QStringLiteral("实到人数"), QStringLiteral("出勤率"), QStringLiteral("操作")});
    column->addWidget(m_table);
    m_pager = FormPager(this);
    column->addWidget(m_pager);
    // showReply sets the same width after every refill, so the flag only decides whether the
    // column is already fixed before the first reply.
    if (fixFirstColumnNow)
        m_table->setFixedColumnWidth(0, kNumberColumnWidth);

    connect(m_buttonSearch, SIGNAL(clicked()), this, SLOT(slotButtonSearch()));
    connect(m_buttonExport, SIGNAL(clicked()), this, SLOT(slotButtonExport()));
    connect(m_pager, SIGNAL(signalPageChanged(int)), this, SLOT(slotPageChanged(int)));
}

KAttendanceListFrame::~KAttendanceListFrame() = default;

void KAttendanceListFrame::firstEnterIntoFrame()
{
    // Posted without a request guard, unlike the searches, so a later search does not replace it.
    KSHARED::PostForm(this, QLatin1String(kGartensPath), {}, SLOT(slotRequestGartenBack(QByteArray)));
    slotButtonSearch();
}

// Returns 0 while the placeholder is selected, since that item has no data; callers take only ids
// above 0 as a filter.
int KAttendanceListFrame::gartenId() const
{
    return m_cbGarten->currentData(Qt::UserRole).toInt();
}

void KAttendanceListFrame::slotButtonSearch()
{
    search(1);
}

void KAttendanceListFrame::slotPageChanged(int page)
{
    search(page);
}

void KAttendanceListFrame::search(int page)
{
    // Remembered when the request is sent, because the date field may change afterwards and the
    // report buttons need the day that was searched. Paging comes through here too, so it also
    // picks up a changed date.
    m_searchDate = m_dateEdit->date();
    const QString day = m_dateEdit->date().toString(QStringLiteral("yyyy-MM-dd"));
    KSHARED::KFormFields form{Field("pageNum", qMax(page, 1))};
    // An invalid date formats to empty text, and then the field is left out.
    if (!day.isEmpty())
        form << Field("recordDate", day);
    if (gartenId() > 0)
        form << Field("kid", gartenId());
    qDebug().noquote() << KSHARED::FormText(form);
    // The guard is shared by searches and page changes, so that a reply to an earlier request does
    // not overwrite the rows of the newest one.
    KSHARED::PostForm(this, QLatin1String(m_listPath), form, m_replySlot, &m_listRequests);
}

void KAttendanceListFrame::slotRequestGartenBack(const QByteArray &bytes)
{
    const QList<KGartenRecord> gartens = KGartenRecord::readList(bytes);
    // Each name carries its id as item data, which is what gartenId reads back.
    for (const KGartenRecord &garten : gartens)
        m_cbGarten->addItem(garten.kindergartenName, garten.kindergartenId);
}

void KAttendanceListFrame::showReply(bool ok, const KAttendPage &page, const QList<Row> &rows)
{
    if (ok) {
        m_pager->setRecordAndPages(page.total, page.pages);
        m_pager->setCurrentPage(page.pageNum);
    }
    m_table->deleteAllRows();
    int number = 0;
    // Both buttons sit in one frame because a table cell takes a single widget. They get the same
    // id but different titles, and each is wired to its own slot, which tells the two reports
    // apart.
    for (const Row &row : rows) {
        auto *cell = new QFrame;
        auto *layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *monthly = new KAttendanceDetialButton(QStringLiteral("月考勤报表"), cell);
        monthly->kid = row.kindergartenId;
        monthly->title = row.kindergartenName + QStringLiteral("-月考勤报表");
        auto *daily = new KAttendanceDetialButton(QStringLiteral("日考勤报表"), cell);
        daily->kid = row.kindergartenId;
        daily->title = row.kindergartenName + QStringLiteral("-日考勤报表");
        layout->addWidget(monthly);
        layout->addWidget(daily);
        connect(monthly, SIGNAL(clicked()), this, SLOT(slotButtonMonthly()));
        connect(daily, SIGNAL(clicked()), this, SLOT(slotButtonDaily()));
        // The number restarts at 1 on each page. The last text stays empty because column 5 holds
        // the frame with the buttons.
        QStringList texts{QString::number(++number), row.kindergartenName, KSHARED::CountText(row.expected),
                          KSHARED::CountText(row.present), row.rate, QString()};
        QString key = QString::number(row.kindergartenId);
        m_table->insertRowContent(texts, key, {{5, cell}});
    }
    m_table->setFixedColumnWidth(0, kNumberColumnWidth);
}

void KAttendanceListFrame::slotButtonMonthly()
{
    auto *button = qobject_cast<KAttendanceDetialButton *>(sender());
    // The monthly report takes only year and month: a search for 2024-03-05 passes on 2024-03,
    // while the daily slot passes the full date.
    if (button != nullptr)
        emit signalMonthly(button->kid, button->title, m_searchDate.toString(QStringLiteral("yyyy-MM")));
}

void KAttendanceListFrame::slotButtonDaily()
{
    auto *button = qobject_cast<KAttendanceDetialButton *>(sender());
    if (button != nullptr)
        emit signalDaily(button->kid, button->title, m_searchDate.toString(QStringLiteral("yyyy-MM-dd")));
}

void KAttendanceListFrame::slotButtonExport()
{
    // The filters as they stand now, which may differ from the rows shown.
    const QString day = m_dateEdit->date().toString(QStringLiteral("yyyy-MM-dd"));
    // Unlike a search, the form has no pageNum, so the export is not tied to the page on screen.
    KSHARED::KFormFields form;
    if (!day.isEmpty())
        form << Field("recordDate", day);
    if (gartenId() > 0)
        form << Field("kid", gartenId());
    // The outcome comes back as a path to slotRequestExportBack, which hands it to endExport to
    // finish.
    KSHARED::KExportFlow::requestExport(this, KSHARED::ServerUrl(QLatin1String(m_exportPath)), form, KSHARED::KExportFlow::PasswordFirst,
                                        this, SLOT(slotRequestExportBack(QString)));
}

void KAttendanceListFrame::slotRequestExportBack(const QString &path)
{
    KSHARED::KExportFlow::endExport(this, path, KSHARED::KExportEnding::RevealAndNotice);
}

} // namespace MODATTENDANCE
