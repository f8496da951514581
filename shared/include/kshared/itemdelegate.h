#ifndef KSHARED_ITEMDELEGATE_H
#define KSHARED_ITEMDELEGATE_H

#include "kshared/kshared_global.h"

#include <QStyledItemDelegate>

namespace KSHARED {

// The delegate of KComboBox's list: no focus frame, and a small delete
// picture (the resource ":/delete", when a library provides one) at the right
// end of each entry.
class KSHARED_EXPORT ItemDelegate : public QStyledItemDelegate
{
public:
    explicit ItemDelegate(QObject *parent = nullptr);
    ~ItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where the delete picture goes in an entry's rectangle.
    static QRect deleteIconRect(const QRect &entry);
};

} // namespace KSHARED

#endif
