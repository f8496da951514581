/*
 * Gathers the filter widgets' values into form fields, posts them, and turns the JSON replies into
 * combo items or table rows. Choosing a kindergarten replaces the class list, but only the search
 * button, the pager and the first entry ask for archives, so changing a filter alone leaves the
 * table as it is. Item 0 of both combo boxes is a prompt without data, which the rest of the code
 * reads as no filter. Class and list requests each have their own guard.
 */
#include "khealthfileframe.h"

#include "khealthrecords.h"

#include "kshared/kclassrecord.h"
#include "kshared/kexportflow.h"

#include "ui_khealthfileframe.h"

#include <QDebug>

namespace KMODHEALTH {

namespace {

const char kGartensPath[] = "education/getAllKindergartens";
const char kClassesPath[] = "education/getAllClassesByKid";
const char kListPath[] = "health/healthArchives";
const char kExportPath[] = "health/export/healthArchiveExcel";

} // namespace

KHealthFileFrame::KHealthFileFrame(QWidget *parent)
    : KVTabBaseFrame(parent)
    , ui(new Ui::KHealthFileFrame)
{
    // The widgets must exist before init() fills them, and init() must come before the
    // connections: the first item added to cbGarten changes its text, which would otherwise call
    // slotGartenChanged() during construction.
    ui->setupUi(this);
    init();
    connectSignalsAndSlots();
}

KHealthFileFrame::~KHealthFileFrame()
{
    delete ui;
}

void KHealthFileFrame::init()
{
    ui->cbGarten->addItem(QStringLiteral("请选择幼儿园"));
    ui->cbClass->addItem(QStringLiteral("请选择班级"));
    ui->buttonExport->setProperty("export_button", true);
    ui->edtBabyName->setProperty("input_lineedit", true);
    ui->tableWidget->setColumnCount(5);
    ui->tableWidget->setHorizontalHeaderLabels({QStringLiteral("幼儿园名称"), QStringLiteral("班级"),
                                                QStringLiteral("姓名"), QStringLiteral("过敏史"),
                                                QStringLiteral("既往病史")});
    // The kindergarten filter fills while the page is still hidden.
    KSHARED::PostForm(this, QLatin1String(kGartensPath), {},
                      [this](const QByteArray &bytes) { slotRequestGartenBack(bytes); });
}

void KHealthFileFrame::connectSignalsAndSlots()
{
    connect(ui->cbGarten, SIGNAL(currentTextChanged(const QString &)), this,
            SLOT(slotGartenChanged(const QString &)));
    connect(ui->pageFrame, SIGNAL(signalPageChanged(int)), this, SLOT(slotPageChanged(int)));
    connect(ui->buttonSearch, SIGNAL(clicked()), this, SLOT(slotButtonSearch()));
    connect(ui->buttonExport, SIGNAL(clicked()), this, SLOT(slotButtonExport()));
}

void KHealthFileFrame::enterIntoFrame()
{
}

void KHealthFileFrame::leaveFromFrame()
{
}

void KHealthFileFrame::firstEnterIntoFrame()
{
    slotButtonSearch();
}

// The prompt has no item data, so it reads 0 and the callers' test for > 0 leaves the field out; a
// stored id of 12.0 reads 12.
int KHealthFileFrame::kid() const
{
    return ui->cbGarten->currentData().toInt();
}

int KHealthFileFrame::cid() const
{
    return ui->cbClass->currentData().toInt();
}

QString KHealthFileFrame::babyName() const
{
    return ui->edtBabyName->text().trimmed();
}

void KHealthFileFrame::slotRequestGartenBack(const QByteArray &bytes)
{
    AppendGartens(ui->cbGarten, bytes);
}

void KHealthFileFrame::slotGartenChanged(const QString &)
{
    // Goes by index, not by the text passed in: item 0 is the prompt, and kindergartens start at
    // 1.
    if (ui->cbGarten->currentIndex() >= 1)
        requestClasses(kid());
    else
        clearClasses();
}

void KHealthFileFrame::requestClasses(int kid)
{
    KSHARED::PostForm(this, QLatin1String(kClassesPath), {{QStringLiteral("kid"), QString::number(kid)}},
                      [this](const QByteArray &bytes) { slotRequestClassBack(bytes); }, &m_classRequests);
}

void KHealthFileFrame::clearClasses()
{
    // A class reply still on its way belongs to a kindergarten no longer
    // chosen.
    m_classRequests.dropOutstanding();
    // Empty bytes take the path of a reply with no classes, leaving just the prompt.
    slotRequestClassBack(QByteArray());
}

void KHealthFileFrame::slotRequestClassBack(const QByteArray &bytes)
{
    const QList<KClassRecord> classes = bytes.isEmpty() ? QList<KClassRecord>() : KClassRecord::readList(bytes);
    qDebug() << "classes" << classes.size();
    // Counts down because each removal shifts the later items: with four items it removes 3, 2 and
    // 1 and keeps the prompt at 0.
    for (int i = ui->cbClass->count() - 1; i >= 1; --i)
        ui->cbClass->removeItem(i);
    for (const KClassRecord &klass : classes)
        ui->cbClass->addItem(klass.className, klass.cid);
    // Back to the prompt, so cid() reads 0 until a class is chosen.
    ui->cbClass->setCurrentIndex(0);
}

void KHealthFileFrame::slotButtonSearch()
{
    // A new search starts at its first page: the page shown belongs to the
    // old filters, and past the new result's last it would come back empty
    // with no pager to leave it.
    search(1);
}

void KHealthFileFrame::slotPageChanged(int page)
{
    search(page);
}

void KHealthFileFrame::search(int page)
{
    // A page below 1 is sent as 1, so 0 or -1 asks for the first page.
    KSHARED::KFormFields form{{QStringLiteral("pageNum"), QString::number(qMax(page, 1))}};
    if (kid() > 0)
        form.append({QStringLiteral("kid"), QString::number(kid())});
    if (!babyName().isEmpty())
        form.append({QStringLiteral("babyName"), babyName()});
    if (cid() > 0)
        form.append({QStringLiteral("cid"), QString::number(cid())});
    const QString text = KSHARED::FormText(form);
    qDebug().noquote() << "health archives" << text;
    KSHARED::PostForm(this, QLatin1String(kListPath), form,
                      [this](const QByteArray &bytes) { slotRequestHealthArchivesBack(bytes); }, &m_listRequests);
}

void KHealthFileFrame::slotRequestHealthArchivesBack(const QByteArray &bytes)
{
    KHealthPage page;
    QList<KHealthArchiveRecord> rows;
    // A failed reply leaves the last table and pager on screen.
    if (!ReadHealthPage(bytes, &page, &rows))
        return;
    // Each row's texts must keep the order of the header labels in init(); the row key is left
    // empty.
    QList<KHealthRow> shown;
    for (const KHealthArchiveRecord &row : rows)
        shown.append({{row.KindergartenName, row.className, row.babyName, row.allergies, row.illness}, QString()});
    ShowHealthPage(ui->tableWidget, ui->pageFrame, shown, {{1, 100}, {2, 80}}, page);
}

// Takes the filters as they stand at the click, even if no search has used them, and sends no page
// number.
void KHealthFileFrame::slotButtonExport()
{
    KSHARED::KFormFields form;
    if (!babyName().isEmpty())
        form.append({QStringLiteral("babyName"), babyName()});
    if (kid() > 0)
        form.append({QStringLiteral("kid"), QString::number(kid())});
    if (cid() > 0)
        form.append({QStringLiteral("cid"), QString::number(cid())});
    KSHARED::KExportFlow::requestExport(this, KSHARED::ServerUrl(QLatin1String(kExportPath)), form,
                                        KSHARED::KExportFlow::PasswordFirst, this,
                                        SLOT(slotExportBack(QString)));
}

void KHealthFileFrame::slotExportBack(const QString &path)
{
    KSHARED::KExportFlow::endExport(this, path, KSHARED::KExportEnding::SaveAs);
}

} // namespace KMODHEALTH
