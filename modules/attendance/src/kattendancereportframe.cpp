/*
 * Builds the common form of the report pages from an Options value and turns its buttons into
 * requests. Search and page changes both end in the subclass's search(), and export sends the
 * subclass's exportFields(); appendFilters() gives them the date and class as they stand in the
 * form. setData() has to come before requestClasses(), which sends the kindergarten id stored
 * there.
 */
#include "kattendancereportframe.h"

#include "kattendanceform.h"
#include "kattendancefields.h"
#include "kattendanceteacherrulesdialog.h"

#include "kshared/kclassrecord.h"
#include "kshared/kmodalseam.h"

#include <QDebug>
#include <QLabel>

namespace MODATTENDANCE {

// The export path is kept as a bare pointer and read at each export, so it must outlive the frame,
// as a string literal does. The class filter and the rules button stay null when the options leave
// them out.
KAttendanceReportFrame::KAttendanceReportFrame(const Options &options, QWidget *parent)
    : KProgressiveContentFrame(parent)
    , m_dateFormat(options.dateFormat)
    , m_exportPath(options.exportPath)
    , m_ending(options.ending)
    , m_logExportForm(options.logExportForm)
{
    m_column = FormColumn(this, options.spacing);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    if (!options.dateLabel.isEmpty())
        row->addWidget(new QLabel(options.dateLabel, this));
    if (!options.classPlaceholder.isEmpty()) {
        m_cbClass = FormCombo(this, "cbGartenClass", options.classPlaceholder, options.classWidth);
        row->addWidget(m_cbClass);
    }
    m_dateEdit = FormDate(this, options.dateWidth, options.displayFormat, options.calendarPopup);
    if (!options.dateTakesFocus)
        m_dateEdit->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_dateEdit);
    m_buttonSearch = FormButton(this, "buttonSearch", QStringLiteral("查询"), 100, false);
    row->addWidget(m_buttonSearch);
    row->addStretch();
    m_buttonExport = FormButton(this, "buttonExport", options.exportText, 180, true);
    row->addWidget(m_buttonExport);
    if (options.rulesButton) {
        m_buttonRules = FormButton(this, "buttonRules", QStringLiteral("查看考勤规则"), 180, true);
        row->addWidget(m_buttonRules);
        connect(m_buttonRules, SIGNAL(clicked()), this, SLOT(slotButtonRules()));
    }
    m_column->addLayout(row);
    m_table = FormTable(this, options.headers);
    m_column->addWidget(m_table);
    m_pager = FormPager(this);
    m_column->addWidget(m_pager);

    connect(m_buttonSearch, SIGNAL(clicked()), this, SLOT(slotButtonSearch()));
    connect(m_buttonExport, SIGNAL(clicked()), this, SLOT(slotButtonExport()));
    connect(m_pager, SIGNAL(signalPageChanged(int)), this, SLOT(slotPageChanged(int)));
}

KAttendanceReportFrame::~KAttendanceReportFrame() = default;

// The date is read with the same format the requests use. With "yyyy-MM" the edit is set to the
// first of the month, and dateText() drops the day again.
void KAttendanceReportFrame::setData(int kid, const QString &title, const QString &date)
{
    setTitle(title);
    const QDate parsed = QDate::fromString(date, m_dateFormat);
    if (parsed.isValid())
        m_dateEdit->setDate(parsed);
    m_kid = kid;
}

void KAttendanceReportFrame::requestClasses()
{
    KSHARED::PostForm(this, QStringLiteral("education/getAllClassesByKid"), {Field("kid", m_kid)},
                      SLOT(slotRequestGartenClassBack(QByteArray)));
}

// Items are added without clearing the box, so the classes should be asked for once per page. Each
// class id is stored as item data, where classId() finds it.
void KAttendanceReportFrame::slotRequestGartenClassBack(const QByteArray &bytes)
{
    if (m_cbClass == nullptr)
        return;
    for (const KClassRecord &record : KClassRecord::readList(bytes))
        m_cbClass->addItem(record.className, record.cid);
}

int KAttendanceReportFrame::classId() const
{
    return m_cbClass == nullptr ? 0 : m_cbClass->currentData(Qt::UserRole).toInt();
}

QString KAttendanceReportFrame::dateText() const
{
    return m_dateEdit->date().toString(m_dateFormat);
}

// The class field is left out, not sent as 0, when no class is chosen.
void KAttendanceReportFrame::appendFilters(KSHARED::KFormFields *form, const char *dateName) const
{
    const QString date = dateText();
    if (!date.isEmpty())
        *form << Field(dateName, date);
    if (classId() > 0)
        *form << Field("cid", classId());
}

// Shows the page number the server answered with, not the one that was asked for.
void KAttendanceReportFrame::showPager(const KAttendPage &page)
{
    m_pager->setRecordAndPages(page.total, page.pages);
    m_pager->setCurrentPage(page.pageNum);
}

// Starts again at page 1, since new filters may leave fewer pages than the one on show.
void KAttendanceReportFrame::slotButtonSearch()
{
    search(1);
}

void KAttendanceReportFrame::slotPageChanged(int page)
{
    search(page);
}

void KAttendanceReportFrame::slotButtonExport()
{
    // Built once, so the request and the log hold the same filter values. The log flag is tested
    // after the request, so the export goes out with logging off as well.
    const KSHARED::KFormFields form = exportFields();
    if (KSHARED::KExportFlow::requestExport(this, KSHARED::ServerUrl(QLatin1String(m_exportPath)), form, KSHARED::KExportFlow::PasswordFirst,
                                            this, SLOT(slotExportBack(QString)))
        && m_logExportForm) {
        qDebug().noquote() << "" << KSHARED::FormText(form);
    }
}

void KAttendanceReportFrame::slotExportBack(const QString &path)
{
    KSHARED::KExportFlow::endExport(this, path, m_ending);
}

void KAttendanceReportFrame::slotButtonRules()
{
    // The dialog lives on the stack, so ExecModal() must not return before it is closed.
    KAttendanceTeacherRulesDialog dialog(this);
    KSHARED::ExecModal(&dialog);
}

} // namespace MODATTENDANCE
