#ifndef KMODHEALTH_KMODHEALTH_GLOBAL_H
#define KMODHEALTH_KMODHEALTH_GLOBAL_H

#include <QtGlobal>

// The client libraries keep default symbol visibility; the macro marks what
// the module offers to the client shell and the module manager.
#if defined(KMODHEALTH_LIBRARY)
#define KMODHEALTH_EXPORT Q_DECL_EXPORT
#else
#define KMODHEALTH_EXPORT Q_DECL_IMPORT
#endif

#endif
