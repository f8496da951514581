#include "vkwinshim/winshim.h"

#include <QString>
#include <QTextCodec>

#include "vkos/vkos_console.h"

namespace vkwin {

namespace {

QTextCodec *codecFor(CodePage page)
{
    if (page == CodePage::Utf8)
        return QTextCodec::codecForName("UTF-8");
    // Looked up on every call: the locale codec may be changed at run time.
    return QTextCodec::codecForLocale();
}

} // namespace

std::wstring multiByteToWide(CodePage page, const std::string &text)
{
    const std::string::size_type end = text.find('\0');
    const int length = int(end == std::string::npos ? text.size() : end);
    QTextCodec *codec = codecFor(page);
    if (codec == nullptr)
        return std::wstring();
    return codec->toUnicode(text.data(), length).toStdWString();
}

std::string wideToMultiByte(CodePage page, const std::wstring &text)
{
    const std::wstring::size_type end = text.find(L'\0');
    const std::wstring head = end == std::wstring::npos ? text : text.substr(0, end);
    QTextCodec *codec = codecFor(page);
    if (codec == nullptr)
        return std::string();
    const QByteArray bytes = codec->fromUnicode(QString::fromStdWString(head));
    return std::string(bytes.constData(), size_t(bytes.size()));
}

void outputDebugString(const std::string &text)
{
    // Queued, never waited on: a console nobody reads must not hold the
    // thread that logs (nor the log lock it holds).
    vkos_console_write(2, text.data(), text.size());
}

void flushDebugOutput()
{
    vkos_console_flush(2);
}

bool removeWindowClassDropShadow(std::uintptr_t nativeWindow)
{
    (void)nativeWindow;
    return false;
}

} // namespace vkwin
