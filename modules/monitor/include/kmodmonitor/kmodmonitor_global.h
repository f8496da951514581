#ifndef KMODMONITOR_KMODMONITOR_GLOBAL_H
#define KMODMONITOR_KMODMONITOR_GLOBAL_H

#include <QtGlobal>

// The client libraries keep default symbol visibility; the macro marks what
// the module offers to the client shell and the module manager.
#if defined(KMODMONITOR_LIBRARY)
#define KMODMONITOR_EXPORT Q_DECL_EXPORT
#else
#define KMODMONITOR_EXPORT Q_DECL_IMPORT
#endif

#endif
