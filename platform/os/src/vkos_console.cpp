#include "vkos/vkos_console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace vkos {

namespace {

using Clock = std::chrono::steady_clock;

// A console that moves again after a pause gets this before what follows.
std::string DropNotice(uint64_t count) {
    char text[64];
    snprintf(text, sizeof text, "%llu console records dropped\n",
             static_cast<unsigned long long>(count));
    return text;
}

// Only the writer thread and plain files come here, so waiting is allowed.
void WriteAll(int fd, const char *data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Someone else made the shared description non-blocking.
            struct pollfd p = {fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
            continue;
        }
        return;  // closed, gone, full disk: the console copy is lost
    }
}

// A plain file or /dev/null never holds a write for long; a pipe, socket or
// terminal may, for good.
bool NeverHolds(int fd, struct stat *st) {
    if (fstat(fd, st) != 0) return true;  // nothing to wait on: the write fails at once
    if (S_ISREG(st->st_mode)) return true;
    return S_ISCHR(st->st_mode) && !isatty(fd);
}

// The console a record was meant for: a private copy of the descriptor as it
// was when the record came, so a stream redirected meanwhile (a test taking
// standard output into a file) gets none of the records of the one before.
// Counted by hand under the writer's lock, and no standard container of
// plain types here: their instances would leave the libraries that embed
// this as exports.
struct Target {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    size_t refs = 0;
    Target *next = nullptr;  // in the list of copies to close
};

struct Record {
    Target *target = nullptr;
    std::string text;
};

}  // namespace

struct ConsoleWriter::State {
    int fd = -1;
    size_t limit = 0;
    std::mutex lock;
    std::condition_variable wake;      // records for the writer, or stop
    std::condition_variable progress;  // a write finished, or the writer ended
    Target *target = nullptr;          // the console records go to now
    std::deque<Record> queue;
    Target *toClose = nullptr;  // copies no record needs any more
    size_t queuedBytes = 0;    // waiting, plus the one being written
    bool writing = false;
    bool stop = false;
    bool started = false;
    bool cannotStart = false;
    bool ended = false;
    std::thread thread;
    uint64_t droppedSinceNotice = 0;
    uint64_t droppedTotal = 0;
    Clock::time_point lastProgress = Clock::now();

    void dropOne() {
        ++droppedSinceNotice;
        ++droppedTotal;
    }
    Target *hold(Target *t) {
        ++t->refs;
        return t;
    }
    // Closing a terminal may wait for its output: only the writer thread (or
    // a writer being destroyed) closes, never a caller.
    void release(Target *t) {
        if (--t->refs > 0) return;
        t->next = toClose;
        toClose = t;
    }
    void push(std::string text) {
        queuedBytes += text.size();
        queue.push_back(Record{hold(target), std::move(text)});
    }
    void pushNotice() {
        push(DropNotice(droppedSinceNotice));
        droppedSinceNotice = 0;
    }
};

namespace {

void CloseAll(Target *list) {
    while (list) {
        Target *next = list->next;
        ::close(list->fd);
        delete list;
        list = next;
    }
}

void RunWriter(ConsoleWriter::State *s) {
    pthread_setname_np(pthread_self(), "vk console");
    std::unique_lock<std::mutex> g(s->lock);
    for (;;) {
        s->wake.wait(g, [&] { return s->stop || !s->queue.empty() || s->toClose; });
        if (s->stop) break;
        if (Target *closing = s->toClose) {
            s->toClose = nullptr;
            g.unlock();
            CloseAll(closing);
            g.lock();
            continue;
        }
        Record record = std::move(s->queue.front());
        s->queue.pop_front();
        s->writing = true;
        g.unlock();
        WriteAll(record.target->fd, record.text.data(), record.text.size());
        g.lock();
        s->writing = false;
        s->queuedBytes -= record.text.size();
        s->release(record.target);
        s->lastProgress = Clock::now();
        if (s->queue.empty() && s->droppedSinceNotice > 0) s->pushNotice();
        s->progress.notify_all();
    }
    s->ended = true;
    s->progress.notify_all();
}

}  // namespace

ConsoleWriter::ConsoleWriter(int fd, size_t queueBytes) : m_state(new State()) {
    m_state->fd = fd;
    m_state->limit = queueBytes;
}

