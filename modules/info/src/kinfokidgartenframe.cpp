/*
 * Runs the searchable kindergarten list and its two filter boxes. Entering the frame loads the
 * types, choosing a type loads the kindergartens of the second box, and a search or a pager click
 * sends both choices to the list path. The reply refills the table, the pager and the names by id,
 * from which a row's button builds signalShowGartenDetail. Choosing a filter does not search by
 * itself; the table changes only when a list reply arrives. Each kind of request has its own
 * guard, so a type request does not replace a list request.
 */
#include "kinfokidgartenframe.h"

#include "kinfoitempushbutton.h"
#include "kinforecords.h"
#include "kinfoform.h"

#include "kshared/kexportflow.h"
#include "kshared/kgartenrecord.h"
#include "kshared/kjsontext.h"
#include "kshared/kreplyenvelope.h"

#include "ui_kinfokidgartenframe.h"

#include <cJSON.h>
#include <jsonutil/cjson_getters.h>

#include <QDebug>

namespace KMODINFO {

namespace {

const char kTypesPath[] = "education/getKindergartenTypes";
const char kKindergartensPath[] = "education/getAllKindergartens";
const char kListPath[] = "education/listKindergarten";
const char kExportPath[] = "education/export/listKindergartenExcel";

// Removes the items below the placeholder, last first.
void clearBelowPlaceholder(QComboBox *box)
{
    // Removing an item moves the later ones down, so going backwards keeps the indexes still to
    // come valid: with 4 items, 3, 2 and 1 are removed and the placeholder at 0 stays.
    for (int i = box->count() - 1; i >= 1; --i)
        box->removeItem(i);
}

} // namespace

KInfoKidGartenFrame::KInfoKidGartenFrame(QWidget *parent)
    : KProgressiveContentFrame(parent)
    , ui(new Ui::KInfoKidGartenFrame)
{
    ui->setupUi(this);
    // The placeholders carry no data, so their id reads as 0, which requestPage takes as no
    // filter. They are added before the signals are connected because the first item moves the
    // current index from -1 to 0, which would already request kindergartens.
    ui->cbType->addItem(QStringLiteral("请选择幼儿园分类"));
    ui->cbKGarten->addItem(QStringLiteral("请选择幼儿园"));
    ui->buttonSearch->setProperty("info_flat_button", true);
    ui->buttonExport->setProperty("info_flat_button", true);
    ui->tableWidget->setColumnCount(10);
    ui->tableWidget->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("分类"), QStringLiteral("幼儿园名称"),
         QStringLiteral("幼儿园地址"), QStringLiteral("联系人"), QStringLiteral("联系方式"),
         QStringLiteral("教职工人数"), QStringLiteral("宝宝人数"), QStringLiteral("班级数"),
         QStringLiteral("操作")});
    connect(ui->buttonExport, SIGNAL(clicked()), this, SLOT(slotButtonExport()));
    connect(ui->buttonSearch, SIGNAL(clicked()), this, SLOT(slotButtonSearch()));
    connect(ui->cbType, SIGNAL(currentIndexChanged(QString)), this, SLOT(slotCbKGartenTypeChanged(QString)));
    connect(ui->pageFrame, SIGNAL(signalPageChanged(int)), this, SLOT(slotPageChanged(int)));
}

KInfoKidGartenFrame::~KInfoKidGartenFrame()
{
    delete ui;
}

void KInfoKidGartenFrame::firstEnterIntoFrame()
{
    slotButtonSearch();
}

void KInfoKidGartenFrame::enterIntoFrame()
{
    // The type request has no fields and does not wait for the list: the table can fill before the
    // filter does.
    KSHARED::PostForm(this, QLatin1String(kTypesPath), {}, SLOT(slotCbKGartenTypeBack(QByteArray)),
                      &m_typeRequests);
}

int KInfoKidGartenFrame::typeId() const
{
    // An invalid QVariant, as the placeholder has, converts to 0.
    return ui->cbType->currentData().toInt();
}

int KInfoKidGartenFrame::kindergartenId() const
{
    return ui->cbKGarten->currentData().toInt();
}

void KInfoKidGartenFrame::slotCbKGartenTypeBack(const QByteArray &bytes)
{
    QList<KInfoTypeEntry> types;
    // Leaving here before the box is cleared keeps the earlier entries when the reply fails.
    if (!ReadInfoArray(bytes, &types))
        return;
    // If a type was selected, removing it moves the current index back to the placeholder, and
    // that change runs slotCbKGartenTypeChanged as a user's choice would.
    clearBelowPlaceholder(ui->cbType);
    for (const KInfoTypeEntry &type : types)
        ui->cbType->addItem(type.title, type.id);
}

void KInfoKidGartenFrame::slotCbKGartenTypeChanged(const QString &)
{
    // The id comes from the current entry's data and not from the signal's text, so two types with
    // the same title stay distinct. The field is sent for the placeholder too, as typeId 0, while
    // requestPage leaves it out.
    KSHARED::PostForm(this, QLatin1String(kKindergartensPath), {{QStringLiteral("typeId"), Num(typeId())}},
                      SLOT(slotCbKGartenBack(QByteArray)), &m_gartenRequests);
}

