// The console writer on a pipe nobody reads: callers never wait, what does
// not fit is dropped and counted, and the console says so once it moves.
#include "vkos/vkos_console.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A fault here is a write that never returns; a generous bound tells it from
// a busy machine's preemption.
constexpr auto kCallBound = std::chrono::seconds(2);

struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            r = fds[0];
            w = fds[1];
        }
    }
    ~Pipe() {
        if (r >= 0) close(r);
        if (w >= 0) close(w);
    }
};

// Reads a pipe to its end on a thread of its own: the console moving again.
class Reader {
public:
    explicit Reader(int fd)
        : m_thread([this, fd] {
              char chunk[65536];
              for (;;) {
                  const ssize_t n = read(fd, chunk, sizeof chunk);
                  if (n > 0)
                      m_out.append(chunk, static_cast<size_t>(n));
                  else if (n == 0 || errno != EINTR)
                      break;
              }
          }) {}
    // Once every write end is closed.
    std::string join() {
        m_thread.join();
        return m_out;
    }

private:
    std::string m_out;
    std::thread m_thread;
};

std::string Record(int i) {
    char text[64];
    snprintf(text, sizeof text, "record %05d ", i);
    return std::string(text) + std::string(200, 'x') + "\n";
}

TEST(ConsoleWriter, StuckPipeDropsPastItsBoundAndSaysSoWhenItMovesAgain) {
    Pipe p;
    ASSERT_GE(p.r, 0);
    constexpr int kRecords = 3000;  // about 640 KB: ten pipes and the queue
    std::vector<std::string> records;
    for (int i = 0; i < kRecords; ++i) records.push_back(Record(i));
    auto w = std::make_unique<vkos::ConsoleWriter>(p.w, 64 * 1024);
    Clock::duration longest{};
    for (const std::string &r : records) {
        const Clock::time_point t0 = Clock::now();
        w->write(r.data(), r.size());
        longest = std::max(longest, Clock::now() - t0);
    }
    EXPECT_LT(longest, kCallBound);
    const uint64_t dropped = w->droppedTotal();
    EXPECT_GT(dropped, 0u);
    EXPECT_LT(dropped, static_cast<uint64_t>(kRecords));

    // The console moves again: everything queued goes out, then the notice,
    // then what comes after.
    Reader reader(p.r);
    EXPECT_TRUE(w->drain(30000, 60000));
    const std::string after = "after the pause\n";
    w->write(after.data(), after.size());
    EXPECT_TRUE(w->drain(30000, 60000));
    EXPECT_EQ(w->droppedTotal(), dropped);
    // Its copy of the descriptor goes with it; then the reader sees the end.
    w.reset();
    close(p.w);
    p.w = -1;
    const std::string out = reader.join();

    // Records in order; where some are missing, a notice with their number
    // stands in their place.
    std::vector<std::string> lines;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "a record was cut";
        lines.push_back(out.substr(at, end + 1 - at));
        at = end + 1;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), after);
    lines.pop_back();
    int next = 0;
    uint64_t told = 0;
    uint64_t pending = 0;  // told but not yet passed over
    for (const std::string &line : lines) {
        unsigned long long n = 0;
        if (sscanf(line.c_str(), "%llu console records dropped\n", &n) == 1 &&
            line == std::to_string(n) + " console records dropped\n") {
            EXPECT_EQ(pending, 0u) << "two notices in a row";
            pending = n;
            told += n;
            continue;
        }
        ASSERT_LT(next + static_cast<int>(pending), kRecords);
        EXPECT_EQ(line, records[next + pending]) << "record " << next << " after a gap of " << pending;
        next += static_cast<int>(pending) + 1;
        pending = 0;
    }
    EXPECT_EQ(next + pending, static_cast<uint64_t>(kRecords)) << "the last gap is told too";
    EXPECT_EQ(told, dropped);
}

// A stream taken into a file for a while (as a test captures standard
// output) gets what is written meanwhile at once, and none of what waited
// for the console before.
TEST(ConsoleWriter, StreamRedirectedToAFileGetsOnlyItsOwnRecords) {
    Pipe p;
    ASSERT_GE(p.r, 0);
    const int console = dup(p.w);
    ASSERT_GE(console, 0);
    auto w = std::make_unique<vkos::ConsoleWriter>(console, 64 * 1024);
    const std::string filler(1000, 'c');
    for (int i = 0; i < 200; ++i) w->write(filler.data(), filler.size());  // stuck: nobody reads

    char path[] = "/tmp/vkos_console_XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    unlink(path);
    const int saved = dup(console);
    ASSERT_EQ(dup2(file, console), console);
    w->write("one\n", 4);
    w->write("two\n", 4);
    char buf[16] = {0};
    EXPECT_EQ(pread(file, buf, sizeof buf, 0), 8);
    EXPECT_STREQ(buf, "one\ntwo\n");
    dup2(saved, console);
    close(saved);
    close(file);

    // The console moves: its own records reach it, none went to the file.
    Reader reader(p.r);
    EXPECT_TRUE(w->drain(30000, 60000));
    const uint64_t dropped = w->droppedTotal();
    w.reset();
    close(console);
    close(p.w);
    p.w = -1;
    const std::string out = reader.join();
    // Only the filler and the notices: nothing of the file's records.
    std::string filled;
    uint64_t told = 0;
    for (size_t at = 0; at < out.size();) {
        unsigned long long n = 0;
        int used = 0;
        if (out[at] != 'c' && sscanf(out.c_str() + at, "%llu console records dropped\n%n", &n, &used) == 1 &&
            used > 0) {
            told += n;
            at += static_cast<size_t>(used);
            continue;
        }
        filled += out[at++];
    }
    EXPECT_EQ(filled, std::string((200 - dropped) * filler.size(), 'c'));
    EXPECT_EQ(told, dropped);
}

TEST(ConsoleWriter, ReaderThatWentAwayEndsNothing) {
    Pipe p;
    ASSERT_GE(p.r, 0);
    close(p.r);
    p.r = -1;
    vkos::ConsoleWriter w(p.w);
    w.write("lost\n", 5);
    // Without its signals blocked the writer's EPIPE would end the process.
    EXPECT_TRUE(w.drain(30000, 60000));
    w.write("lost too\n", 9);
    EXPECT_TRUE(w.drain(30000, 60000));
}

}  // namespace
