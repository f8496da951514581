#ifndef KSHARED_KREQUESTTIMEOUT_H
#define KSHARED_KREQUESTTIMEOUT_H

#include "kshared/kshared_global.h"

namespace KSHARED {

// How long a request job waits without any data moving before it gives up
// and ends as a network failure. Without it a server that accepts the
// connection and never answers would hold a pool thread for good.
constexpr int kRequestTransferTimeoutMs = 60000;

// The time-out new jobs take (read when a job is constructed). Tests lower it.
KSHARED_EXPORT int RequestTransferTimeout();
KSHARED_EXPORT void SetRequestTransferTimeout(int milliseconds);

} // namespace KSHARED

#endif
