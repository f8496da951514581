#ifndef KSIGNIN_USERSETTINGSFILE_H
#define KSIGNIN_USERSETTINGSFILE_H

// "user.ini" holds the remembered password code, so it is kept readable by
// its owner only. The settings object writes the file anew through a
// temporary file that takes over the permissions of the file it replaces.

namespace KSIGNIN {
namespace UserSettingsFile {

// The file's name as the settings functions open it (current directory).
const char *fileName();
// Before a write: creates a missing file empty and owner-only, so the first
// write never leaves a readable copy.
void prepare();
// After a write: owner read and write only.
void restrict();

} // namespace UserSettingsFile
} // namespace KSIGNIN

#endif
