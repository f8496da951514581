#ifndef KSHARED_KCODEPAGE_H
#define KSHARED_KCODEPAGE_H

// Conversions between the system's active (ANSI) code page, UTF-8 and wide
// strings, for text that crosses into C interfaces. Each stops at the first
// zero character of its source; a character the target cannot hold becomes
// the code page's default character.

#include "kshared/kshared_global.h"

#include <string>

namespace KSHARED {

KSHARED_EXPORT std::wstring AnsiToWide(const std::string &text);
KSHARED_EXPORT std::string WideToAnsi(const std::wstring &text);
KSHARED_EXPORT std::wstring Utf8ToWide(const std::string &text);
KSHARED_EXPORT std::string WideToUtf8(const std::wstring &text);
KSHARED_EXPORT std::string AnsiToUtf8(const std::string &text);
KSHARED_EXPORT std::string Utf8ToAnsi(const std::string &text);

} // namespace KSHARED

#endif
