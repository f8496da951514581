#ifndef KSHARED_KTABLEWIDGET_H
#define KSHARED_KTABLEWIDGET_H

#include "kshared/kshared_global.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTableWidget>

namespace KSHARED {

class KTableWidgetHorizontalHeaderView;

// Colours of a cell whose whole text equals a configured word.
struct _item_color {
    QColor background;
    QColor foreground;
};

// The read-only list table of the paged lists. A row is its texts (one per
// column), a row key kept on the first text column's item (Qt::UserRole),
// and optional widgets laid over cells. Pages clear it with deleteAllRows()
// and add one row per entry with insertRowContent. An optional check column
// (setCheckable) reports the keys of checked rows.
class KSHARED_EXPORT KTableWidget : public QTableWidget
{
    Q_OBJECT

public:
    explicit KTableWidget(QWidget *parent = nullptr);
    ~KTableWidget() override;

    // Appends a row. cellWidgets maps a text index (from 0) to the widget
    // that lies over that text's cell; the table takes ownership.
    void insertRowContent(QStringList &texts, QString &key, QMap<int, QWidget *> cellWidgets);
    void insertRowByIndex(int row, QStringList &texts, QString &key, QMap<int, QWidget *> cellWidgets);
    // Clears every row; the header labels stay.
    void deleteAllRows();
    void setFixedColumnWidth(int column, int width);
    // Widens the columns whose texts or headers are cut (a date and time, a
    // phone number, a long header) to them while the table has room for it:
    // a fixed column beyond its width, a stretched one beyond its share; a
    // fixed column without cell widgets that is wider than its texts and
    // header lends the rest when that makes the room. The others keep the
    // page's layout. Runs by itself after rows change and on resize.
    void fitColumnsToTexts();
    // Colours for cells inserted from now on.
    void setItemFastStyle(const QMap<QString, _item_color> &styles);
    // Affects rows inserted from now on.
    void setCheckable(bool checkable);
    // False when the table is not checkable. Otherwise appends the keys of
    // the checked rows to keys and sets allChecked when every row (of at
    // least one) is checked.
    bool getCheckedKeys(bool &allChecked, QStringList &keys);

    // The sixth column's text as a cell shows it: cut at the first line feed
    // at or after position 20, the cut marked with "…" (the whole text is
    // the cell's tooltip).
    static QString shownText(int index, const QString &text);

signals:
    void signalCheckStatusChanged(const Qt::CheckState &state);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void slotCellCheckStateChanged(int state);
    void slotHeaderStateChanged(const Qt::CheckState &state);

private:
    void scheduleFit();
    // The text width column needs: the widest item of a cell without widget.
    int textWidth(int column) const;
    bool hasCellWidget(int column) const;

    QMap<QString, _item_color> m_fastStyles;
    QMap<int, int> m_fixedWidths;   // column -> width the page set
    QList<int> m_widenedStretched;  // stretched columns fixed to their texts
    bool m_fitScheduled = false;
    KTableWidgetHorizontalHeaderView *m_header = nullptr;
    bool m_checkable = false;
};

} // namespace KSHARED

#endif
