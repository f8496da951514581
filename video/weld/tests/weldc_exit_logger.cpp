// Logs from a thread while the process exits, and once more from an exit
// handler that runs after every static object made later was destroyed.
// Usage: weldc_exit_logger <log directory>
#include "weld_log.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::atomic<bool> g_logged{false};

void LastWords()
{
    weld::Log().debug("after exit");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    // Registered before the logger is first used, so it runs after anything
    // the logger's first use registers.
    std::atexit(LastWords);
    weld::Log().configure("on", "file", "debug", argv[1], "exit");
    std::thread([] {
        for (int n = 0;; ++n) {
            weld::Log().debug("stream thread record " + std::to_string(n));
            g_logged = true;
        }
    }).detach();
    while (!g_logged)
        std::this_thread::yield();
    return 0;
}
