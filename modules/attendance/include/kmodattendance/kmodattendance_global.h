#ifndef KMODATTENDANCE_KMODATTENDANCE_GLOBAL_H
#define KMODATTENDANCE_KMODATTENDANCE_GLOBAL_H

#include <QtGlobal>

// The client libraries keep default symbol visibility; the macro marks what
// the module offers to the client shell and the module manager.
#if defined(KMODATTENDANCE_LIBRARY)
#define KMODATTENDANCE_EXPORT Q_DECL_EXPORT
#else
#define KMODATTENDANCE_EXPORT Q_DECL_IMPORT
#endif

#endif
