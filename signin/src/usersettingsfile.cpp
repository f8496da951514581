#include "usersettingsfile.h"

#include <QFile>

namespace KSIGNIN {
namespace UserSettingsFile {

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

const char *fileName()
{
    return "user.ini";
}

void prepare()
{
    QFile file(QString::fromLatin1(fileName()));
    if (file.exists())
        return;
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.close();
    file.setPermissions(kOwnerOnly);
}

void restrict()
{
    QFile::setPermissions(QString::fromLatin1(fileName()), kOwnerOnly);
}

} // namespace UserSettingsFile
} // namespace KSIGNIN
