// The play stream's conversions of tags and data messages. The input is a
// sequence of records: a kind byte (low two bits: audio, video, data), a
// 16-bit length and that many bytes, so header state carries over.
#include "qmc_player_stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qmc::RtmpPlayerStream stream(nullptr);
    size_t pos = 0;
    while (size - pos >= 3) {
        const int kind = data[pos] & 3;
        size_t len = (size_t(data[pos + 1]) << 8) | data[pos + 2];
        pos += 3;
        if (len > size - pos)
            len = size - pos;
        const uint8_t* p = data + pos;
        const int n = static_cast<int>(len);
        if (kind == 0)
            stream._OnAudioData(p, n, 0);
        else if (kind == 1)
            stream._OnVideoData(p, n, 0);
        else
            stream._OnDataMessage(p, n, 0);
        pos += len;
    }
    return 0;
}
