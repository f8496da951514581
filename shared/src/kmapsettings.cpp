/*
 * Keeps the map service's address and key in map.ini and hands them to the map page. read checks
 * both values and leaves a bad one empty, so a hand-edited file cannot bring in a malformed value.
 * pageScript turns the pair into a script for the page, and redact removes the key from text bound
 * for the log.
 */
#include "kshared/kmapsettings.h"

#include "kshared/kownerfile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUrl>

namespace KSHARED {

namespace {

const char kMapIni[] = "map.ini";
const char kApiBaseKey[] = "apiBase";
const char kKeyKey[] = "key";
const int kKeyLength = 32;
const int kMaxApiBaseLength = 2048;

} // namespace

bool KMapSettings::isValidKey(const QString &key)
{
    if (key.size() != kKeyLength)
        return false;
    for (const QChar ch : key) {
        const bool hex = (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
                         || (ch >= QLatin1Char('a') && ch <= QLatin1Char('f'))
                         || (ch >= QLatin1Char('A') && ch <= QLatin1Char('F'));
        if (!hex)
            return false;
    }
    return true;
}

bool KMapSettings::isValidApiBase(const QString &apiBase)
{
    if (apiBase.isEmpty() || apiBase.size() > kMaxApiBaseLength)
        return false;
    // Strict mode rejects a malformed address; the default mode would try to repair it.
    const QUrl url(apiBase, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.hasQuery() && !url.hasFragment();
}

KMapSettings KMapSettings::read()
{
    QSettings settings(QLatin1String(kMapIni), QSettings::IniFormat);
    KMapSettings s;
    QString base = settings.value(QLatin1String(kApiBaseKey)).toString().trimmed();
    // Runs before the check, so a base ending in "//" loses both slashes and is stored without
    // them.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (isValidApiBase(base))
        s.apiBase = base;
    const QString key = settings.value(QLatin1String(kKeyKey)).toString().trimmed();
    if (isValidKey(key))
        s.key = key;
    return s;
}

// Stores the values unchecked; a bad one comes back empty from read.
void KMapSettings::write(const QString &apiBase, const QString &key)
{
    // The file holds the service key.
    PrepareOwnerOnlyFile(QLatin1String(kMapIni));
    {
        // This scope ends before RestrictToOwner because the QSettings destructor writes the file.
        QSettings settings(QLatin1String(kMapIni), QSettings::IniFormat);
        settings.setValue(QLatin1String(kApiBaseKey), apiBase);
        settings.setValue(QLatin1String(kKeyKey), key);
    }
    RestrictToOwner(QLatin1String(kMapIni));
}

QString KMapSettings::pageScript() const
{
    QJsonObject o;
    o.insert(QLatin1String(kApiBaseKey), apiBase);
    o.insert(QLatin1String(kKeyKey), key);
    // The JSON writer quotes and escapes the values, so they form a valid script literal.
    const QString json = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    return QStringLiteral("window.vkMapSettings = Object.freeze(%1);").arg(json);
}

QString KMapSettings::redact(const QString &text) const
{
    // Replacing an empty string would put the mark between the characters of the text.
    if (key.isEmpty())
        return text;
    QString out = text;
    // Upper and lower case both count as hex digits in isValidKey, so the key is matched in either
    // case.
    out.replace(key, QStringLiteral("<key>"), Qt::CaseInsensitive);
    return out;
}

} // namespace KSHARED
