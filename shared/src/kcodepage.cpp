/*
 * Converts strings between the ANSI code page, UTF-8 and wide characters. ANSI and UTF-8 are
 * converted into each other by way of the wide form.
 */
#include "kshared/kcodepage.h"

#include "vkwinshim/winshim.h"

namespace KSHARED {

std::wstring AnsiToWide(const std::string &text)
{
    return vkwin::multiByteToWide(vkwin::CodePage::Ansi, text);
}

std::string WideToAnsi(const std::wstring &text)
{
    return vkwin::wideToMultiByte(vkwin::CodePage::Ansi, text);
}

std::wstring Utf8ToWide(const std::string &text)
{
    return vkwin::multiByteToWide(vkwin::CodePage::Utf8, text);
}

std::string WideToUtf8(const std::wstring &text)
{
    return vkwin::wideToMultiByte(vkwin::CodePage::Utf8, text);
}

std::string AnsiToUtf8(const std::string &text)
{
    return WideToUtf8(AnsiToWide(text));
}

// A character that the ANSI code page lacks cannot survive this direction.
std::string Utf8ToAnsi(const std::string &text)
{
    return WideToAnsi(Utf8ToWide(text));
}

} // namespace KSHARED
