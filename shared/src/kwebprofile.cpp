#include "kshared/kwebprofile.h"

#include <QDir>
#include <QFile>
#include <QWebEngineProfile>

namespace KSHARED {

QWebEngineProfile *RestrictWebProfile(QWebEngineProfile *profile)
{
    if (profile == nullptr)
        return nullptr;
    // Setting the cache type again would start a new cache each time.
    if (profile->httpCacheType() != QWebEngineProfile::MemoryHttpCache)
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    if (profile->persistentCookiesPolicy() != QWebEngineProfile::NoPersistentCookies)
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    return profile;
}

void RemoveWebProfileLeftovers(QWebEngineProfile *profile)
{
    if (profile == nullptr || profile->isOffTheRecord())
        return;
    // The engine keeps its disk HTTP cache in "Cache" below the cache path
    // and its cookies in "Cookies" below the storage path.
    const QString cache = profile->cachePath();
    if (!cache.isEmpty())
        QDir(QDir(cache).filePath(QStringLiteral("Cache"))).removeRecursively();
    const QString storage = profile->persistentStoragePath();
    if (storage.isEmpty())
        return;
    for (const char *name : {"Cookies", "Cookies-journal"})
        QFile::remove(QDir(storage).filePath(QLatin1String(name)));
}

} // namespace KSHARED
