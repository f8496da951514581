#ifndef KMODBASE_KMODBASE_GLOBAL_H
#define KMODBASE_KMODBASE_GLOBAL_H

#include <QtGlobal>

// The client libraries keep default symbol visibility; the macro marks what
// the module framework offers to the feature modules and the main window.
#if defined(KMODBASE_LIBRARY)
#define KMODBASE_EXPORT Q_DECL_EXPORT
#else
#define KMODBASE_EXPORT Q_DECL_IMPORT
#endif

#endif
