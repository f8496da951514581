#ifndef KSHARED_KWALLHOLDER_H
#define KSHARED_KWALLHOLDER_H

#include <QMetaObject>

class QEvent;
class QWidget;

namespace KSHARED {

// A wall container outlives every widget that holds it. On each change of
// parent it watches the new holder; when that holder is being destroyed the
// container leaves it first, so the holder's destructor does not delete it.
void followHolder(QWidget *wall, QEvent *e, QMetaObject::Connection &connection);

} // namespace KSHARED

#endif
