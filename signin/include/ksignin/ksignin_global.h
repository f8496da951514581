#ifndef KSIGNIN_KSIGNIN_GLOBAL_H
#define KSIGNIN_KSIGNIN_GLOBAL_H

#include <QtGlobal>

// The client libraries keep default symbol visibility; the macro marks what
// the library offers to the others and keeps a Windows build possible.
#if defined(KSIGNIN_LIBRARY)
#define KSIGNIN_EXPORT Q_DECL_EXPORT
#else
#define KSIGNIN_EXPORT Q_DECL_IMPORT
#endif

#endif
