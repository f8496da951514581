/*
 * Reads two std::chrono clocks as whole milliseconds and pauses the calling thread.
 */
#include "vkos/vkos.h"

#include <chrono>
#include <thread>

namespace vkos {

int64_t monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t wallClockMs()
{
    using namespace std::chrono;
    // The system clock can be set back, so intervals need monotonicMs.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void sleepMs(int ms)
{
    // Zero or less returns at once.
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace vkos
