// What the page tests share to tell whether a table shows its dates, times
// and phone numbers whole, laid out as the program lays it out: the style
// sheets the program loads and the size the main window gives a tab page.
#ifndef VKTEST_TABLEFIT_H
#define VKTEST_TABLEFIT_H

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QSize>
#include <QStringList>
#include <QStyle>
#include <QTableWidget>

namespace vktest {

// The size the main window's tab area gives a tab page at the window's
// default size (1144x576 on a 1366x768 screen).
inline QSize defaultTabPageSize()
{
    return QSize(924, 466);
}

// The style sheets (resource paths) added to the application's, as the
// modules add them when they start, for as long as the object lives; the
// sheet from before comes back even when a check fails half-way.
class AppStyleSheets
{
public:
    explicit AppStyleSheets(const QStringList &paths)
        : m_before(qApp->styleSheet())
    {
        QString sheet = m_before;
        for (const QString &path : paths) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                sheet += QString::fromUtf8(file.readAll());
        }
        qApp->setStyleSheet(sheet);
    }
    ~AppStyleSheets() { qApp->setStyleSheet(m_before); }
    AppStyleSheets(const AppStyleSheets &) = delete;
    AppStyleSheets &operator=(const AppStyleSheets &) = delete;

private:
    QString m_before;
};

// Whether every line of a cell's text is drawn without elision: the view
// draws it in the column less the grid line, less the style's text margin on
// both sides.
inline bool cellShownWhole(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    if (item == nullptr)
        return true;
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const int room = table->columnWidth(column) - (table->showGrid() ? 1 : 0) - 2 * margin;
    const QFontMetricsF metrics(table->font());
    for (const QString &line : item->text().split(QLatin1Char('\n')))
        if (metrics.horizontalAdvance(line) > room)
            return false;
    return true;
}

// The columns whose header names a date, a time or a phone number.
inline QList<int> dateAndPhoneColumns(const QTableWidget *table)
{
    static const QStringList kWords = {"日期", "时间", "打卡", "手机", "电话", "联系方式"};
    QList<int> columns;
    for (int c = 0; c < table->columnCount(); ++c) {
        const QTableWidgetItem *header = table->horizontalHeaderItem(c);
        if (header == nullptr || table->isColumnHidden(c))
            continue;
        for (const QString &word : kWords)
            if (header->text().contains(word)) {
                columns << c;
                break;
            }
    }
    return columns;
}

// The date, time and phone cells drawn elided, as "header: text (width)";
// empty when every one shows whole.
inline QStringList cutDatesAndPhones(const QTableWidget *table)
{
    QStringList cut;
    for (int c : dateAndPhoneColumns(table))
        for (int r = 0; r < table->rowCount(); ++r)
            if (!cellShownWhole(table, r, c))
                cut << QStringLiteral("%1: %2 (%3 px)")
                           .arg(table->horizontalHeaderItem(c)->text(), table->item(r, c)->text())
                           .arg(table->columnWidth(c));
    return cut;
}

// The cells whose lines do not fit their row's height, or whose text is
// cut (shorter than the whole text, the cell's tooltip) without a mark
// ("…") saying so, as "row,column: text"; empty when every cell shows its
// text whole or marks the cut.
inline QStringList unfitOrUnmarkedCells(const QTableWidget *table)
{
    QStringList bad;
    const QFontMetricsF metrics(table->font());
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem *item = table->item(r, c);
            if (item == nullptr || table->isColumnHidden(c))
                continue;
            const QString text = item->text();
            const int lines = int(text.count(QLatin1Char('\n'))) + 1;
            const bool fits = lines * metrics.lineSpacing() <= table->rowHeight(r);
            const bool whole = item->toolTip().isEmpty() || text == item->toolTip();
            if (!fits || (!whole && !text.endsWith(QChar(0x2026))))
                bad << QStringLiteral("%1,%2: %3 (%4 lines in %5 px)")
                           .arg(r)
                           .arg(c)
                           .arg(text)
                           .arg(lines)
                           .arg(table->rowHeight(r));
        }
    return bad;
}

} // namespace vktest

#endif
