/*
 * Builds form text such as "a=1&b=2", encoding names and values so that a '&' inside a value
 * cannot split the field.
 */
#include "kshared/kformtext.h"

#include <QUrl>
#include <QUrlQuery>

namespace KSHARED {

QString FormText(const KFormFields &fields)
{
    QByteArray text;
    for (const auto &field : fields) {
        if (!text.isEmpty())
            text += '&';
        text += QUrl::toPercentEncoding(field.first);
        text += '=';
        text += QUrl::toPercentEncoding(field.second);
    }
    return QString::fromLatin1(text);
}

QString FormText(const QUrlQuery &query)
{
    // Decoded first, or "%20" would be encoded again as "%2520".
    return FormText(query.queryItems(QUrl::FullyDecoded));
}

} // namespace KSHARED
