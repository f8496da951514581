#ifndef KSHARED_KWEBPROFILE_H
#define KSHARED_KWEBPROFILE_H

// The client's web pages load addresses that carry the sign-in token (the
// web-page tabs) and the map service key (the map pages), and the web engine
// would keep both in its disk cache after the client ends. Every profile the
// pages use goes through here first.

#include "kshared/kshared_global.h"

class QWebEngineProfile;

namespace KSHARED {

// Gives the profile an HTTP cache in memory only and cookies that end with
// the process; returns it. Safe to call again on the same profile.
KSHARED_EXPORT QWebEngineProfile *RestrictWebProfile(QWebEngineProfile *profile);

// At start, before any page loads: removes the disk HTTP cache and the
// cookie files that runs before this one (or before the profile was
// restricted) left in the profile's folders. Nothing for a profile that
// keeps nothing on disk.
KSHARED_EXPORT void RemoveWebProfileLeftovers(QWebEngineProfile *profile);

} // namespace KSHARED

#endif
