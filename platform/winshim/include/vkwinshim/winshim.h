// Small stand-ins for the Windows calls that the client libraries use.
#ifndef VKWINSHIM_WINSHIM_H
#define VKWINSHIM_WINSHIM_H

#include <cstdint>
#include <string>

namespace vkwin {

// The two code pages the client converts between.
enum class CodePage {
    Ansi, // the system's active code page: on Linux the locale's codec
    Utf8
};

// Narrow text in a code page to wide text. Like MultiByteToWideChar over the
// whole source with its terminating zero: the result stops at the first zero
// character of the source. Bytes that do not decode become U+FFFD.
std::wstring multiByteToWide(CodePage page, const std::string &text);

// Wide text to narrow text in a code page, stopping at the first zero
// character. Characters the code page cannot represent become the code
// page's default character.
std::string wideToMultiByte(CodePage page, const std::wstring &text);

// Debugger output: on Linux the text goes to stderr as it stands, through
// the console writer that never waits on the console.
void outputDebugString(const std::string &text);
// For an exit that skips the atexit handlers: lets what is queued reach the
// console, waiting a short while at most when the console does not move.
void flushDebugOutput();

// Clears the drop shadow of the native window class behind a frameless
// dialog. Linux window managers draw no class shadow, so this does nothing
// and returns false.
bool removeWindowClassDropShadow(std::uintptr_t nativeWindow);

} // namespace vkwin

#endif
