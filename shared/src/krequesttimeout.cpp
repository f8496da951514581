/*
 * Keeps one transfer time-out for the whole process, atomic so that pool threads can read it
 * during a change.
 */
#include "kshared/krequesttimeout.h"

#include <atomic>

namespace KSHARED {

namespace {
std::atomic<int> g_timeout{kRequestTransferTimeoutMs};
} // namespace

int RequestTransferTimeout()
{
    return g_timeout.load();
}

void SetRequestTransferTimeout(int milliseconds)
{
    g_timeout.store(milliseconds);
}

} // namespace KSHARED
