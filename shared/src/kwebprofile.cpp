#include "kshared/kwebprofile.h"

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

} // namespace KSHARED
