// Runs a blocking operation on a thread, sets the stop flag once the thread
// is about to call it, and measures how long the operation took to end.
#pragma once

#include "qmc_socket_stream.h"

#include <atomic>
#include <functional>
#include <thread>

namespace qmctest {

struct Interrupted {
    int result;
    int64_t msAfterStop;
};

inline Interrupted interruptDuring(qmc::InterruptFlag& flag, const std::function<int()>& op)
{
    std::atomic<bool> started{false};
    std::atomic<int> result{0};
    std::atomic<int64_t> returned{0};
    std::thread worker([&] {
        started = true;
        result = op();
        returned = vkos::monotonicMs();
    });
    while (!started)
        std::this_thread::yield();
    const int64_t t0 = vkos::monotonicMs();
    flag.Set();
    worker.join();
    return {result.load(), returned.load() - t0};
}

} // namespace qmctest
