/* Console output that never holds its caller. A console nobody reads (a pipe
 * of a launcher, a terminal paused with Ctrl-S) blocks a plain write for
 * good; every log and diagnostic that goes to standard output or standard
 * error goes through here instead. Each record is queued, within a bound,
 * for a background thread of its stream that does the writing; a record
 * that does not fit is dropped from the console (never from any log file)
 * and the console says once how many were dropped when it moves again.
 * Records of one stream keep their order. When the stream is a plain file
 * (or /dev/null) nothing can hold the write, and it is made at once.
 * Usable from C. */
#ifndef VKOS_VKOS_CONSOLE_H
#define VKOS_VKOS_CONSOLE_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* stream: 1 standard output, 2 standard error; other values are ignored. */
void vkos_console_write(int stream, const char *text, size_t length);
void vkos_console_printf(int stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
void vkos_console_vprintf(int stream, const char *format, va_list ap);
/* What a normal exit does for every stream, for an exit that skips the
 * atexit handlers: waits until what is queued is written, giving up after
 * 200 ms without a finished write or 2 s in all. 1 when everything went out. */
int vkos_console_flush(int stream);

#ifdef __cplusplus
}

#include <cstdint>

namespace vkos {

// Bytes that may wait for one console stream. A record larger than this is
// never queued.
constexpr size_t kConsoleQueueBytes = 256 * 1024;

// The writer of one descriptor; the process's standard output and error each
// have one, never destroyed. Tests make their own on a pipe.
class ConsoleWriter {
public:
    explicit ConsoleWriter(int fd, size_t queueBytes = kConsoleQueueBytes);
    // Stops the writer thread after the write it may be in; what waits is
    // not written. A writer stuck on its console is left running.
    ~ConsoleWriter();
    ConsoleWriter(const ConsoleWriter &) = delete;
    ConsoleWriter &operator=(const ConsoleWriter &) = delete;

    // Never waits on the descriptor.
    void write(const char *text, size_t length);
    // Waits until everything queued is written, or until no write has
    // finished for stallMs, or at most totalMs in all. True when all went out.
    bool drain(int stallMs, int totalMs);
    // Records dropped so far (for tests).
    uint64_t droppedTotal() const;

    struct State;

private:
    State *m_state;
};

}  // namespace vkos
#endif

#endif
