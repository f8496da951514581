#include "krequestlog.h"

#include <cjson/cJSON.h>

#include <QList>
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

} // namespace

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
        return QString::fromUtf8(bytes);
    }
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