ConsoleWriter::~ConsoleWriter() {
    State *s = m_state;
    std::unique_lock<std::mutex> g(s->lock);
    s->stop = true;
    for (Record &r : s->queue) s->release(r.target);
    s->queue.clear();
    if (s->target) s->release(s->target);
    s->target = nullptr;
    s->wake.notify_all();
    // A writer stuck on its console keeps its state for good.
    if (s->started && !s->progress.wait_for(g, std::chrono::seconds(2), [&] { return s->ended; })) {
        s->thread.detach();
        return;
    }
    g.unlock();
    if (s->thread.joinable()) s->thread.join();
    CloseAll(s->toClose);
    delete s;
}

void ConsoleWriter::write(const char *text, size_t length) {
    if (!text || length == 0) return;
    State &s = *m_state;
    std::lock_guard<std::mutex> g(s.lock);
    struct stat st;
    if (NeverHolds(s.fd, &st)) {
        WriteAll(s.fd, text, length);
        return;
    }
    if (length > s.limit || s.queuedBytes + length > s.limit || s.cannotStart) {
        s.dropOne();
        return;
    }
    if (!s.target || s.target->dev != st.st_dev || s.target->ino != st.st_ino) {
        const int fd = fcntl(s.fd, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) {
            s.dropOne();
            return;
        }
        if (s.target) s.release(s.target);
        s.target = new Target();
        s.target->fd = fd;
        s.target->dev = st.st_dev;
        s.target->ino = st.st_ino;
        s.hold(s.target);
    }
    if (!s.started) {
        // The writer takes no signal meant for the program, and a reader
        // that went away gives it EPIPE instead of ending the process.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        try {
            // A lambda, so no std::thread instance of ours is exported from
            // the libraries that embed this.
            s.thread = std::thread([state = m_state] { RunWriter(state); });
            s.started = true;
        } catch (...) {
            s.cannotStart = true;
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (s.cannotStart) {
            s.dropOne();
            return;
        }
    }
    if (s.queue.empty() && !s.writing) s.lastProgress = Clock::now();
    if (s.droppedSinceNotice > 0) s.pushNotice();
    s.push(std::string(text, length));
    s.wake.notify_one();
}

bool ConsoleWriter::drain(int stallMs, int totalMs) {
    State &s = *m_state;
    std::unique_lock<std::mutex> g(s.lock);
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(totalMs);
    for (;;) {
        if (s.queue.empty() && !s.writing) return true;
        Clock::time_point until = s.lastProgress + std::chrono::milliseconds(stallMs);
        if (until > end) until = end;
        if (Clock::now() >= until) return false;
        s.progress.wait_until(g, until);
    }
}

uint64_t ConsoleWriter::droppedTotal() const {
    std::lock_guard<std::mutex> g(m_state->lock);
    return m_state->droppedTotal;
}

namespace {

ConsoleWriter *g_streams[3] = {nullptr, nullptr, nullptr};

// What is still queued at exit goes out if the console moves; a console that
// stays stuck holds the exit only briefly.
constexpr int kExitStallMs = 200;
constexpr int kExitTotalMs = 2000;

void DrainAtExit() {
    for (ConsoleWriter *w : g_streams)
        if (w) w->drain(kExitStallMs, kExitTotalMs);
}

ConsoleWriter *StreamWriter(int stream) {
    static std::once_flag once;
    std::call_once(once, [] {
        // Never destroyed: threads may still log while the process ends.
        g_streams[1] = new ConsoleWriter(STDOUT_FILENO);
        g_streams[2] = new ConsoleWriter(STDERR_FILENO);
        atexit(DrainAtExit);
    });
    return stream == 1 || stream == 2 ? g_streams[stream] : nullptr;
}

}  // namespace

}  // namespace vkos

extern "C" void vkos_console_write(int stream, const char *text, size_t length) {
    if (vkos::ConsoleWriter *w = vkos::StreamWriter(stream)) w->write(text, length);
}

extern "C" int vkos_console_flush(int stream) {
    vkos::ConsoleWriter *w = vkos::StreamWriter(stream);
    return w && w->drain(vkos::kExitStallMs, vkos::kExitTotalMs) ? 1 : 0;
}

extern "C" void vkos_console_vprintf(int stream, const char *format, va_list ap) {
    if (!format) return;
    char small[1024];
    va_list again;
    va_copy(again, ap);
    const int n = vsnprintf(small, sizeof small, format, ap);
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        vkos_console_write(stream, small, static_cast<size_t>(n));
    } else if (n > 0) {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        vsnprintf(&big[0], big.size(), format, again);
        vkos_console_write(stream, big.data(), static_cast<size_t>(n));
    }
    va_end(again);
}

extern "C" void vkos_console_printf(int stream, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vkos_console_vprintf(stream, format, ap);
    va_end(ap);
}
