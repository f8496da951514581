#ifndef KMODSCHOOLBUS_KMODSCHOOLBUS_GLOBAL_H
#define KMODSCHOOLBUS_KMODSCHOOLBUS_GLOBAL_H

#include <QtGlobal>

// The client libraries keep default symbol visibility; the macro marks what
// the module offers to the client shell and the module manager.
#if defined(KMODSCHOOLBUS_LIBRARY)
#define KMODSCHOOLBUS_EXPORT Q_DECL_EXPORT
#else
#define KMODSCHOOLBUS_EXPORT Q_DECL_IMPORT
#endif

#endif
