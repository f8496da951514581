/*
 * Keeps the user settings file private to its owner by passing one shared file name to the
 * owner-file helpers.
 */
#include "usersettingsfile.h"

#include "kshared/kownerfile.h"

#include <QString>

namespace KSIGNIN {
namespace UserSettingsFile {

const char *fileName()
{
    return "user.ini";
}

void prepare()
{
    KSHARED::PrepareOwnerOnlyFile(QString::fromLatin1(fileName()));
}

void restrict()
{
    KSHARED::RestrictToOwner(QString::fromLatin1(fileName()));
}

} // namespace UserSettingsFile
} // namespace KSIGNIN
