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

QString blankSecretMembersInText(const QString &text);

// Every text of the tree, objects and arrays included, through the blanker.
void blankStreamCredentialsIn(cJSON *node)
{
    for (; node != nullptr; node = node->next) {
        if (cJSON_IsString(node) && node->valuestring != nullptr) {
            const QString text = QString::fromUtf8(node->valuestring);
            QString blanked = blankStreamCredentials(text);
            // A text may hold JSON of its own (a description passed on as a string).
            if (blanked.contains(QLatin1Char('"')))
                blanked = blankSecretMembersInText(blanked);
            if (blanked != text)
                cJSON_SetValuestring(node, blanked.toUtf8().constData());
        } else if (node->child != nullptr) {
            blankStreamCredentialsIn(node->child);
        }
    }
}

// Names of members whose values are secrets: sign-in and stream tokens,
// passwords and storage keys (compared in lower case).
bool isSecretMemberName(const char *name)
{
    if (name == nullptr)
        return false;
    const QByteArray lower = QByteArray(name).toLower();
    return lower.endsWith("token") || lower == "password" || lower == "pwd" || lower == "secret"
           || lower == "key" || lower == "accesskey" || lower == "secretkey";
}

// Puts a string item with the given text in the place of the member, under
// the member's own name. False when memory ran out (the member is then
// dropped, so nothing of it is left to print).
bool replaceMemberWithText(cJSON *parent, cJSON *item, const char *text)
{
    cJSON *blank = cJSON_CreateString(text);
    const size_t nameSize = std::strlen(item->string) + 1;
    char *name = blank != nullptr ? static_cast<char *>(cJSON_malloc(nameSize)) : nullptr;
    if (name == nullptr) {
        cJSON_Delete(blank);
        cJSON_DetachItemViaPointer(parent, item);
        cJSON_Delete(item);
        return false;
    }
    std::memcpy(name, item->string, nameSize);
    blank->string = name;
    cJSON_ReplaceItemViaPointer(parent, item, blank);
    return true;
}

// Every member with a secret's name, at any depth and inside arrays, gets
// "***" for its value, whatever the value's type; null stays null.
void blankSecretMembersIn(cJSON *parent)
{
    cJSON *next = nullptr;
    for (cJSON *item = parent->child; item != nullptr; item = next) {
        next = item->next;
        if (isSecretMemberName(item->string) && !cJSON_IsNull(item))
            replaceMemberWithText(parent, item, "***");
        else if (item->child != nullptr)
            blankSecretMembersIn(item);
    }
}

// The same for text that is not a whole JSON document (a reply cut short):
// a quoted secret name, a colon, then a quoted or bare value.
QString blankSecretMembersInText(const QString &text)
{
    static const QRegularExpression member(
        QStringLiteral("(\"(?:[^\"\\\\]*token|password|pwd|secret|key|accesskey|secretkey)\"\\s*:\\s*)"
                       "(?:\"(?:[^\"\\\\]|\\\\.)*\"?|[^\\s,}\\]\"]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(member, QStringLiteral("\\1\"***\""));
    return out;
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
        return blankSecretMembersInText(blankStreamCredentials(QString::fromUtf8(bytes)));
    }
    blankSecretMembersIn(root);
    blankStreamCredentialsIn(root);
    if (sensitive && cJSON_IsObject(root)) {
        // Every member named like "result" (names match without regard to
        // case, as the reader looks them up).
        cJSON *next = nullptr;
        for (cJSON *item = root->child; item != nullptr; item = next) {
            next = item->next;
            if (item->string == nullptr || QByteArray(item->string).toLower() != "result")
                continue;
            replaceMemberWithText(root, item, "");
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
