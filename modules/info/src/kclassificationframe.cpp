/*
 * Shows the server's kindergarten types as a paged table and follows a successful change with a
 * fresh request for a page, never by editing rows locally. slotRequestRecordsBack() rebuilds the
 * table and gives each row a KClassificationOpFrame, whose signals bring the row's type id back to
 * the slots here. Assigning takes two requests: one for the kindergartens to tick, and one, after
 * the dialog, for the ticked ids. The pager, set from the last list reply, supplies the page
 * number the reloads start from.
 */
#include "kclassificationframe.h"

#include "kclassificationchoosedlg.h"
#include "kclassificationmodifynamedlg.h"
#include "kclassificationnewdlg.h"
#include "kclassificationopframe.h"
#include "kinforecords.h"
#include "kinfoform.h"

#include "kshared/kgartenrecord.h"
#include "kshared/kmessagebox.h"
#include "kshared/kmodalseam.h"
#include "kshared/kjsontext.h"
#include "kshared/kreplyenvelope.h"

#include "ui_kclassificationframe.h"

#include <QDebug>
#include <QIcon>
#include <QPainter>

namespace KMODINFO {

namespace {

const char kListPath[] = "education/getKindergartenByTypes";
const char kKindergartensPath[] = "education/getAllKindergartens";
const char kAssignPath[] = "education/updateKids";
const char kRenamePath[] = "education/updateKindergartenType";
const char kDeletePath[] = "education/deleteKindergartenType";
const char kAddPath[] = "education/addKindergartenType";

// The add button has no text of its own: its picture carries the caption,
// written here beside the picture's plus.
QPixmap addButtonPicture()
{
    QPixmap picture(QStringLiteral(":/images/button_add_class.png"));
    // A painter cannot draw on a null pixmap, so a picture that failed to load is handed back as
    // it is.
    if (picture.isNull())
        return picture;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("microsoft yahei"));
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The text area starts 28 pixels in, to the right of the plus, and ends 2 pixels before the
    // right edge: in a picture 100 pixels wide it covers 28 to 98.
    painter.drawText(QRect(28, 0, picture.width() - 30, picture.height()), Qt::AlignCenter,
                     QStringLiteral("新增类别"));
    return picture;
}

} // namespace

KClassificationFrame::KClassificationFrame(QWidget *parent)
    : KVTabBaseFrame(parent)
    , ui(new Ui::KClassificationFrame)
{
    ui->setupUi(this);
    setProperty("KClassificationFrame", true);
    ui->buttonAddClass->setProperty("OpButtonNormal", true);
    ui->buttonAddClass->setIcon(QIcon(addButtonPicture()));
    ui->buttonAddClass->setToolTip(QStringLiteral("新增类别"));
    ui->tableWidget->setColumnCount(5);
    ui->tableWidget->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("分类名称"),
                                                QStringLiteral("包含幼儿园"), QStringLiteral("数量"),
                                                QStringLiteral("操作")});
    connect(ui->buttonAddClass, SIGNAL(clicked()), this, SLOT(slotAddClass()));
    connect(ui->pageWt, SIGNAL(signalPageChanged(int)), this, SLOT(slotCurrentPageChanged(int)));
}

KClassificationFrame::~KClassificationFrame()
{
    delete ui;
}

void KClassificationFrame::enterIntoFrame()
{
}

void KClassificationFrame::leaveFromFrame()
{
}

void KClassificationFrame::firstEnterIntoFrame()
{
    qDebug() << "KMODINFO::KClassificationFrame::firstEnterIntoFrame";
    ui->tableWidget->deleteAllRows();
    requestRecords(1);
}

void KClassificationFrame::requestRecords(int page)
{
    // Page numbers start at 1. The clamp matters to slotOpDeleteBack(), which asks for page 0
    // after the only row of page 1 is deleted.
    KSHARED::PostForm(this, QLatin1String(kListPath), {{QStringLiteral("pageNum"), Num(qMax(page, 1))}},
                      SLOT(slotRequestRecordsBack(QByteArray)), &m_listRequests);
}

