// The flat face: handles, size rules, buffers that live from frame to frame.
#include "QImageP/QImageP.h"
#include "defog.h"
#include "vkos/vkos_console.h"

#include <x264.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
// libx264's processor detection (exported by the library, not declared in
// its public header).
uint32_t x264_cpu_detect(void);
}

struct alignas(16) QBI_Context {
    uint32_t width = 0; // 0 until buffers for a size exist
    uint32_t height = 0;
    uint8_t *buffers[4] = {nullptr, nullptr, nullptr, nullptr};
    qbi::Planes planes;
    QBI_Frame out{};
    const qbi::Ops *ops = nullptr;
};

namespace {

void FreeBuffers(QBI_Context *h)
{
    for (uint8_t *&b : h->buffers) {
        std::free(b);
        b = nullptr;
    }
    h->width = h->height = 0;
    h->planes = qbi::Planes();
}

// Buffers for a new size: four of 4 * width * height bytes (sized in 64
// bits), M set to 1 and filtered once into the window counts N.
bool Prepare(QBI_Context *h, uint32_t width, uint32_t height)
{
    if (width == h->width && height == h->height)
        return true;
    FreeBuffers(h);
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    if (width > INT32_MAX || height > INT32_MAX || pixels > SIZE_MAX / 16)
        return false;
    const size_t bytes = static_cast<size_t>(pixels) * 4;
    for (uint8_t *&b : h->buffers) {
        b = static_cast<uint8_t *>(std::aligned_alloc(16, bytes));
        if (b == nullptr) {
            FreeBuffers(h);
            return false;
        }
    }
    qbi::CountAllocation(static_cast<uint64_t>(bytes) * 4);

    h->planes = qbi::LayOut(h->buffers, static_cast<int>(width), static_cast<int>(height));
    qbi::ComputeCounts(*h->ops, h->planes);
    const qbi::Planes &p = h->planes;

    h->out.width = width;
    h->out.height = height;
    h->out.y_stride = static_cast<int32_t>(width);
    h->out.u_stride = static_cast<int32_t>(width / 2);
    h->out.v_stride = static_cast<int32_t>(width / 2);
    h->out.y = p.outY;
    h->out.u = p.outU;
    h->out.v = p.outV;
    h->width = width;
    h->height = height;
    return true;
}

} // namespace

extern "C" {

int QBI_InitSDK(void)
{
    return (x264_cpu_detect() & X264_CPU_SSE3) != 0 ? 0 : -1;
}

void QBI_ReleaseSDK(void) {}

QBI_Handle QBI_Create(void)
{
    QBI_Context *h = new (std::nothrow) QBI_Context();
    if (h != nullptr)
        h->ops = &qbi::BestOps();
    return h;
}

void QBI_Release(QBI_Handle handle)
{
    if (handle == nullptr)
        return;
    FreeBuffers(handle);
    delete handle;
}

int QBI_Do(QBI_Handle handle, QBI_Frame **out, const QBI_Frame *in, QBI_Params *params)
{
    if (handle == nullptr || out == nullptr || in == nullptr || params == nullptr)
        return -1;
    if (in->width < 32 || in->height < 32 || in->width % 16 != 0 || in->height % 2 != 0)
        return -1;
    // NaN is no strength between 1 and 2 either.
    if (!(params->strength >= 1.0f && params->strength <= 2.0f))
        params->strength = 1.3f;
    if (!Prepare(handle, in->width, in->height))
        return -1;
    vkos_console_printf(1, "alloc size: %d MB\n", static_cast<int>(qbi::AllocatedBytes() / 1048576));

    *out = &handle->out;
    const qbi::Input input{in->y, in->u, in->v, in->y_stride, in->u_stride};
    qbi::Process(*handle->ops, handle->planes, input, params->strength);
    return 0;
}

} // extern "C"
