// Timer constants of the library, lowered by tests so time-outs can be
// exercised without long waits. Read at the moment they are used.
#pragma once

#include <atomic>
#include <cstddef>

namespace qbmp_sdk {

struct QbmpTuning {
    std::atomic<int> handshake_timeout_ms{20000}; // no handshake answer: close
    std::atomic<int> io_timeout_ms{20000};        // worker made no receive/send call
    std::atomic<int> ping_period_ms{0};           // 0: 6 to 11 s from the object address
    std::atomic<int> connect_timeout_ms{10000};   // TCP connect
    std::atomic<int> poll_ms{100};                // longest wait of an idle worker pass
    std::atomic<int> resume_after_block_ms{15};   // sending paused after a would-block
    std::atomic<int> status_log_ms{10000};
    // Notifications held until QBMP_RegisteCallback: how long a finished
    // worker waits for the registration, and how many bytes it holds before
    // it stops reading the socket (TCP flow control takes over).
    std::atomic<int> hold_wait_ms{20000};
    std::atomic<size_t> hold_max_bytes{16u << 20};
};

QbmpTuning& qbmpTuning();

} // namespace qbmp_sdk