void KClassificationFrame::slotRequestRecordsBack(const QByteArray &bytes)
{
    qDebug() << "KMODINFO::KClassificationFrame::slotRequestRecordsBack";
    KInfoPage page;
    QList<KGartenTypeRecord> records;
    // A reply that cannot be read leaves the rows and the pager as they were; the table is emptied
    // only once new records are at hand.
    if (!ReadInfoPage(bytes, &page, &records))
        return;
    KSHARED::KTableWidget *table = ui->tableWidget;
    table->deleteAllRows();
    int n = 0;
    for (const KGartenTypeRecord &record : records) {
        auto *cell = new KClassificationOpFrame(this);
        // The cell's signals carry this id, so it has to be set before the row can be clicked.
        cell->setClassificationId(record.id);
        connect(cell, SIGNAL(signalChooseKidGarten(int)), this, SLOT(slotOpChoose(int)));
        connect(cell, SIGNAL(signalEditClassification(int)), this, SLOT(slotOpEdit(int)));
        connect(cell, SIGNAL(signalDeleteClassification(int)), this, SLOT(slotOpDelete(int)));
        // The row number starts again at 1 on each page, since n is local to this reply. The last
        // text is empty because column 4 (counted from 0) takes the button cell instead.
        QStringList texts{Num(++n), record.title, record.Kindergartens, KSHARED::CountText(record.total), QString()};
        QString key = Num(record.id);
        table->insertRowContent(texts, key, {{4, cell}});
    }
    // Column 2, the kindergarten names, gets no fixed width here.
    table->setFixedColumnWidth(0, 50);
    table->setFixedColumnWidth(1, 100);
    table->setFixedColumnWidth(3, 40);
    table->setFixedColumnWidth(4, 160);
    ui->pageWt->setRecordAndPages(page.total, page.pages);
    // The page number comes from the reply, not from the request. parseSimpleBackContent() and
    // slotOpDeleteBack() read it back later to choose what to reload.
    ui->pageWt->setCurrentPage(page.pageNum);
}

void KClassificationFrame::slotCurrentPageChanged(int page)
{
    requestRecords(page);
}

void KClassificationFrame::slotOpChoose(int typeId)
{
    qDebug() << "KMODINFO::KClassificationFrame::slotOpChoose" << typeId;
    m_chooseTypeId = typeId;
    // The lambda captures the type id by value, so each reply is matched with the click that asked
    // for it, even when two requests are under way. The member is set directly before the slot
    // call, with no event loop between them.
    KSHARED::PostForm(this, QLatin1String(kKindergartensPath), {{QStringLiteral("typeId"), Num(typeId)}},
                      [this, typeId](const QByteArray &bytes) {
                          m_replyTypeId = typeId;
                          slotGetTypeAllKGBack(bytes);
                      });
}

void KClassificationFrame::slotGetTypeAllKGBack(const QByteArray &bytes)
{
    // Taken at once: the dialog below runs a nested event loop in which
    // another flow's reply may set the member again.
    const int typeId = m_replyTypeId;
    // Back to -1, so that a run of this slot without a flow behind it carries no type, and
    // chooseKindergartens() then posts nothing.
    m_replyTypeId = -1;
    chooseKindergartens(typeId, bytes);
}

void KClassificationFrame::chooseKindergartens(int typeId, const QByteArray &bytes)
{
    QList<KGartenRecord> records;
    const KSHARED::KReplyEnvelope envelope(bytes);
    if (envelope.isJson() && envelope.isSuccess()) {
        records = KGartenRecord::readList(bytes);
    } else if (envelope.isJson() && envelope.status() < 0) {
        qCritical().noquote() << envelope.message();
        qDebug().noquote() << envelope.debugMessage();
        KSHARED::MessageBox(KMessageBox_Warning, envelope.message(), this);
    }

    KClassificationChooseDlg dialog(this);
    dialog.setKindergartens(records);
    // The dialog lives on the stack and is still alive after the modal run, which is why its ticks
    // can be read below.
    if (KSHARED::ExecModal(&dialog) != QDialog::Accepted)
        return;
    const QStringList ids = dialog.checkedKindergartenIds();
    qDebug() << "KMODINFO::KClassificationFrame checked kindergartens" << ids;
    // A negative id stands for no flow, so there is no type to assign to.
    if (typeId < 0)
        return;
    KSHARED::KFormFields form{{QStringLiteral("typeId"), Num(typeId)}};
    // Ids 3 and 7 go out as the single field "3,7". With nothing ticked the field is left out
    // altogether rather than sent empty.
    if (!ids.isEmpty())
        form.append({QStringLiteral("kids"), ids.join(QLatin1Char(','))});
    KSHARED::PostForm(this, QLatin1String(kAssignPath), form, SLOT(slotOpChooseBack(QByteArray)));
}

