/*
 * Paints an entry through the base delegate without the focus mark, then lays the delete icon over
 * its right end.
 */
#include "kshared/itemdelegate.h"

#include <QPainter>
#include <QPixmap>

namespace KSHARED {

namespace {
const int kIconSize = 9;
const int kIconRightInset = 30;
} // namespace

ItemDelegate::ItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

ItemDelegate::~ItemDelegate() = default;

QRect ItemDelegate::deleteIconRect(const QRect &entry)
{
    // Centres the icon vertically, rounding down: an entry 200 wide and 24 high at (0, 0) gives
    // offset 7 and the rectangle (170, 7, 9, 9).
    const int offset = (entry.height() - kIconSize) / 2;
    return QRect(entry.left() + entry.width() - kIconRightInset, entry.top() + offset, kIconSize, kIconSize);
}

void ItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The option is const, so the focus flag is cleared on a copy.
    QStyleOptionViewItem copy(option);
    if (copy.state & QStyle::State_HasFocus)
        copy.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, copy, index);

    const QPixmap icon(QStringLiteral(":/delete"));
    // Drawn last, or the entry's background could cover it.
    if (!icon.isNull())
        painter->drawPixmap(deleteIconRect(option.rect), icon);
}

bool ItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace KSHARED
