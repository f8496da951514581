/*
 * Switches the module manager's classes between export, when KMODMGR_LIBRARY is defined, and
 * import.
 */
#ifndef KMODMGR_KMODMGR_GLOBAL_H
#define KMODMGR_KMODMGR_GLOBAL_H

#include <QtGlobal>

#if defined(KMODMGR_LIBRARY)
#define KMODMGR_EXPORT Q_DECL_EXPORT
#else
#define KMODMGR_EXPORT Q_DECL_IMPORT
#endif

#endif
