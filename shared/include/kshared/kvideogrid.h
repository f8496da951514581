#ifndef KSHARED_KVIDEOGRID_H
#define KSHARED_KVIDEOGRID_H

// What every paged camera grid shares (the monitor walls, the school-bus
// wall): the split table, the cells keyed row by row from 1, their layout
// with 10-pixel gaps, and the form of one camera list page.

#include "kshared/kbasevideoframe.h"
#include "kshared/kformtext.h"
#include "kshared/kshared_global.h"

#include <QMap>
#include <QSize>
#include <QString>
#include <QVariant>

class QWidget;

namespace KSHARED {

class KVideoCellFrame;

namespace KVideoGrid {

using Cells = QMap<int, KVideoCellFrame *>;

constexpr int kGap = 10;

// Rows and columns of a split count (1, 2, 6, 8, 18); false, with 3 x 6, for
// any other count.
KSHARED_EXPORT bool splitLayout(int split, int &rows, int &columns);

// rows x columns new cells of `level` in `parent`, shown; the cell of row i,
// column j (from 0) under the key i x columns + j + 1.
KSHARED_EXPORT Cells createCells(int rows, int columns, KBaseVideoFrame::MonitorLevel level,
                                 QWidget *parent);

// Cell width (W - columns x 10 + 10) / columns, height likewise; the cell of
// row i, column j at (j x (w + 10), i x (h + 10)). Nothing for an empty grid.
KSHARED_EXPORT void layoutCells(const Cells &cells, int rows, int columns, const QSize &area);

// Every cell stops its stream and repaints.
KSHARED_EXPORT void stopCells(const Cells &cells);
KSHARED_EXPORT void setMaskCanBeShow(const Cells &cells, bool can);

// "pageNum", "kid", "pageSize" (when not empty), then each extra entry that
// converts to text, replacing a field of the same name; an entry that does
// not convert is logged and skipped.
KSHARED_EXPORT KFormFields listForm(const QString &kid, int pageNum, const QString &pageSize,
                                    const QMap<QString, QVariant> &extra);

} // namespace KVideoGrid

} // namespace KSHARED

#endif
