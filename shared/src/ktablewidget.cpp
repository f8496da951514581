#include "kshared/ktablewidget.h"

#include "kshared/kfun.h"
#include "kshared/ktablewidgethorizontalheaderview.h"

#include <QBrush>
#include <QCheckBox>
#include <QDebug>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidgetItem>
#include <QTimer>

namespace KSHARED {

namespace {
// The sixth column holds long free texts (addresses, notes); its cell shows
// the part before the first line break after the first 20 characters, and
// marks that more follows, so nothing is dropped unseen.
const int kCutColumn = 5;
const int kCutFrom = 20;
const QChar kCutMark(0x2026); // "…"
} // namespace

KTableWidget::KTableWidget(QWidget *parent)
    : QTableWidget(parent)
{
    m_header = new KTableWidgetHorizontalHeaderView(Qt::Horizontal, this);
    setHorizontalHeader(m_header);
    m_header->setChecked(true);
    setProperty("KTableWidget", true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setProperty("showDropIndicator", false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setTextElideMode(Qt::ElideMiddle);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    m_header->setHighlightSections(false);
    verticalHeader()->setVisible(false);
    m_header->setSectionResizeMode(QHeaderView::Stretch);
    connect(this, SIGNAL(signalCheckStatusChanged(const Qt::CheckState &)), m_header,
            SLOT(slotStateChanged(const Qt::CheckState &)));
    connect(m_header, SIGNAL(signalStateChanged(const Qt::CheckState)), this,
            SLOT(slotHeaderStateChanged(const Qt::CheckState &)));
}

KTableWidget::~KTableWidget() = default;

void KTableWidget::insertRowContent(QStringList &texts, QString &key, QMap<int, QWidget *> cellWidgets)
{
    insertRowByIndex(rowCount(), texts, key, std::move(cellWidgets));
}

QString KTableWidget::shownText(int index, const QString &text)
{
    if (index != kCutColumn)
        return text;
    const int lineFeed = text.indexOf(QLatin1Char('\n'), kCutFrom);
    return lineFeed < 0 ? text : text.left(lineFeed) + kCutMark;
}

void KTableWidget::insertRowByIndex(int row, QStringList &texts, QString &key,
                                    QMap<int, QWidget *> cellWidgets)
{
    insertRow(row);
    int offset = 0;
    if (m_checkable) {
        setItem(row, 0, new QTableWidgetItem());
        auto *box = new QCheckBox(QString());
        box->setChecked(false);
        connect(box, SIGNAL(stateChanged(int)), this, SLOT(slotCellCheckStateChanged(int)));
        setCellWidget(row, 0, box);
        offset = 1;
    }

    for (int i = 0; i < texts.size(); ++i) {
        const QString &text = texts.at(i);
        const int column = i + offset;
        QWidget *widget = cellWidgets.value(i, nullptr);
        if (column >= columnCount()) {
            // Beyond the table's columns: the text is dropped, and a widget
            // handed over for it must not leak.
            delete widget;
            continue;
        }
        auto *item = new QTableWidgetItem();
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        item->setText(shownText(i, text));
        item->setToolTip(PlainToolTip(text));
        const auto style = m_fastStyles.constFind(text);
        if (style != m_fastStyles.cend()) {
            item->setBackground(QBrush(style->background));
            item->setForeground(QBrush(style->foreground));
        }
        if (i == 0)
            item->setData(Qt::UserRole, key);
        if (widget != nullptr)
            setCellWidget(row, column, widget);
        setItem(row, column, item);
    }
    scheduleFit();
}

void KTableWidget::deleteAllRows()
{
    emit signalCheckStatusChanged(Qt::Unchecked);
    clearContents();
    setRowCount(0);
    scheduleFit();
}

void KTableWidget::setFixedColumnWidth(int column, int width)
{
    if (column < columnCount()) {
        m_widenedStretched.removeAll(column);
        m_fixedWidths.insert(column, width);
        m_header->setSectionResizeMode(column, QHeaderView::Fixed);
        setColumnWidth(column, width);
        scheduleFit();
    }
}

void KTableWidget::scheduleFit()
{
    if (m_fitScheduled)
        return;
    m_fitScheduled = true;
    QPointer<KTableWidget> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->m_fitScheduled = false;
            self->fitColumnsToTexts();
        }
    });
}

void KTableWidget::resizeEvent(QResizeEvent *event)
{
    QTableWidget::resizeEvent(event);
    fitColumnsToTexts();
}

bool KTableWidget::hasCellWidget(int column) const
{
    for (int row = 0; row < rowCount(); ++row)
        if (cellWidget(row, column) != nullptr)
            return true;
    return false;
}

int KTableWidget::textWidth(int column) const
{
    const QStyleOptionViewItem option = viewOptions();
    int widest = 0;
    for (int row = 0; row < rowCount(); ++row) {
        if (cellWidget(row, column) != nullptr || isRowHidden(row))
            continue;
        const QModelIndex index = model()->index(row, column);
        if (index.data(Qt::DisplayRole).toString().isEmpty())
            continue;
        widest = qMax(widest, itemDelegate(index)->sizeHint(option, index).width());
    }
    // The grid line is drawn inside the cell, on its right.
    return widest > 0 && showGrid() ? widest + 1 : widest;
}

