#include "krequestlog.h"

#include "vkos/vkos_logtext.h"

#include <cjson/cJSON.h>

#include <QList>
#include <QRegularExpression>
#include <QUrl>

#include <cstring>
#include <string>

namespace KSHARED {
namespace RequestLog {

namespace {

// How deep a reply is unpacked: arrays, objects and JSON held in texts count
// alike. Past it the rest is hidden whole, so a reply built to nest deeply
// costs no more stack than a plain one (request threads may be small).
constexpr int kMaxDepth = 32;

bool isSecretName(const QString &name)
{
    return vkos::isSecretName(name.toStdString());
}

QString blankSecretMembersInText(const QString &text);
void blankSecretsIn(cJSON *parent, int depth);

// A text of the reply at the given depth: JSON of its own is masked as JSON
// one level deeper; anything else gets its addresses and items masked, and
// members of JSON cut short.
QString maskText(const QString &text, int depth)
{
    const QString trimmed = text.trimmed();
    const bool looksLikeJson = trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('['));
    if (looksLikeJson) {
        if (depth + 1 >= kMaxDepth)
            return QStringLiteral("***");
        const QByteArray utf8 = trimmed.toUtf8();
        if (cJSON *inner = cJSON_ParseWithLength(utf8.constData(), size_t(utf8.size()))) {
            blankSecretsIn(inner, depth + 1);
            char *printed = cJSON_PrintUnformatted(inner);
            cJSON_Delete(inner);
            if (printed == nullptr)
                return QStringLiteral("***");
            const QString out = QString::fromUtf8(printed);
            cJSON_free(printed);
            return out;
        }
    }
    QString out = blankStreamCredentials(text);
    if (out.contains(QLatin1Char('"')))
        out = blankSecretMembersInText(out);
    return out;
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

// Puts a string item with the given text in the place of an array element.
void replaceElementWithText(cJSON *parent, cJSON *item, const char *text)
{
    if (cJSON *blank = cJSON_CreateString(text)) {
        cJSON_ReplaceItemViaPointer(parent, item, blank);
    } else {
        cJSON_DetachItemViaPointer(parent, item);
        cJSON_Delete(item);
    }
}

// Every member with a secret's name, inside arrays and objects, gets "***"
// for its value, whatever the value's type (null stays null); every other
// text goes through maskText. The children of parent are at depth + 1; an
// array or object there that would lead deeper than kMaxDepth is hidden
// whole.
void blankSecretsIn(cJSON *parent, int depth)
{
    cJSON *next = nullptr;
    for (cJSON *item = parent->child; item != nullptr; item = next) {
        next = item->next;
        const bool isText = cJSON_IsString(item) && item->valuestring != nullptr;
        if (item->string != nullptr && !cJSON_IsNull(item) && isSecretName(QString::fromUtf8(item->string))) {
            replaceMemberWithText(parent, item, "***");
        } else if (isText) {
            const QString text = QString::fromUtf8(item->valuestring);
            const QString masked = maskText(text, depth + 1);
            if (masked != text)
                cJSON_SetValuestring(item, masked.toUtf8().constData());
        } else if (item->child != nullptr) {
            if (depth + 1 >= kMaxDepth) {
                if (item->string != nullptr)
                    replaceMemberWithText(parent, item, "***");
                else
                    replaceElementWithText(parent, item, "***");
            } else {
                blankSecretsIn(item, depth + 1);
            }
        }
    }
}

// The same for text that is not a whole JSON document (a reply cut short):
// a quoted name, a colon, then a quoted or bare value.
QString blankSecretMembersInText(const QString &text)
{
    static const QRegularExpression member(
        QStringLiteral("(\"([^\"\\\\]{1,128})\"\\s*:\\s*)(\"((?:[^\"\\\\]|\\\\.)*)\"?|[^\\s,}\\]\"]+)"));
    QString out;
    int last = 0;
    QRegularExpressionMatchIterator it = member.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!isSecretName(m.captured(2)))
            continue;
        out += text.midRef(last, m.capturedEnd(1) - last);
        out += QLatin1String("\"***\"");
        last = m.capturedEnd(3);
    }
    out += text.midRef(last);
    return out;
}

// The value of a form or query field with a secret name left empty; the
// name is compared decoded. Fields end at "&" and, in a query, at ";" too.
QByteArray blankFields(const QByteArray &text, bool semicolons)
{
    QByteArray out;
    out.reserve(text.size());
    int start = 0;
    while (start <= text.size()) {
        int end = start;
        while (end < text.size() && text[end] != '&' && !(semicolons && text[end] == ';'))
            ++end;
        const QByteArray field = text.mid(start, end - start);
        const int eq = field.indexOf('=');
        const QByteArray name = eq < 0 ? field : field.left(eq);
        const QByteArray decoded = QByteArray::fromPercentEncoding(QByteArray(name).replace('+', ' '));
        out += vkos::isSecretName(decoded.toStdString()) ? name + '=' : field;
        if (end < text.size())
            out += text[end];
        start = end + 1;
    }
    return out;
}

} // namespace

QString blankStreamCredentials(const QString &text)
{
    // An address runs from its scheme to the first blank, quote or angle.
    static const QRegularExpression address(
        QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s\"'<>\\\\]*"));
    // A name=value item outside an address (a path with its query, a form).
    static const QRegularExpression item(
        QStringLiteral("(^|[?&;])([^=&;?#/\\s\"'<>\\\\]{1,128})=([^&;#\\s\"'<>\\\\]+)"));
    QString out;
    int last = 0;
    QRegularExpressionMatchIterator it = address.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.midRef(last, m.capturedStart() - last);
        out += QString::fromStdString(vkos::maskAddress(m.captured().toStdString()));
        last = m.capturedEnd();
    }
    out += text.midRef(last);

    QString result;
    last = 0;
    it = item.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!isSecretName(m.captured(2)))
            continue;
        result += out.midRef(last, m.capturedStart(3) - last);
        result += QLatin1String("***");
        last = m.capturedEnd(3);
    }
    result += out.midRef(last);
    return result;
}

QByteArray blankPasswordFields(const QByteArray &form)
{
    if (form.isEmpty())
        return form;
    return blankFields(form, false);
}

QString urlForLog(const QUrl &url)
{
    QUrl copy(url);
    if (!copy.userInfo().isEmpty())
        copy.setUserInfo(QStringLiteral("***"));
    if (copy.hasQuery()) {
        const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
        copy.setQuery(QString::fromLatin1(blankFields(query, true)), QUrl::StrictMode);
    }
    if (copy.hasFragment()) {
        const QByteArray fragment = url.fragment(QUrl::FullyEncoded).toLatin1();
        copy.setFragment(QString::fromLatin1(blankFields(fragment, true)), QUrl::StrictMode);
    }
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
    if (cJSON_IsString(root) && root->valuestring != nullptr) {
        const QString text = QString::fromUtf8(root->valuestring);
        const QString masked = maskText(text, 1);
        if (masked != text)
            cJSON_SetValuestring(root, masked.toUtf8().constData());
    } else {
        blankSecretsIn(root, 1);
    }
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