void KInfoKidGartenFrame::slotCbKGartenBack(const QByteArray &bytes)
{
    const KSHARED::KReplyEnvelope envelope(bytes);
    const cJSON *result = envelope.result();
    // The elements are read one by one here because the raw "type" decides which are kept; a reply
    // that fails any of these checks leaves the box as it was.
    if (!cJSON_IsObject(envelope.root()) || !envelope.isSuccess() || !cJSON_IsArray(result))
        return;
    clearBelowPlaceholder(ui->cbKGarten);
    const cJSON *element = nullptr;
    cJSON_ArrayForEach(element, result) {
        // Only objects whose "type" is 1 enter the filter; anything else in the array is passed
        // over and does not end the loop.
        if (!cJSON_IsObject(element) || cJSON_GetIntItem(element, "type") != 1)
            continue;
        const KGartenRecord record = KGartenRecord::fromJson(element);
        // A double holds every int exactly, so toInt() in kindergartenId() gives back the same id.
        ui->cbKGarten->addItem(record.kindergartenName, double(cJSON_GetIntItem(element, "kindergartenId")));
    }
}

void KInfoKidGartenFrame::slotButtonSearch()
{
    qDebug() << "KMODINFO::KInfoKidGartenFrame::slotButtonSearch typeId" << typeId() << "kid"
             << kindergartenId();
    // A search starts again at page 1, since the page shown before may not exist under the new
    // filters.
    requestPage(1);
}

void KInfoKidGartenFrame::slotPageChanged(int page)
{
    requestPage(page);
}

void KInfoKidGartenFrame::requestPage(int page)
{
    // Pages below 1 are asked as 1. The filters are read from the boxes at this moment, so a pager
    // click also applies a choice made since the last search. Page 2 with type 3 and no
    // kindergarten sends pageNum 2 and typeId 3, without kid.
    KSHARED::KFormFields form{{QStringLiteral("pageNum"), Num(qMax(page, 1))}};
    if (typeId() > 0)
        form.append({QStringLiteral("typeId"), Num(typeId())});
    if (kindergartenId() > 0)
        form.append({QStringLiteral("kid"), Num(kindergartenId())});
    KSHARED::PostForm(this, QLatin1String(kListPath), form, SLOT(slotKGartenBack(QByteArray)),
                      &m_listRequests);
}

void KInfoKidGartenFrame::slotKGartenBack(const QByteArray &bytes)
{
    KInfoPage page;
    QList<KInfoKidGartenRow> rows;
    if (!ReadInfoPage(bytes, &page, &rows))
        return;
    ui->pageFrame->setRecordAndPages(page.total, page.pages);
    ui->pageFrame->setCurrentPage(page.pageNum);
    KSHARED::KTableWidget *table = ui->tableWidget;
    table->deleteAllRows();
    // The names belong to the rows just deleted and are rebuilt with the new ones, so the map
    // holds the ids of the current page only.
    m_names.clear();
    for (const KInfoKidGartenRow &row : rows) {
        auto *button = new KInfoItemPushButton(row.kindergartenId);
        connect(button, SIGNAL(clicked()), this, SLOT(slotShowDetail()));
        // One text for each of the ten columns. The number in column 0 is the server's own, not a
        // counter made here as in the detail tabs. Types A and B show as "[A,B]", and no types as
        // "[]"; the last text is empty because the button takes column 9.
        QStringList texts{KSHARED::CountText(row.no),
                          QLatin1Char('[') + row.types.join(QLatin1Char(',')) + QLatin1Char(']'),
                          row.kindergartenName,
                          row.kindergartenAddress,
                          row.kindergartenContact,
                          row.contactPhone,
                          KSHARED::CountText(row.teachers),
                          KSHARED::CountText(row.babys),
                          KSHARED::CountText(row.classes),
                          QString()};
        QString key = Num(row.kindergartenId);
        table->insertRowContent(texts, key, {{9, button}});
        m_names.insert(row.kindergartenId, row.kindergartenName);
    }
    // Columns 1 to 3, with the types, name and address, are given no fixed width here.
    table->setFixedColumnWidth(0, 50);
    table->setFixedColumnWidth(4, 100);
    table->setFixedColumnWidth(5, 100);
    table->setFixedColumnWidth(6, 90);
    table->setFixedColumnWidth(7, 80);
    table->setFixedColumnWidth(8, 60);
    table->setFixedColumnWidth(9, 75);
}

void KInfoKidGartenFrame::slotShowDetail()
{
    // sender() is the clicked button only while its signal is being delivered; a direct call or
    // another kind of sender gives null and does nothing.
    auto *button = qobject_cast<KInfoItemPushButton *>(sender());
    if (button == nullptr)
        return;
    const int kid = button->id();
    const QString name = m_names.value(kid);
    qDebug() << "KMODINFO::KInfoKidGartenFrame::slotShowDetail" << kid << name;
    emit signalShowGartenDetail(kid, name);
}

void KInfoKidGartenFrame::slotButtonExport()
{
    // Both fields are sent even at 0, unlike in requestPage. They follow the boxes as they stand
    // now, which may differ from the filters behind the rows in the table.
    KSHARED::KExportFlow::requestExport(this, KSHARED::ServerUrl(QLatin1String(kExportPath)),
                                        {{QStringLiteral("typeId"), Num(typeId())},
                                         {QStringLiteral("kid"), Num(kindergartenId())}},
                                        KSHARED::KExportFlow::PasswordLast, this,
                                        SLOT(slotExportBack(QString)));
}

void KInfoKidGartenFrame::slotExportBack(const QString &path)
{
    KSHARED::KExportFlow::endExport(this, path, KSHARED::KExportEnding::SaveAs);
}

} // namespace KMODINFO
