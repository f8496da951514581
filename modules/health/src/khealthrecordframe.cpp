/*
 * Sends one date plus optional filters to the server and shows the checks that come back. The date
 * is in each search and export, while the kindergarten and the morning check go in only when they
 * name a real choice. The search button, the first entry and the pager all end in search(), whose
 * reply fills the table through ShowHealthPage(). Column widths live in one list, used both when
 * the table is set up and after each refill.
 */
#include "khealthrecordframe.h"

#include "khealthrecords.h"

#include "kshared/kexportflow.h"

#include "ui_khealthrecordframe.h"

#include <QCalendarWidget>
#include <QDate>
#include <QDebug>

namespace KMODHEALTH {

namespace {

const char kGartensPath[] = "education/getAllKindergartens";
const char kListPath[] = "health/recordList";
const char kExportPath[] = "health/export/recordListExcel";
// Date, name and temperature keep their widths; the others share the rest.
const QList<QPair<int, int>> kFixedWidths{{0, 100}, {3, 80}, {5, 80}};

} // namespace

KHealthRecordFrame::KHealthRecordFrame(QWidget *parent)
    : KVTabBaseFrame(parent)
    , ui(new Ui::KHealthRecordFrame)
{
    // setupUi() has to come first: it creates the widgets that init() and the connections use.
    ui->setupUi(this);
    init();
    connectSignalsAndSlots();
}

KHealthRecordFrame::~KHealthRecordFrame()
{
    delete ui;
}

void KHealthRecordFrame::init()
{
    // calendarWidget() returns null when the date edit has no calendar popup, so the font is set
    // only if there is one.
    if (QCalendarWidget *calendar = ui->edtDate->calendarWidget()) {
        QFont font = calendar->font();
        font.setFamily(QStringLiteral("microsoft yahei"));
        calendar->setFont(font);
    }
    // Until another date is picked, searches cover the day the page was built, not the day it is
    // opened.
    ui->edtDate->setDate(QDate::currentDate());
    ui->cbGarten->addItem(QStringLiteral("请选择幼儿园"));
    // The -1 has to be explicit: an item without data would read 0 in isCheck(), which is a real
    // filter value.
    ui->cbMorningCheck->addItem(QStringLiteral("全部"), -1);
    ui->cbMorningCheck->addItem(QStringLiteral("无晨检情况登记"), 0);
    ui->cbMorningCheck->addItem(QStringLiteral("有晨检情况登记"), 1);
    ui->cbMorningCheck->hide();
    ui->buttonExport->setProperty("export_button", true);
    ui->tableWidget->setColumnCount(7);
    ui->tableWidget->setHorizontalHeaderLabels(
        {QStringLiteral("日期"), QStringLiteral("幼儿园名称"), QStringLiteral("班级"), QStringLiteral("姓名"),
         QStringLiteral("晨检情况"), QStringLiteral("晨检体温"), QStringLiteral("全日观察记录")});
    setFixedWidths();
}

void KHealthRecordFrame::connectSignalsAndSlots()
{
    connect(ui->buttonSearch, SIGNAL(clicked()), this, SLOT(slotButtonSearch()));
    connect(ui->buttonExport, SIGNAL(clicked()), this, SLOT(slotButtonExport()));
    connect(ui->pageFrame, SIGNAL(signalPageChanged(int)), this, SLOT(slotPageNumChanged(int)));
}

void KHealthRecordFrame::setFixedWidths()
{
    for (const auto &width : kFixedWidths)
        ui->tableWidget->setFixedColumnWidth(width.first, width.second);
}

void KHealthRecordFrame::enterIntoFrame()
{
}

void KHealthRecordFrame::leaveFromFrame()
{
}

void KHealthRecordFrame::firstEnterIntoFrame()
{
    // The search below does not wait for the kindergartens: the box still holds only its prompt,
    // so kid() is 0 and the first list is not limited to one of them.
    KSHARED::PostForm(this, QLatin1String(kGartensPath), {},
                      [this](const QByteArray &bytes) { slotRequestGartenBack(bytes); });
    slotButtonSearch();
}

// Month and day are padded to two digits, so March is sent as 03.
QString KHealthRecordFrame::checkDate() const
{
    return ui->edtDate->date().toString(QStringLiteral("yyyy-MM-dd"));
}

int KHealthRecordFrame::kid() const
{
    return ui->cbGarten->currentData().toInt();
}

int KHealthRecordFrame::isCheck() const
{
    return ui->cbMorningCheck->currentData().toInt();
}

void KHealthRecordFrame::slotRequestGartenBack(const QByteArray &bytes)
{
    AppendGartens(ui->cbGarten, bytes);
}

void KHealthRecordFrame::slotButtonSearch()
{
    // A new search starts at its first page: the page shown belongs to the
    // old filters, and past the new result's last it would come back empty
    // with no pager to leave it.
    search(1);
}

void KHealthRecordFrame::slotPageNumChanged(int page)
{
    search(page);
}

void KHealthRecordFrame::search(int page)
{
    KSHARED::KFormFields form{{QStringLiteral("checkDate"), checkDate()}};
    if (kid() > 0)
        form.append({QStringLiteral("kid"), QString::number(kid())});
    form.append({QStringLiteral("pageNum"), QString::number(qMax(page, 1))});
    // 0 and 1 are sent as they are; -1, the item for all, leaves the field out.
    if (isCheck() == 0 || isCheck() == 1)
        form.append({QStringLiteral("isCheck"), QString::number(isCheck())});
    const QString text = KSHARED::FormText(form);
    qDebug().noquote() << "health records" << text;
    KSHARED::PostForm(this, QLatin1String(kListPath), form,
                      [this](const QByteArray &bytes) { slotRequestKidRecordBack(bytes); }, &m_listRequests);
}

void KHealthRecordFrame::slotRequestKidRecordBack(const QByteArray &bytes)
{
    KHealthPage page;
    QList<KHealthCheckRecord> rows;
    if (!ReadHealthPage(bytes, &page, &rows))
        return;
    // babyUuid is not shown but goes along as the row's key. The seven texts must match the seven
    // header labels in order.
    QList<KHealthRow> shown;
    for (const KHealthCheckRecord &row : rows)
        shown.append({{row.checkDate, row.KindergartenName, row.className, row.babyName, row.morningcheck,
                       row.tempText(), row.dayobserve},
                      row.babyUuid});
    ShowHealthPage(ui->tableWidget, ui->pageFrame, shown, kFixedWidths, page);
}

void KHealthRecordFrame::slotButtonExport()
{
    KSHARED::KFormFields form{{QStringLiteral("checkDate"), checkDate()}};
    if (kid() > 0)
        form.append({QStringLiteral("kid"), QString::number(kid())});
    if (isCheck() == 0 || isCheck() == 1)
        form.append({QStringLiteral("isCheck"), QString::number(isCheck())});
    // SLOT() makes a text, so after a rename of slotExportBack() this line would still compile and
    // has to be changed by hand.
    KSHARED::KExportFlow::requestExport(this, KSHARED::ServerUrl(QLatin1String(kExportPath)), form,
                                        KSHARED::KExportFlow::PasswordFirst, this,
                                        SLOT(slotExportBack(QString)));
}

void KHealthRecordFrame::slotExportBack(const QString &path)
{
    KSHARED::KExportFlow::endExport(this, path, KSHARED::KExportEnding::SaveAs);
}

} // namespace KMODHEALTH
