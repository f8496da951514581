#include "kattendancebabymonthlyframe.h"

#include "kattendancefields.h"

#include "kshared/kpagewt.h"
#include "kshared/ktablewidget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QVBoxLayout>

namespace MODATTENDANCE {

namespace {

// Name, days attended, days absent, then one column per day.
const int kDayColumn0 = 3;

// A day column is as wide as the widest day number in its header and the
// widest mark in its cells, and no wider, so that the 31 days of a month fit
// beside the names at the window's default size. The header's own insets and
// the cells' text margins and grid line come from the style, as the view
// draws them.
int dayColumnWidth(const QHeaderView *header, const QTableView *table)
{
    // The style sheet's fonts apply on polish.
    header->ensurePolished();
    table->ensurePolished();
    const QString widestDay = QString::number(KBabyMonthReply::kMaxDays);
    QStyleOptionHeader section;
    section.initFrom(header);
    section.orientation = Qt::Horizontal;
    section.section = kDayColumn0;
    section.text = widestDay;
    section.textAlignment = header->defaultAlignment();
    section.position = QStyleOptionHeader::Middle;
    section.rect = QRect(0, 0, 100, header->height());
    const int headerInset = section.rect.width()
                            - header->style()->subElementRect(QStyle::SE_HeaderLabel, &section, header).width();
    const int dayNumber = qMax(header->fontMetrics().horizontalAdvance(widestDay),
                               table->fontMetrics().horizontalAdvance(widestDay));
    int mark = 0;
    for (const QString &m : {QStringLiteral("正"), QStringLiteral("缺"), QStringLiteral("休")})
        mark = qMax(mark, table->fontMetrics().horizontalAdvance(m));
    const int textMargin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const int grid = table->showGrid() ? 1 : 0;
    return qMax(dayNumber + headerInset, mark + 2 * textMargin + grid);
}

QStringList headers()
{
    QStringList h{QStringLiteral("姓名"), QStringLiteral("出勤"), QStringLiteral("缺勤")};
    for (int day = 1; day <= KBabyMonthReply::kMaxDays; ++day)
        h << QString::number(day);
    return h;
}

QLabel *legend(QWidget *page, const char *name, const char *picture)
{
    auto *label = new QLabel(page);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(QPixmap(QLatin1String(picture)));
    return label;
}

} // namespace

KAttendanceBabyMonthlyFrame::KAttendanceBabyMonthlyFrame(QWidget *parent)
    : KAttendanceReportFrame(
        [] {
            Options o;
            o.classPlaceholder = QStringLiteral("选择宝宝班级");
            o.classWidth = 200;
            o.dateWidth = 80;
            o.displayFormat = QStringLiteral("yyyy-MM");
            o.dateFormat = QStringLiteral("yyyy-MM");
            o.exportText = QStringLiteral("导出到EXCEL表格");
            o.spacing = 10;
            o.headers = headers();
            o.exportPath = "attend/exportFindBabyAttendByMonth";
            o.ending = KSHARED::KExportEnding::Reveal;
            return o;
        }(),
        parent)
{
    auto *row = new QHBoxLayout;
    auto *explain = new QLabel(QStringLiteral("考勤状态说明："), this);
    explain->setObjectName(QStringLiteral("labelExplain"));
    row->addWidget(explain);
    row->addWidget(legend(this, "labelNormal", ":/images/images/img_normal.png"));
    row->addWidget(legend(this, "labelAbsenteeism", ":/images/images/img_absenteeism.png"));
    row->addWidget(legend(this, "labelRest", ":/images/images/img_rest.png"));
    row->addStretch();
    column()->insertLayout(1, row);

    QMap<QString, KSHARED::_item_color> colours;
    colours.insert(QStringLiteral("正"), {QColor("#FFFFFF"), QColor("#222222")});
    colours.insert(QStringLiteral("缺"), {QColor("#FA5E5F"), QColor("#FFFFFF")});
    colours.insert(QStringLiteral("休"), {QColor("#F5F6F7"), QColor("#7B84A3")});
    table()->setItemFastStyle(colours);
    // The grid's header sections carry no side padding (see the style sheet).
    table()->setProperty("KAttendance_monthGrid", true);
    for (QWidget *w : {static_cast<QWidget *>(table()), static_cast<QWidget *>(table()->horizontalHeader())}) {
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
    // Day columns are narrower than a header section may be by default.
    const int dayWidth = dayColumnWidth(table()->horizontalHeader(), table());
    table()->horizontalHeader()->setMinimumSectionSize(dayWidth);
    for (int c = kDayColumn0; c < table()->columnCount(); ++c)
        table()->setFixedColumnWidth(c, dayWidth);
}

void KAttendanceBabyMonthlyFrame::firstEnterIntoFrame()
{
    requestClasses();
}

void KAttendanceBabyMonthlyFrame::search(int page)
{
    KSHARED::KFormFields form{Field("pageNum", qMax(page, 1)), Field("kid", kid())};
    appendFilters(&form, "month");
    qDebug().noquote() << "" << KSHARED::FormText(form);
    KSHARED::PostForm(this, QStringLiteral("attend/findBabyAttendByMonth"), form,
                      SLOT(slotRequestBabyAttendMonthBack(QByteArray)), reportRequests());
}

void KAttendanceBabyMonthlyFrame::slotRequestBabyAttendMonthBack(const QByteArray &bytes)
{
    KBabyMonthReply reply;
    KAttendPage page;
    if (ReadBabyMonth(bytes, &reply, &page))
        showPager(page);
    fill(reply);
}

void KAttendanceBabyMonthlyFrame::fill(const KBabyMonthReply &reply)
{
    KSHARED::KTableWidget *t = table();
    t->deleteAllRows();
    // Day columns past the month's last day hide; the name and the two
    // counts always show, whatever "lastDay" says.
    const int shown = reply.shownDays() + kDayColumn0;
    for (int c = kDayColumn0; c < t->columnCount(); ++c)
        t->setColumnHidden(c, c >= shown);
    for (const KBabyMonthRecord &child : reply.children) {
        QStringList texts = reply.rowTexts(child);
        QString key = child.key;
        t->insertRowContent(texts, key, {});
    }
    const int dayWidth = dayColumnWidth(t->horizontalHeader(), t);
    for (int c = kDayColumn0; c < t->columnCount(); ++c)
        t->setFixedColumnWidth(c, dayWidth);
}

KSHARED::KFormFields KAttendanceBabyMonthlyFrame::exportFields() const
{
    KSHARED::KFormFields form{Field("kid", kid())};
    appendFilters(&form, "month");
    return form;
}

} // namespace MODATTENDANCE
