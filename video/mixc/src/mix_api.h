// Library state behind the exports: the registry of connections and the
// check thread that deletes closed ones. Test seams only; the exports are in
// qmixc/qmixc.h.
#pragma once

#include "qmixc/qmixc.h"

#include <cstddef>

namespace mix {

size_t registrySizeForTest();
bool registryHoldsForTest(QMIXC_HANDLE h);

} // namespace mix
