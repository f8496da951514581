#ifndef KSHARED_KSHARED_GLOBAL_H
#define KSHARED_KSHARED_GLOBAL_H

#include <QtGlobal>

// The client libraries keep default symbol visibility; the macro marks what
// the library offers to the others and keeps a Windows build possible.
#if defined(KSHARED_LIBRARY)
#define KSHARED_EXPORT Q_DECL_EXPORT
#else
#define KSHARED_EXPORT Q_DECL_IMPORT
#endif

#endif
