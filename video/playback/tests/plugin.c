/* A post-process plug-in for the tests: counts its calls and paints the
 * picture's first luma byte. Built without DoPostProcess it is incomplete. */
#include <stdint.h>

#include "QBSDKP/qbsdkp.h"

static int g_calls;
static int g_inits;

__attribute__((visibility("default"))) int InitPostProcess(int v) { g_inits += v == 0; return 0; }
__attribute__((visibility("default"))) uint64_t CreatePostProcessInstance(void) { return 0x1122334455667788ull; }
#ifndef PARTIAL
__attribute__((visibility("default"))) int DoPostProcess(uint64_t inst, QbspPostProcessFrame* f) {
  if (inst == 0x1122334455667788ull && f && f->y && f->width > 0) {
    f->y[0] = 0xEE;
    ++g_calls;
  }
  return 0;
}
#endif
__attribute__((visibility("default"))) void DestoryPostProcessInstance(uint64_t inst) { (void)inst; }
__attribute__((visibility("default"))) void ReleasePostProcess(void) {}
__attribute__((visibility("default"))) int TestPluginCalls(void) { return g_calls; }
