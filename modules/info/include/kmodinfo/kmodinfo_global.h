#ifndef KMODINFO_KMODINFO_GLOBAL_H
#define KMODINFO_KMODINFO_GLOBAL_H

#include <QtGlobal>

// The client libraries keep default symbol visibility; the macro marks what
// the module offers to the client shell and the module manager.
#if defined(KMODINFO_LIBRARY)
#define KMODINFO_EXPORT Q_DECL_EXPORT
#else
#define KMODINFO_EXPORT Q_DECL_IMPORT
#endif

#endif
