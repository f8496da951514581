#ifndef KSHARED_KMAPSETTINGS_H
#define KSHARED_KMAPSETTINGS_H

// Where the embedded map pages find the web map API and which service key
// they use. Both are deployment settings in "map.ini" beside "server.ini"
// (the program folder, i.e. the current directory):
//
//   [General]
//   apiBase=https://maps.example.com/api
//   key=0123456789abcdef0123456789abcdef
//
// The pages carry neither; the client hands both to a page as it loads. The
// key is a secret of the deployment: it never goes into a log, so every text
// that may hold it (a page's console message, an address) goes through
// redact() first.

#include "kshared/kshared_global.h"

#include <QString>

namespace KSHARED {

struct KSHARED_EXPORT KMapSettings
{
    QString apiBase; // http(s) address without a trailing "/"
    QString key;     // 32 hexadecimal digits

    // Reads "map.ini"; a value of the wrong form reads as empty.
    static KMapSettings read();
    static void write(const QString &apiBase, const QString &key);

    bool hasKey() const { return !key.isEmpty(); }
    // Both settings are there: a map page can load.
    bool isUsable() const { return hasKey() && !apiBase.isEmpty(); }

    // Script for a page's document creation: sets window.vkMapSettings to
    // {"apiBase": ..., "key": ...}, both written by the JSON writer so no
    // setting can leave its string.
    QString pageScript() const;

    // The text with every occurrence of the key (any letter case) replaced.
    QString redact(const QString &text) const;

    static bool isValidKey(const QString &key);
    static bool isValidApiBase(const QString &apiBase);
};

} // namespace KSHARED

#endif