void KTableWidget::fitColumnsToTexts()
{
    const int columns = columnCount();
    // Back to the page's layout first, so texts that became shorter give
    // their width back.
    for (int column : qAsConst(m_widenedStretched))
        if (column < columns)
            m_header->setSectionResizeMode(column, QHeaderView::Stretch);
    m_widenedStretched.clear();
    for (auto it = m_fixedWidths.cbegin(); it != m_fixedWidths.cend(); ++it)
        if (it.key() < columns && columnWidth(it.key()) != it.value())
            setColumnWidth(it.key(), it.value());
    // An empty table still fits its headers.
    const int available = viewport()->width();
    if (available <= 0)
        return;

    QMap<int, int> fixedWant;  // fixed columns at the width they need
    QMap<int, int> stretched;  // stretched columns -> the width their texts need
    QMap<int, int> least;      // column -> its width in the page's layout
    QMap<int, int> spare;      // fixed column -> what it can give and still show all
    for (int column = 0; column < columns; ++column) {
        if (isColumnHidden(column))
            continue;
        const int need = textWidth(column);
        if (m_header->sectionResizeMode(column) == QHeaderView::Fixed) {
            // A header wider than the page's width for its column is read
            // whole where there is room.
            const int whole = qMax(need, m_header->wholeTextWidth(column));
            fixedWant.insert(column, qMax(columnWidth(column), whole));
            least.insert(column, columnWidth(column));
            if (whole < columnWidth(column) && !hasCellWidget(column))
                spare.insert(column, columnWidth(column) - whole);
        } else {
            const int header = m_header->sectionSizeHint(column);
            stretched.insert(column, qMax(need, header));
            least.insert(column, header);
        }
    }
    auto wantedWidth = [&] {
        int sum = 0;
        for (int width : qAsConst(fixedWant))
            sum += width;
        for (int width : qAsConst(stretched))
            sum += width;
        return sum;
    };
    // Fixed columns wider than their texts and header can lend the rest to
    // the columns that need it, when that makes room for every text.
    auto lendSpare = [&] {
        int over = wantedWidth() - available;
        int lendable = 0;
        for (int width : qAsConst(spare))
            lendable += width;
        if (lendable < over)
            return false;
        for (auto it = spare.cbegin(); it != spare.cend() && over > 0; ++it) {
            const int lent = qMin(it.value(), over);
            fixedWant[it.key()] -= lent;
            over -= lent;
        }
        return true;
    };
    // Without room for every text, the columns that want the most beyond
    // the page's layout (free texts such as addresses) keep it and elide, so
    // that the short ones (a date and time, a phone number) can be shown
    // whole.
    while (wantedWidth() > available) {
        if (lendSpare())
            break;
        int widest = -1;
        int beyond = 0;
        for (auto it = least.cbegin(); it != least.cend(); ++it) {
            const int want = fixedWant.contains(it.key()) ? fixedWant.value(it.key()) : stretched.value(it.key());
            if (want - it.value() > beyond) {
                beyond = want - it.value();
                widest = it.key();
            }
        }
        // Not even the page's layout has room: it stays as it is.
        if (widest < 0)
            return;
        if (fixedWant.contains(widest))
            fixedWant[widest] = least.value(widest);
        else
            stretched[widest] = least.value(widest);
    }
    int used = 0;
    for (int width : qAsConst(fixedWant))
        used += width;
    for (auto it = fixedWant.cbegin(); it != fixedWant.cend(); ++it)
        if (columnWidth(it.key()) != it.value())
            setColumnWidth(it.key(), it.value());
    // A stretched column whose texts need more than an equal share of the
    // rest gets their width; the others share what is left.
    int rest = available - used;
    bool changed = true;
    while (changed && !stretched.isEmpty()) {
        changed = false;
        const int share = rest / stretched.size();
        for (auto it = stretched.begin(); it != stretched.end(); ++it) {
            if (it.value() > share) {
                m_header->setSectionResizeMode(it.key(), QHeaderView::Fixed);
                setColumnWidth(it.key(), it.value());
                m_widenedStretched.append(it.key());
                rest -= it.value();
                stretched.erase(it);
                changed = true;
                break;
            }
        }
    }
}

void KTableWidget::setItemFastStyle(const QMap<QString, _item_color> &styles)
{
    m_fastStyles = styles;
}

void KTableWidget::setCheckable(bool checkable)
{
    m_checkable = checkable;
    m_header->setCheckable(checkable);
}

bool KTableWidget::getCheckedKeys(bool &allChecked, QStringList &keys)
{
    if (!m_checkable)
        return false;
    for (int row = 0; row < rowCount(); ++row) {
        auto *box = qobject_cast<QCheckBox *>(cellWidget(row, 0));
        QTableWidgetItem *keyItem = item(row, 1);
        if (box != nullptr && box->checkState() == Qt::Checked && keyItem != nullptr)
            keys.append(keyItem->data(Qt::UserRole).toString());
    }
    allChecked = keys.size() == rowCount() && rowCount() > 0;
    qDebug() << "KTableWidget::getCheckedKeys" << allChecked << keys;
    return true;
}

void KTableWidget::slotCellCheckStateChanged(int)
{
    int checked = 0;
    for (int row = 0; row < rowCount(); ++row) {
        auto *box = qobject_cast<QCheckBox *>(cellWidget(row, 0));
        if (box != nullptr && box->checkState() == Qt::Checked)
            ++checked;
    }
    Qt::CheckState state = Qt::Unchecked;
    if (checked == rowCount())
        state = Qt::Checked;
    else if (checked > 0)
        state = Qt::PartiallyChecked;
    emit signalCheckStatusChanged(state);
}

void KTableWidget::slotHeaderStateChanged(const Qt::CheckState &state)
{
    if (!m_checkable || state == Qt::PartiallyChecked)
        return;
    for (int row = 0; row < rowCount(); ++row) {
        if (auto *box = qobject_cast<QCheckBox *>(cellWidget(row, 0)))
            box->setCheckState(state);
    }
}

} // namespace KSHARED