void KClassificationFrame::slotOpChooseBack(const QByteArray &bytes)
{
    parseSimpleBackContent(QString::fromUtf8(bytes));
}

// Common ending of the assign, rename and add requests. Status 0 reloads the page now shown, a
// negative status shows the server's message and logs it, and a positive status or a reply that is
// not JSON changes nothing.
void KClassificationFrame::parseSimpleBackContent(const QString &text)
{
    const KSHARED::KReplyEnvelope envelope(text.toUtf8());
    if (!envelope.isJson())
        return;
    const int status = envelope.status();
    if (status == 0) {
        requestRecords(ui->pageWt->currentPage());
    } else if (status < 0) {
        KSHARED::MessageBox(KMessageBox_Warning, envelope.message(), this);
        qCritical().noquote() << envelope.message();
        qDebug().noquote() << envelope.debugMessage();
    }
}

void KClassificationFrame::slotOpEdit(int typeId)
{
    qDebug() << "KMODINFO::KClassificationFrame::slotOpEdit" << typeId;
    KClassificationModifyNameDlg dialog(this);
    if (KSHARED::ExecModal(&dialog) != QDialog::Accepted)
        return;
    // The rename shares its reply slot with the assign flow, as both end in the same status check
    // and reload.
    KSHARED::PostForm(this, QLatin1String(kRenamePath),
                      {{QStringLiteral("title"), dialog.getInput()}, {QStringLiteral("id"), Num(typeId)}},
                      SLOT(slotOpChooseBack(QByteArray)));
}

void KClassificationFrame::slotOpDelete(int typeId)
{
    qDebug() << "KMODINFO::KClassificationFrame::slotOpDelete" << typeId;
    // An answer of 0 is the refusal; any other value goes on to delete.
    if (KSHARED::MessageQuestionBox(QStringLiteral("删除"), QStringLiteral("该标签的幼儿园将删除该标签类别,确认删除?"),
                                    this) == 0)
        return;
    KSHARED::PostForm(this, QLatin1String(kDeletePath), {{QStringLiteral("id"), Num(typeId)}},
                      SLOT(slotOpDeleteBack(QByteArray)));
}

void KClassificationFrame::slotOpDeleteBack(const QByteArray &bytes)
{
    qDebug() << "KMODINFO::KClassificationFrame::slotOpDeleteBack";
    const KSHARED::KReplyEnvelope envelope(bytes);
    if (!envelope.isJson() || !envelope.isSuccess())
        return;
    // The last row of a page gone: show the page before it.
    const int current = ui->pageWt->currentPage();
    // The table still holds the rows from before the deletion, so a count of 1 means that the
    // deleted row was the last one. On page 3 with one row this asks for page 2; with two rows it
    // asks for page 3 again.
    requestRecords(ui->tableWidget->rowCount() > 1 ? current : current - 1);
}

void KClassificationFrame::slotAddClass()
{
    qDebug() << "KMODINFO::KClassificationFrame::slotAddClass";
    KClassificationNewDlg dialog(this);
    if (KSHARED::ExecModal(&dialog) != QDialog::Accepted)
        return;
    KSHARED::PostForm(this, QLatin1String(kAddPath), {{QStringLiteral("title"), dialog.getInput()}},
                      SLOT(slotAddClassBack(QByteArray)));
}

void KClassificationFrame::slotAddClassBack(const QByteArray &bytes)
{
    qDebug() << "KMODINFO::KClassificationFrame::slotAddClassBack";
    // Success reloads the page shown, so a new type that the server lists on another page does not
    // come into view by itself.
    parseSimpleBackContent(QString::fromUtf8(bytes));
}

} // namespace KMODINFO
