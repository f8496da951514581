// The play stream: waits for RTMP messages with a data time-out and turns
// every audio, video and data message into a call of the data callback
// (video as Annex-B with four-byte start codes, parameter sets in front of
// key frames; "onMetaData" as a QMC_Metadata_t).
#pragma once

#include "qmc_stream_base.h"

#include <string>
#include <vector>

namespace qmc {

// No readable data for this long ends the session with "data timeout".
constexpr int kPlayDataTimeoutMs = 30000;
constexpr int kPlayWaitMs = 200;
constexpr int kHevcHeaderMax = 2048;
constexpr int kAvcBufferMin = 1024;

class RtmpPlayerStream : public RtmpStreamBase {
public:
    explicit RtmpPlayerStream(void* user);

    // For tests: the data time-out of streams made from now on.
    static void SetDataTimeoutMs(int ms);

    bool _OnMetaData(const uint8_t* data, int len, uint32_t ts) override;
    // Conversions of one tag (public for tests and fuzzers). false only when
    // memory runs out.
    bool _OnAudioData(const uint8_t* tag, int size, uint32_t ts);
    bool _OnVideoData(const uint8_t* tag, int size, uint32_t ts);

protected:
    bool RunOnce(std::string* endText) override;

private:
    bool onAvc(const uint8_t* tag, int size, uint32_t ts);
    bool onAvcHeader(const uint8_t* tag, int size);
    bool onHevc12(const uint8_t* tag, int size, uint32_t ts);
    void storeHevcHeader(const uint8_t* bytes, int n);
    // Appends the units of a length-prefixed payload, each behind a start
    // code, skipping a leading SEI when asked. false when a length does not
    // fit the payload.
    static bool appendUnits(std::vector<uint8_t>* out, const uint8_t* p, int n, int lengthSize, bool skipLeadingSei,
                            bool hevc);

    int64_t m_lastDataMs = 0;
    int m_dataTimeoutMs;

    // H.264: the converted parameter sets, each behind a start code and
    // ending with one; the frame assembled in a reused buffer.
    std::vector<uint8_t> m_avcParams;
    std::vector<uint8_t> m_frame;
    int m_avcLengthSize = 4;

    // H.265 (codec ids 12 and 13): the stored sequence header. After an hvcC
    // record it is kept as Annex-B and frames are converted from
    // length-prefixed units; otherwise both pass as received.
    std::vector<uint8_t> m_hevcHeader;
    bool m_hevcFromHvcc = false;
    int m_hevcLengthSize = 4;
};

} // namespace qmc
