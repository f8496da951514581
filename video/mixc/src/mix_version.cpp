// The build identifier and build time, kept in one small unit so only it is
// rebuilt when they change.
#include "mix_log.h"
#include "qmixc_build_id.h"

#include <string>

namespace mix {

const char* buildId()
{
    return QMIXC_BUILD_ID;
}

const char* buildText()
{
    static const std::string text = std::string(QMIXC_BUILD_ID) + " build at " + __DATE__ + " " + __TIME__;
    return text.c_str();
}

} // namespace mix
