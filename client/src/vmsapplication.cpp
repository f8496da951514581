/*
 * Passes its arguments and events on to QApplication and adds no behaviour to them.
 */
#include "vmsapplication.h"

VMSApplication::VMSApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

VMSApplication::~VMSApplication() = default;

bool VMSApplication::notify(QObject *receiver, QEvent *event)
{
    return QApplication::notify(receiver, event);
}
