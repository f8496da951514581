#include "qmc/qmc.h"

#include "qmc_log.h"

namespace {
const char kVersion[] = "v1.0.1.32  Build at 18:41:32 Nov 12 2020";
}

const char* QMC_GetVersion(void)
{
    return kVersion;
}

void QMC_EnableLog(int level, const char* dir, int sizeLimit)
{
    qmc::SetLogConfig(level, dir, sizeLimit);
    QMC_LOG(qmc::QMC_LOG_DEBUG, "QMC_EnableLog(%d,\"%s\", %d)", level, dir ? dir : "", sizeLimit);
    QMC_LOG(qmc::QMC_LOG_INFO, "libqmc ver: %s", kVersion);
}
