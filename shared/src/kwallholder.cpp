/*
 * Takes a wall out of its parent when that parent is destroyed, watching one holder at a time
 * through the caller's connection.
 */
#include "kwallholder.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace KSHARED {

void followHolder(QWidget *wall, QEvent *e, QMetaObject::Connection &connection)
{
    if (e->type() != QEvent::ParentChange)
        return;
    QObject::disconnect(connection);
    connection = QMetaObject::Connection();
    QWidget *holder = wall->parentWidget();
    if (!holder)
        return;
    // QWidget emits destroyed() before it deletes its children.
    QPointer<QWidget> guarded(wall);
    // The connection must be direct: a queued call would come after the holder had deleted its
    // children.
    connection = QObject::connect(holder, &QObject::destroyed, wall, [guarded, holder]() {
        if (guarded && guarded->parentWidget() == holder) {
            guarded->hide();
            guarded->setParent(nullptr);
        }
    }, Qt::DirectConnection);
}

} // namespace KSHARED
