// What the page tests share to tell whether a table shows its dates, times
// and phone numbers whole, and its headers whole or marked as cut, laid out
// as the program lays it out: the style sheets the program loads and the
// size the main window gives a tab page.
#ifndef VKTEST_TABLEFIT_H
#define VKTEST_TABLEFIT_H

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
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

// A paint device that keeps every text drawn on it, where it was drawn (in
// the device's coordinates) and what the painter let show of it; nothing
// else is drawn.
class TextRecorder : public QPaintDevice
{
public:
    struct Text
    {
        QString text;
        QRectF box;  // where the text was laid out
        QRectF clip; // what the painter's clip left visible; null without one
    };

    explicit TextRecorder(const QSize &size) : m_size(size), m_engine(this) {}
    ~TextRecorder() override = default;
    TextRecorder(const TextRecorder &) = delete;
    TextRecorder &operator=(const TextRecorder &) = delete;

    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QList<Text> &texts() const { return m_texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(TextRecorder *owner) : QPaintEngine(AllFeatures), m_owner(owner) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            const QTransform toDevice = painter()->deviceTransform();
            Text t;
            t.text = item.text();
            t.box = toDevice.mapRect(
                QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
            if (painter()->hasClipping())
                t.clip = toDevice.mapRect(painter()->clipBoundingRect());
            m_owner->m_texts.append(t);
        }
        Type type() const override { return User; }

    private:
        TextRecorder *m_owner;
    };

    QSize m_size;
    mutable Engine m_engine;
    QList<Text> m_texts;
};

// The header sections whose text is drawn cut without a mark saying so, as
// "section: text drawn as what (x to x in a section from x to x)"; empty
// when every visible section shows its text whole inside it, or shortened
// and ending in "…" (with wholeOnly, shortened ones are listed too). The
// header is drawn as it is now, with its style.
inline QStringList cutHeaderTexts(QHeaderView *header, bool wholeOnly = false)
{
    TextRecorder recorder(header->size());
    header->render(&recorder);
    QStringList bad;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section) || header->sectionSize(section) == 0)
            continue;
        const QString text = header->model()->headerData(section, header->orientation()).toString();
        if (text.isEmpty())
            continue;
        const qreal left = header->sectionViewportPosition(section);
        const qreal right = left + header->sectionSize(section);
        // A text may be drawn in several runs (scripts, fonts).
        TextRecorder::Text drawn;
        for (const TextRecorder::Text &t : recorder.texts()) {
            const qreal middle = t.box.center().x();
            if (middle < left || middle >= right)
                continue;
            drawn.text += t.text;
            drawn.box = drawn.box.isNull() ? t.box : drawn.box.united(t.box);
            if (!t.clip.isNull())
                drawn.clip = drawn.clip.isNull() ? t.clip : drawn.clip.intersected(t.clip);
        }
        if (drawn.text.isEmpty()) {
            bad << QStringLiteral("%1: %2 not drawn").arg(section).arg(text);
            continue;
        }
        QRectF shown(left, 0, right - left, header->height());
        if (!drawn.clip.isNull())
            shown &= drawn.clip;
        // Glyphs may reach half a pixel past their advance.
        const bool inside = drawn.box.left() >= shown.left() - 0.5
                            && drawn.box.right() <= shown.right() + 0.5;
        const bool marked =
            drawn.text == text || (!wholeOnly && drawn.text.endsWith(QChar(0x2026)));
        if (!inside || !marked)
            bad << QStringLiteral("%1: %2 drawn as %3 (%4 to %5 in a section from %6 to %7)")
                       .arg(section)
                       .arg(text, drawn.text)
                       .arg(drawn.box.left())
                       .arg(drawn.box.right())
                       .arg(left)
                       .arg(right);
    }
    return bad;
}

} // namespace vktest

#endif
