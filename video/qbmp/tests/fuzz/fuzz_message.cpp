// Fuzzes the receive side: framing over a bounded buffer and the decoding
// of every message class, as the endpoint does with bytes from a server.
#include "qbmp_protocol.h"

#include <cstddef>
#include <cstdint>

using namespace qbmp_sdk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t pos = 0;
    QbmpMsgView v;
    while (pos < size) {
        const int r = qbmpNextMessage(data + pos, size - pos, 4096, &v);
        if (r <= 0)
            break;
        if (auto m = qbmpMessageFor(v.type)) {
            if (m->decode(v.payload, v.payload_len) == 0 && v.type == QBMP_MSG_FRAME) {
                auto* f = static_cast<QbmpFrameData*>(m.get());
                const QbmpStreamMeta meta = metaFromEncodeInfo(f->enc);
                (void)metaDiffers(meta, QbmpStreamMeta{});
            }
            QbmpSendMsg out;
            m->encode(&out);
        }
        pos += v.total;
    }
    return 0;
}
