#ifndef KMODDATA_KMODDATA_GLOBAL_H
#define KMODDATA_KMODDATA_GLOBAL_H

#include <QtGlobal>

// The client libraries keep default symbol visibility; the macro marks what
// the module offers to the client shell and the module manager.
#if defined(KMODDATA_LIBRARY)
#define KMODDATA_EXPORT Q_DECL_EXPORT
#else
#define KMODDATA_EXPORT Q_DECL_IMPORT
#endif

#endif
