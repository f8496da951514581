#ifndef KSHARED_KOWNERFILE_H
#define KSHARED_KOWNERFILE_H

// The client's log holds parents' phone numbers and children's health
// records, its settings the server, the map key and the window: its folders
// are kept to their owner (rwx------) and its files too (rw-------),
// whatever the process's file mode mask.

#include "kshared/kshared_global.h"

#include <QString>

namespace KSHARED {

// Creates the folder with its parents when missing and makes the folder
// itself owner-only (the parents are left as they are). False when it
// cannot be created.
KSHARED_EXPORT bool MakeOwnerOnlyFolder(const QString &path);
// Before a settings object writes the file: a missing file is created empty
// and owner-only, in a folder created owner-only when missing, so the
// settings object (which writes through a temporary file that takes over
// the permissions of the file it replaces) never leaves a readable copy.
KSHARED_EXPORT void PrepareOwnerOnlyFile(const QString &path);
// Owner read and write only, when the file exists.
KSHARED_EXPORT void RestrictToOwner(const QString &path);
// A log folder, made and narrowed by the one rule of every log of the
// program (vkos::makeLogFolder): created with its missing parents
// owner-only; one a run before this one left open is narrowed with its
// files, without following links. False when it is not there after.
KSHARED_EXPORT bool MakeLogFolder(const QString &path);
// At start: the settings files of the current directory ("server.ini",
// "map.ini" with the map key, "user.ini" with the remembered password) are
// narrowed to their owner, whoever wrote them.
KSHARED_EXPORT void RestrictSettingsFiles();

} // namespace KSHARED

#endif
