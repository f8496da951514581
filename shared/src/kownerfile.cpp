/*
 * Creates folders and files that only their owner can use, and tightens the permissions of
 * existing ones. Except for the log folder, which vkos makes, permissions are changed through
 * restrict. An empty path is refused or ignored.
 */
#include "kshared/kownerfile.h"

#include "vkos/vkos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace KSHARED {

namespace {

constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Qt reports the owner's bits a second time as the user's.
constexpr QFileDevice::Permissions kUserBits =
    QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;

void restrict(const QString &path, QFileDevice::Permissions wanted)
{
    // The user bits are masked out before comparing; otherwise a file that already has the wanted
    // owner bits would look different and be changed on each call.
    if ((QFile::permissions(path) & ~kUserBits) != wanted)
        QFile::setPermissions(path, wanted);
}

} // namespace

bool MakeOwnerOnlyFolder(const QString &path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    restrict(path, kOwnerFolder);
    return true;
}

void PrepareOwnerOnlyFile(const QString &path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return;
    const QString folder = QFileInfo(path).absolutePath();
    // An existing folder keeps its permissions; only one created here is restricted.
    if (!QFileInfo::exists(folder))
        MakeOwnerOnlyFolder(folder);
    QFile file(path);
    // NewOnly makes the open fail if the file has appeared since the check, so its content is
    // never truncated.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.close();
    restrict(path, kOwnerFile);
}

void RestrictToOwner(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        restrict(path, kOwnerFile);
}

bool MakeLogFolder(const QString &path)
{
    return !path.isEmpty() && vkos::makeLogFolder(QFile::encodeName(path).toStdString());
}

void RestrictSettingsFiles()
{
    for (const char *name : {"server.ini", "map.ini", "user.ini"}) {
        // The names are relative, so they are looked up in the current directory. Links are
        // skipped because the change would reach the file they point to.
        const QFileInfo file{QString::fromLatin1(name)};
        if (file.isFile() && !file.isSymLink())
            restrict(file.filePath(), kOwnerFile);
    }
}

} // namespace KSHARED
