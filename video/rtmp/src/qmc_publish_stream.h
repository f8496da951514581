// The publish stream: turns the caller's frames into FLV-style RTMP
// messages in a bounded frame queue that the worker sends one per step,
// answers the media server's QMS.* calls, keeps the connection alive while
// the server has video disabled, and withholds media until a key frame with
// parameter sets arrives.
#pragma once

#include "qmc_stream_base.h"

#include <string>
#include <vector>

namespace qmc {

constexpr int kKeepAliveIntervalMs = 5000;
constexpr size_t kAvcHeaderMax = 1024;
constexpr size_t kHevcSeqHeaderMax = 2048;
constexpr size_t kMetadataMax = 4096;

// The "copyright" text of the metadata we write; a build setting.
#ifndef QMC_COPYRIGHT
#define QMC_COPYRIGHT ""
#endif

class RtmpPublishStream : public RtmpStreamBase {
public:
    explicit RtmpPublishStream(void* user);

    bool Start(const std::string& url, int queueSize) override;
    void Stop() override;
    int SendFrame(int type, const uint8_t* data, int len, uint32_t ts) override;

    // For tests: the keep-alive period of streams made from now on.
    static void SetKeepAliveIntervalMs(int ms);

    // The media server's call in an AMF0 command message; false ends the
    // session (public for tests and fuzzers; without a session every reply
    // fails).
    bool HandleServerCall(const uint8_t* data, int len);

    // Message bodies (for the golden-byte tests).
    static std::vector<uint8_t> KeepAliveCall(int transaction);
    static std::vector<uint8_t> TimestampReply(int transaction, int timestamp);
    static std::vector<uint8_t> EnableReply(int transaction, bool enable);
    static std::vector<uint8_t> KeyFrameReply(int transaction);

protected:
    bool RunOnce(std::string* endText) override;

private:
    // Appends an item when the queue is under its limit; nullptr otherwise.
    // Caller holds the queue lock.
    std::vector<uint8_t>* pushLocked(int type, uint32_t ts, size_t size);
    bool push(int type, uint32_t ts, std::vector<uint8_t> payload);
    void dropQueueLocked();
    int videoDisabledKeyFrame(std::vector<uint8_t>* keptHeader, int len);
    int sendCommandNow(const std::vector<uint8_t>& body);

    int _WriteMetadata(const uint8_t* data, int len);
    int writeH264(const uint8_t* data, int len, uint32_t ts);
    int writeH265(const uint8_t* data, int len, uint32_t ts);
    int writeAudio(int type, const uint8_t* data, int len, uint32_t ts);
    int _WriteVideoQAVFrame(int type, const uint8_t* data, int len, uint32_t ts);

    std::atomic<bool> m_videoEnabled{true};
    std::atomic<bool> m_needKey{false};
    std::atomic<bool> m_payloadMode{false};
    int64_t m_keepAliveTick;
    int m_keepAliveMs;

    std::mutex m_frameLock; // the frame queue and the kept copies
    std::vector<QueueItem> m_frames;
    size_t m_limit = 0;
    std::vector<uint8_t> m_keptAvc;
    std::vector<uint8_t> m_keptHevc;
    std::vector<uint8_t> m_keptMetadata;
    bool m_aacHeaderSent = false;
};

} // namespace qmc
