/*
 * Does the paging for the list tabs, while a subclass supplies the headers, the path, the reply
 * slot and the row layout. A first entry or a pager click leads to requestPage; the reply goes to
 * the subclass's slot, which calls fillFromReply to clear the table, append the rows and set the
 * pager. The ids must be set before the first entry, as they are read when a request is built.
 */
#include "kinfolisttabframe.h"

#include "kinfoform.h"

#include "ui_kinfolisttabframe.h"

namespace KMODINFO {

// path and replySlot are kept as plain pointers and must outlive the tab, which string literals
// and SLOT() texts do.
KInfoListTabFrame::KInfoListTabFrame(const QStringList &headers, const char *path,
                                     const char *replySlot, QWidget *parent)
    : KTabBaseFrame(parent)
    , ui(new Ui::KInfoListTabFrame)
    , m_path(path)
    , m_replySlot(replySlot)
{
    ui->setupUi(this);
    ui->tableWidget->setColumnCount(headers.size());
    ui->tableWidget->setHorizontalHeaderLabels(headers);
    connect(ui->pageFrame, SIGNAL(signalPageChanged(int)), this, SLOT(slotPageChanged(int)));
}

KInfoListTabFrame::~KInfoListTabFrame()
{
    delete ui;
}

KSHARED::KTableWidget *KInfoListTabFrame::table() const
{
    return ui->tableWidget;
}

void KInfoListTabFrame::enterIntoFrame()
{
}

void KInfoListTabFrame::leaveFromFrame()
{
}

void KInfoListTabFrame::firstEnterIntoFrame()
{
    requestPage(1);
}

void KInfoListTabFrame::slotPageChanged(int page)
{
    requestPage(page);
}

void KInfoListTabFrame::requestPage(int page)
{
    KSHARED::KFormFields form{{QStringLiteral("pageNum"), Num(qMax(page, 1))}};
    form.append({QStringLiteral("kid"), Num(m_kid)});
    // A flag decides this, so a kindergarten's tab leaves the field out and does not send -1.
    if (m_ofClass)
        form.append({QStringLiteral("classId"), Num(m_classId)});
    KSHARED::PostForm(this, QLatin1String(m_path), form, m_replySlot, &m_pageRequests);
}

void KInfoListTabFrame::appendRow(const QStringList &texts, const QString &key,
                                  const QMap<int, QWidget *> &widgets)
{
    // Counted before the insertion, so the third row gets 3 and every page starts at 1 again. The
    // keys of widgets count this column as 0.
    QStringList row{Num(ui->tableWidget->rowCount() + 1)};
    row += texts;
    QString rowKey = key;
    ui->tableWidget->insertRowContent(row, rowKey, widgets);
}

QStringList KInfoListTabFrame::teacherHeaders()
{
    return {QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("性别"),
            QStringLiteral("所属班级"), QStringLiteral("手机号")};
}

void KInfoListTabFrame::appendTeacher(const KInfoTeacherRow &row)
{
    appendRow({row.name, SexText(row.sex), row.className.join(QLatin1Char(',')), row.phone});
}

void KInfoListTabFrame::clearRows()
{
    ui->tableWidget->deleteAllRows();
}

void KInfoListTabFrame::setPager(const KInfoPage &page, int rowHeight)
{
    if (rowHeight > 0) {
        for (int r = 0; r < ui->tableWidget->rowCount(); ++r)
            ui->tableWidget->setRowHeight(r, rowHeight);
    }
    ui->pageFrame->setRecordAndPages(page.total, page.pages);
    ui->pageFrame->setCurrentPage(page.pageNum);
}

} // namespace KMODINFO
