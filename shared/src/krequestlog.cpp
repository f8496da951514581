#include "krequestlog.h"

#include <cjson/cJSON.h>

#include <QList>
#include <QRegularExpression>
#include <QUrl>

#include <cstring>

namespace KSHARED {
namespace RequestLog {

namespace {

bool isPasswordField(const QByteArray &encodedName)
{
    const QByteArray name = QByteArray::fromPercentEncoding(QByteArray(encodedName).replace('+', ' '));
    return name == "password" || name == "opassword" || name == "npassword" || name == "pwd";
}

// Every text of the tree, objects and arrays included, through the blanker.
void blankStreamCredentialsIn(cJSON *node)
{
    for (; node != nullptr; node = node->next) {
        if (cJSON_IsString(node) && node->valuestring != nullptr) {
            const QString text = QString::fromUtf8(node->valuestring);
            const QString blanked = blankStreamCredentials(text);
            if (blanked != text)
                cJSON_SetValuestring(node, blanked.toUtf8().constData());
        } else if (node->child != nullptr) {
            blankStreamCredentialsIn(node->child);
        }
    }
}

} // namespace

QString blankStreamCredentials(const QString &text)
{
    // "scheme://user:pass@host": everything between "://" and an "@" that
    // comes before the path.
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/?#@\\s\"]+@"));
    // A "token" query item, in any case, up to the next item or fragment.
    static const QRegularExpression token(QStringLiteral("([?&]token=)[^&#\\s\"]*"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(userInfo, QStringLiteral("\\1***@"));
    out.replace(token, QStringLiteral("\\1***"));
    return out;
}

QByteArray blankPasswordFields(const QByteArray &form)
{
    if (form.isEmpty())
        return form;
    QList<QByteArray> fields = form.split('&');
    for (QByteArray &field : fields) {
        const int eq = field.indexOf('=');
        const QByteArray name = eq < 0 ? field : field.left(eq);
        if (isPasswordField(name))
            field = name + '=';
    }
    return fields.join('&');
}

QString urlForLog(const QUrl &url)
{
    if (!url.hasQuery())
        return url.toString();
    QUrl copy(url);
    copy.setQuery(QString::fromLatin1(blankPasswordFields(url.query(QUrl::FullyEncoded).toLatin1())),
                  QUrl::StrictMode);
    return copy.toString();
}

QString replyForLog(const QByteArray &bytes, bool sensitive)
{
    cJSON *root = bytes.isEmpty() ? nullptr
                                  : cJSON_ParseWithLength(bytes.constData(), size_t(bytes.size()));
    if (root == nullptr) {
        if (sensitive)
            return QStringLiteral("<%1 bytes>").arg(bytes.size());
        return blankStreamCredentials(QString::fromUtf8(bytes));
    }
    blankStreamCredentialsIn(root);
    if (sensitive && cJSON_IsObject(root)) {
        // Every member named like "result" (names match without regard to
        // case, as the reader looks them up).
        cJSON *next = nullptr;
        for (cJSON *item = root->child; item != nullptr; item = next) {
            next = item->next;
            if (item->string == nullptr || QByteArray(item->string).toLower() != "result")
                continue;
            cJSON *blank = cJSON_CreateString("");
            const size_t nameSize = std::strlen(item->string) + 1;
            blank->string = static_cast<char *>(cJSON_malloc(nameSize));
            if (blank->string == nullptr) {
                cJSON_Delete(blank);
                cJSON_DetachItemViaPointer(root, item);
                cJSON_Delete(item);
                continue;
            }
            std::memcpy(blank->string, item->string, nameSize);
            cJSON_ReplaceItemViaPointer(root, item, blank);
        }
    }
    char *printed = cJSON_Print(root);
    const QString text = printed != nullptr ? QString::fromUtf8(printed) : QString();
    cJSON_free(printed);
    cJSON_Delete(root);
    return text;
}

} // namespace RequestLog
} // namespace KSHARED
