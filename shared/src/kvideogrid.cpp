/*
 * Creates, places and stops a grid of video cells, and builds the form fields of a paged list
 * request. Cells are keyed from 1, row by row, so layoutCells has to get the same column count as
 * createCells or the cells change places.
 */
#include "kshared/kvideogrid.h"

#include "kshared/kvideocellframe.h"

#include <QDebug>

namespace KSHARED {
namespace KVideoGrid {

// An unsupported split returns false but still sets 3 x 6, so the caller has usable numbers either
// way.
bool splitLayout(int split, int &rows, int &columns)
{
    switch (split) {
    case 1: rows = 1; columns = 1; return true;
    case 2: rows = 1; columns = 2; return true;
    case 6: rows = 2; columns = 3; return true;
    case 8: rows = 2; columns = 4; return true;
    case 18: rows = 3; columns = 6; return true;
    default: rows = 3; columns = 6; return false;
    }
}

Cells createCells(int rows, int columns, KBaseVideoFrame::MonitorLevel level, QWidget *parent)
{
    Cells cells;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            auto *cell = new KVideoCellFrame(level, parent);
            // In a grid of 3 columns the first cell of the second row gets 1 * 3 + 0 + 1 = 4.
            cells.insert(i * columns + j + 1, cell);
            // A child added to a parent that is already visible stays hidden until it is shown
            // itself.
            cell->show();
        }
    }
    return cells;
}

void layoutCells(const Cells &cells, int rows, int columns, const QSize &area)
{
    if (rows == 0 || columns == 0)
        return;
    // There is one gap fewer than there are columns. If kGap were 10, a width of 320 with 3
    // columns would give (320 - 30 + 10) / 3 = 100, with cells at 0, 110 and 220. A remainder of
    // the division stays free at the edge.
    const int w = (area.width() - columns * kGap + kGap) / columns;
    const int h = (area.height() - rows * kGap + kGap) / rows;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            if (KVideoCellFrame *cell = cells.value(i * columns + j + 1))
                cell->setGeometry(j * (w + kGap), i * (h + kGap), w, h);
        }
    }
}

void stopCells(const Cells &cells)
{
    for (KVideoCellFrame *cell : cells) {
        cell->disconnectPlay();
        cell->repaint();
    }
}

void setMaskCanBeShow(const Cells &cells, bool can)
{
    for (KVideoCellFrame *cell : cells)
        cell->setMaskCanBeShow(can);
}

KFormFields listForm(const QString &kid, int pageNum, const QString &pageSize,
                     const QMap<QString, QVariant> &extra)
{
    KFormFields form{{QStringLiteral("pageNum"), QString::number(pageNum)},
                     {QStringLiteral("kid"), kid}};
    if (!pageSize.isEmpty())
        form.append({QStringLiteral("pageSize"), pageSize});
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        // A value that cannot become text is skipped before the removal below, so a standard field
        // of the same name survives.
        if (!it.value().canConvert<QString>()) {
            qInfo().noquote() << QStringLiteral("Internal logic error: parameter [%1] type error")
                                     .arg(it.key());
            continue;
        }
        // An extra parameter replaces a field of the same name instead of sending it twice. Going
        // backwards keeps the indexes still to be visited valid after a removal.
        for (int i = form.size() - 1; i >= 0; --i) {
            if (form.at(i).first == it.key())
                form.removeAt(i);
        }
        form.append({it.key(), it.value().toString()});
    }
    return form;
}

} // namespace KVideoGrid
} // namespace KSHARED
