/*
 * Packs metadata, video and audio from the application into RTMP messages and sends them from the
 * session loop. SendFrame converts a frame and queues it in m_frames; RunOnce first answers the
 * server's calls, then writes one queued message per pass. m_frameLock guards the queue together
 * with the kept headers and metadata. m_needKey is the gate between the two sides: while it is
 * set, audio and video without parameter sets are skipped, until a frame with a full set has its
 * header accepted. The server can switch video off, which stops the queue from draining and starts
 * periodic keep-alive calls.
 */
#include "qmc_publish_stream.h"

#include "qmc_amf0.h"
#include "qmc_log.h"
#include "vkrtmp/bytes.h"

#include <cstring>
#include <memory>

namespace qmc {

namespace {

// Offsets into the frame, with end exclusive. A unit with body equal to end is empty, and callers
// test for that before they read its type byte.
struct Unit {
    size_t start; // of its start code
    size_t body;  // first byte after the start code
    size_t end;
};

// Annex-B units of a frame: each from its start code to the next start code
// (or, once stopAtIrap finds an H.265 IRAP unit, to the frame's end).
std::vector<Unit> splitAnnexB(const uint8_t* p, size_t n, bool stopAtIrap)
{
    std::vector<Unit> units;
    // Finds the next 00 00 01 at or after from. A zero just before it is counted as part of a
    // four-byte start code: 00 00 00 01 67 matches at 1 and yields sc 0, body 4. Requiring k >
    // from keeps that step back from reading before the search range.
    auto nextStart = [&](size_t from, size_t* sc, size_t* body) {
        for (size_t k = from; k + 3 <= n; ++k) {
            if (p[k] == 0 && p[k + 1] == 0 && p[k + 2] == 1) {
                *sc = (k > from && p[k - 1] == 0) ? k - 1 : k;
                *body = k + 3;
                return true;
            }
        }
        return false;
    };
    size_t sc = 0, body = 0;
    // Without a start code the list is empty; bytes in front of the first one belong to no unit.
    if (!nextStart(0, &sc, &body))
        return units;
    for (;;) {
        Unit u{sc, body, n};
        // Types 16 to 21 are the H.265 IRAP pictures (0x26 >> 1 is 19). The unit keeps n as its
        // end, so further slices of the picture stay inside it and the rest of the frame is not
        // scanned.
        if (stopAtIrap && body < n) {
            const int type = (p[body] >> 1) & 0x3F;
            if (type >= 16 && type <= 21) {
                units.push_back(u);
                return units;
            }
        }
        // The search resumes at the body, so an immediately following start code yields an empty
        // unit rather than being matched twice.
        size_t nsc = 0, nbody = 0;
        const bool more = nextStart(body, &nsc, &nbody);
        if (more)
            u.end = nsc;
        units.push_back(u);
        if (!more)
            return units;
        sc = nsc;
        body = nbody;
    }
}

bool beginsWithStartCode(const uint8_t* p, int n)
{
    return (n >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) || (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1);
}

// Helpers of the reply bodies; the buffers are sized for what they hold.
struct Writer {
    // A fixed buffer with a write position. Failures are collected in ok, so a long run of writes
    // needs one check at its end.
    uint8_t buf[kMetadataMax];
    int n = 0;
    bool ok = true;
    // Takes the result of an AMF0 write, a byte count or a negative error. An error leaves n in
    // place, and later writes may still succeed, so the content is complete only if ok is still
    // true.
    void add(int r)
    {
        if (r < 0)
            ok = false;
        else
            n += r;
    }
    void number(double v) { add(Amf0WriteNumber(buf + n, static_cast<int>(sizeof buf) - n, v)); }
    // The last argument asks for the type marker that a string value carries. Property names
    // inside an object are written without it, which is what name() is for.
    void string(const char* s) { add(Amf0WriteString(buf + n, static_cast<int>(sizeof buf) - n, s, true)); }
    void name(const char* s) { add(Amf0WriteString(buf + n, static_cast<int>(sizeof buf) - n, s, false)); }
    void byte(uint8_t b)
    {
        if (n < static_cast<int>(sizeof buf))
            buf[n++] = b;
        else
            ok = false;
    }
    void end() { add(Amf0WriteObjectEnd(buf + n, static_cast<int>(sizeof buf) - n)); }
    // name, transaction id, null: the head of every call and reply.
    void head(const char* name, int transaction)
    {
        string(name);
        number(transaction);
        byte(AMF0_NULL);
    }
    // An object of one property whose value the caller writes.
    void objectWith(const char* property)
    {
        byte(AMF0_OBJECT);
        this->name(property);
    }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(buf, buf + n); }
};

} // namespace

namespace {
std::atomic<int> g_keepAliveMs{kKeepAliveIntervalMs};
}

void RtmpPublishStream::SetKeepAliveIntervalMs(int ms)
{
    // Zero or a negative value restores the default. Streams copy the interval when constructed,
    // so existing ones keep theirs.
    g_keepAliveMs.store(ms > 0 ? ms : kKeepAliveIntervalMs);
}

RtmpPublishStream::RtmpPublishStream(void* user)
    : RtmpStreamBase(user, true), m_keepAliveTick(vkos::monotonicMs()), m_keepAliveMs(g_keepAliveMs.load())
{
}

bool RtmpPublishStream::Start(const std::string& url, int queueSize)
{
    {
        std::lock_guard<std::mutex> g(m_frameLock);
        // The limit counts payload bytes, not frames. A queue size of zero or less gives 0, with
        // which pushLocked still accepts an item while no bytes are queued.
        m_limit = queueSize > 0 ? static_cast<size_t>(queueSize) : 0;
    }
    // Set before the base class starts the session, so a stream opens with a frame that has
    // parameter sets.
    m_needKey.store(true);
    return RtmpStreamBase::Start(url, queueSize);
}

void RtmpPublishStream::Stop()
{
    // The base is stopped before the queue is emptied; frames not yet sent are discarded.
    RtmpStreamBase::Stop();
    std::lock_guard<std::mutex> g(m_frameLock);
    m_frames.clear();
}

// The caller must hold m_frameLock. The returned pointer refers into m_frames, so it must be
// filled before the lock is released or the queue changes. Null means that nothing was queued.
std::vector<uint8_t>* RtmpPublishStream::pushLocked(int type, uint32_t ts, size_t size)
{
    size_t total = 0;
    for (const auto& f : m_frames)
        total += f.data.size();
    // Tested before the new item is added, so the queue can pass the limit by one item: with a
    // limit of 1000 and 900 bytes queued, a 500-byte frame is accepted and the next one is
    // refused.
    if (total > m_limit) {
        QMC_LOG(QMC_LOG_DEBUG, "FIFO2, cache is full, max size=%d, current size=%d", static_cast<int>(m_limit),
                static_cast<int>(total));
        return nullptr;
    }
    m_frames.push_back(QueueItem{type, ts, {}});
    try {
        m_frames.back().data.resize(size);
    } catch (const std::bad_alloc&) {
        // Takes the item back out, so that a failed allocation does not leave an empty message to
        // be sent.
        m_frames.pop_back();
        QMC_LOG(QMC_LOG_DEBUG, "FIFO2, malloc failed");
        return nullptr;
    }
    return &m_frames.back().data;
}

bool RtmpPublishStream::push(int type, uint32_t ts, std::vector<uint8_t> payload)
{
    std::lock_guard<std::mutex> g(m_frameLock);
    // Asks for an empty slot and swaps the payload in, which keeps copying out of the locked
    // section. The lock is taken here, so this must not be called with it held.
    std::vector<uint8_t>* slot = pushLocked(type, ts, 0);
    if (!slot)
        return false;
    slot->swap(payload);
    return true;
}

void RtmpPublishStream::dropQueueLocked()
{
    m_frames.clear();
}

// A positive result means that the frame was queued or deliberately skipped, -1 that it was
// refused, and 0 that it was lost and a new key frame is needed. When SendDecided returns true,
// its result is final and nothing is converted.
int RtmpPublishStream::SendFrame(int type, const uint8_t* data, int len, uint32_t ts)
{
    int r;
    if (SendDecided(type, data, len, &r))
        return r;
    if (!data || len < 0)
        return -1;
    switch (type) {
    // Returned directly, so a failure with metadata does not touch m_needKey.
    case QMC_DATATYPE_METADATA: return _WriteMetadata(data, len);
    case QMC_DATATYPE_H264_KEY:
    case QMC_DATATYPE_H264: r = writeH264(data, len, ts); break;
    case QMC_DATATYPE_H265_KEY:
    case QMC_DATATYPE_H265: r = writeH265(data, len, ts); break;
    case QMC_DATATYPE_G711A:
    case QMC_DATATYPE_G711U:
    case QMC_DATATYPE_AAC_ADTS:
    case QMC_DATATYPE_AAC_ADTS_STRIPPED:
    case QMC_DATATYPE_AUDIO_9: r = writeAudio(type, data, len, ts); break;
    case QMC_DATATYPE_QAV_0:
    case QMC_DATATYPE_QAV_1: r = _WriteVideoQAVFrame(type, data, len, ts); break;
    default: return len;
    }
    // Later inter frames may refer to the lost one, so sending pauses until the next frame with
    // parameter sets.
    if (r == 0)
        m_needKey.store(true);
    return r;
}

int RtmpPublishStream::_WriteMetadata(const uint8_t* data, int len)
{
    // A larger size is accepted, but just the leading sizeof(QMC_Metadata_t) bytes are used. The
    // copy below avoids reading the struct through a pointer that may be misaligned.
    if (len < static_cast<int>(sizeof(QMC_Metadata_t))) {
        QMC_LOG(QMC_LOG_DEBUG, "handle=%lx, write metadata error, size=%d, actually sizeof(QMC_Metadata_t)=%d",
                QMC_PTR(handle()), len, static_cast<int>(sizeof(QMC_Metadata_t)));
        return -1;
    }
    QMC_Metadata_t md;
    memcpy(&md, data, sizeof md);
    QMC_LOG(QMC_LOG_DEBUG,
            "_WriteMetadata: nAudioChannels=%d, nAudioDataType=%d, nAudioSampleBits=%d, nAudioSampleRate=%d, "
            "nDuration=%d, nVideoCodecId=%d, nVideoFrameRateDen=%d,nVideoFrameRateNum=%d,nVideoHeight=%d, "
            "nVideoWidth=%d",
            md.nAudioChannels, md.nAudioDataType, md.nAudioSampleBits, md.nAudioSampleRate, md.nDuration,
            md.nVideoCodecId, md.nVideoFrameRateDen, md.nVideoFrameRateNum, md.nVideoHeight, md.nVideoWidth);
    std::unique_ptr<Writer> w(new Writer);
    w->string("onMetaData");
    w->byte(AMF0_OBJECT);
    w->name("copyright");
    w->string(QMC_COPYRIGHT);
    if (md.nVideoPayloadMode == 1) {
        w->name("video_payload_mode");
        w->number(1);
        // Switches writeH264 and writeH265 to pass-through: frames then go out unparsed behind a
        // one-byte prefix.
        m_payloadMode.store(true);
    }
    if (md.bBravoAtc == 1) {
        w->name("bravo_atc");
        w->string("true");
    }
    w->name("publisherver");
    w->string(QMC_GetVersion());
    if (md.szPublisherInfo) {
        w->name("publisherinfo");
        w->string(md.szPublisherInfo);
    }
    if (md.nDuration != 0) {
        // Milliseconds become seconds on the wire: 12500 is written as 12.5. Zero means unknown
        // here and leaves the property out.
        w->name("duration");
        w->number(md.nDuration / 1000.0);
    }
    w->name("width");
    w->number(md.nVideoWidth);
    w->name("height");
    w->number(md.nVideoHeight);
    w->name("framerate");
    w->number(static_cast<double>(md.nVideoFrameRateNum) / md.nVideoFrameRateDen);
    // Leaving at this point queues nothing, because the half-written body exists only in w.
    if (md.nVideoCodecId != 1 && md.nVideoCodecId != 2) {
        QMC_LOG(QMC_LOG_DEBUG, "unsupported videoCodecID,shoule be 1(264), or 2(265), now=%d, handle=%lx",
                md.nVideoCodecId, QMC_PTR(handle()));
        return -1;
    }
    w->name("videocodecid");
    // Codec 1 is written as 7 and 2 as 13, the same ids that the video tags carry in their low
    // four bits.
    w->number(md.nVideoCodecId == 1 ? 7 : 13);
    // Other audio types get no audio properties at all. 17 maps to codec id 7, 18 to 8, and 19 and
    // 20 to 10; the sample size is sent in bytes, 16 bits as 2.
    if (md.nAudioDataType >= 17 && md.nAudioDataType <= 20) {
        w->name("audiosamplerate");
        w->number(md.nAudioSampleRate);
        w->name("audiosamplesize");
        w->number(md.nAudioSampleBits / 8);
        w->name("stereo");
        w->number(0);
        w->name("audiocodecid");
        w->number(md.nAudioDataType == 17 ? 7 : md.nAudioDataType == 18 ? 8 : 10);
        w->name("audiochannels");
        w->number(md.nAudioChannels);
    }
    w->end();
    if (!w->ok)
        return -1;
    std::vector<uint8_t> body = w->bytes();
    // The message is queued and remembered under one lock. The copy into the slot must precede the
    // swap, which leaves the old kept bytes in body; if the queue is full, the earlier metadata
    // stays remembered.
    std::lock_guard<std::mutex> g(m_frameLock);
    std::vector<uint8_t>* slot = pushLocked(QMC_RTMP_DATA, 0, 0);
    if (!slot)
        return -1;
    *slot = body;
    m_keptMetadata.swap(body);
    return len;
}

// Handles a key frame while the server has video switched off: stale queued messages are thrown
// away and the metadata is queued again, ready for resumption. Clearing the kept header makes the
// next key frame count as a change, so its header is sent again. m_needKey is left as it is.
int RtmpPublishStream::videoDisabledKeyFrame(std::vector<uint8_t>* keptHeader, int len)
{
    std::lock_guard<std::mutex> g(m_frameLock);
    keptHeader->clear();
    dropQueueLocked();
    if (!m_keptMetadata.empty()) {
        std::vector<uint8_t>* slot = pushLocked(QMC_RTMP_DATA, 0, 0);
        if (!slot)
            return -1;
        *slot = m_keptMetadata;
    }
    return len;
}

// Converts Annex-B to the AVC form of RTMP. Parameter sets go into a separate sequence header
// message, queued ahead of the frame, and the remaining units get four-byte lengths in place of
// start codes.
int RtmpPublishStream::writeH264(const uint8_t* data, int len, uint32_t ts)
{
    if (m_payloadMode.load()) {
        std::vector<uint8_t> p(1, 0x01);
        p.insert(p.end(), data, data + len);
        return push(QMC_RTMP_VIDEO, ts, std::move(p)) ? len : -1;
    }
    if (len < 4 || !beginsWithStartCode(data, len))
        return -1;
    const std::vector<Unit> units = splitAnnexB(data, static_cast<size_t>(len), false);
    const Unit* sps = nullptr;
    int ppsCount = 0;
    bool idr = false;
    for (const Unit& u : units) {
        if (u.body >= u.end)
            continue;
        // The low five bits are the unit type: 7 is SPS, 8 is PPS and 5 an IDR slice. The first
        // SPS is used, while all PPS units are counted.
        const int t = data[u.body] & 0x1F;
        if (t == 7 && !sps)
            sps = &u;
        else if (t == 8)
            ++ppsCount;
        else if (t == 5)
            idr = true;
    }
    if (sps && ppsCount > 0) {
        if (sps->end - sps->body < 4)
            return -1; // no room for profile, compatibility and level
        if (!m_videoEnabled.load())
            return videoDisabledKeyFrame(&m_keptAvc, len);
        // 0x17 is a key frame with codec 7, followed by packet type 0 and three zero bytes of
        // composition time. The decoder record starts at 0x01; profile, compatibility and level
        // come from the bytes after the SPS type byte, 0xFF announces four-byte lengths and 0xE1
        // one SPS.
        std::vector<uint8_t> h = {0x17, 0x00, 0, 0, 0, 0x01, data[sps->body + 1], data[sps->body + 2],
                                  data[sps->body + 3], 0xFF, 0xE1};
        vkrtmp::appendBe(&h, sps->end - sps->body, 2);
        h.insert(h.end(), data + sps->body, data + sps->end);
        h.push_back(static_cast<uint8_t>(ppsCount));
        for (const Unit& u : units)
            if (u.body < u.end && (data[u.body] & 0x1F) == 8) {
                vkrtmp::appendBe(&h, u.end - u.body, 2);
                h.insert(h.end(), data + u.body, data + u.end);
            }
        // Five tag bytes do not count towards the record. The other two limits come from the
        // record's 16-bit SPS length and 8-bit PPS count; a header beyond them is discarded before
        // anything is queued.
        if (h.size() - 5 > kAvcHeaderMax || sps->end - sps->body > 0xFFFF || ppsCount > 255)
            return 0; // does not fit the header buffer: dropped, need key
        {
            std::lock_guard<std::mutex> g(m_frameLock);
            // An unchanged header is not sent again. It is remembered after it got a slot, so when
            // the queue is full the next key frame tries again.
            if (h != m_keptAvc) {
                std::vector<uint8_t>* slot = pushLocked(QMC_RTMP_VIDEO, ts, 0);
                if (!slot)
                    return 0;
                *slot = h;
                m_keptAvc = h;
            }
        }
        m_needKey.store(false);
    } else if (m_needKey.load()) {
        return len;
    }
    // The high four bits are 1 for a frame with an IDR slice and 2 otherwise, even if parameter
    // sets came along. Packet type 1 means units, and the composition time stays zero.
    std::vector<uint8_t> f = {static_cast<uint8_t>(idr ? 0x17 : 0x27), 0x01, 0, 0, 0};
    // Replacing a three-byte start code by a four-byte length grows the data, hence the extra room
    // per unit.
    f.reserve(static_cast<size_t>(len) + 5 + 4 * units.size());
    for (const Unit& u : units) {
        if (u.body >= u.end)
            continue;
        const int t = data[u.body] & 0x1F;
        if (t == 7 || t == 8)
            continue;
        vkrtmp::appendBe(&f, u.end - u.body, 4);
        f.insert(f.end(), data + u.body, data + u.end);
    }
    return push(QMC_RTMP_VIDEO, ts, std::move(f)) ? len : 0;
}

// Unlike H.264, the units keep their start codes on the wire. The second tag byte tells the kind:
// 0x0A for the header, 0x0C for a key frame, 0x0B for other frames.
int RtmpPublishStream::writeH265(const uint8_t* data, int len, uint32_t ts)
{
    if (m_payloadMode.load()) {
        std::vector<uint8_t> p(1, 0x02);
        p.insert(p.end(), data, data + len);
        return push(QMC_RTMP_VIDEO, ts, std::move(p)) ? len : -1;
    }
    if (len < 5)
        return -1;
    const std::vector<Unit> units = splitAnnexB(data, static_cast<size_t>(len), true);
    // No start code at all counts as a lost frame, so SendFrame will ask for a new key frame.
    if (units.empty())
        return 0;
    int vps = 0, sps = 0, pps = 0;
    const Unit* irap = nullptr;
    for (const Unit& u : units) {
        if (u.body >= u.end)
            continue;
        const int t = (data[u.body] >> 1) & 0x3F;
        vps += t == 32;
        sps += t == 33;
        pps += t == 34;
        // Splitting stops at the first IRAP unit, so this is the last entry of the list and
        // reaches to the end of the frame.
        if (t >= 16 && t <= 21)
            irap = &u;
    }
    auto isParam = [&](const Unit& u) {
        if (u.body >= u.end)
            return false;
        const int t = (data[u.body] >> 1) & 0x3F;
        return t >= 32 && t <= 34;
    };
    // All three kinds of parameter set must be present for a header; a partial set does not lift
    // the wait for a key frame.
    if (vps && sps && pps) {
        if (!m_videoEnabled.load())
            return videoDisabledKeyFrame(&m_keptHevc, len);
        std::vector<uint8_t> h = {0x0D, 0x0A};
        for (const Unit& u : units)
            if (isParam(u))
                h.insert(h.end(), data + u.start, data + u.end);
        // Checked before the queue is touched. The 0 makes SendFrame set m_needKey.
        if (h.size() > kHevcSeqHeaderMax)
            return 0; // does not fit the header buffer: dropped, need key
        {
            std::lock_guard<std::mutex> g(m_frameLock);
            if (h != m_keptHevc) {
                std::vector<uint8_t>* slot = pushLocked(QMC_RTMP_VIDEO, ts, 0);
                if (!slot)
                    return 0;
                *slot = h;
                m_keptHevc = h;
            }
        }
        m_needKey.store(false);
    } else if (m_needKey.load()) {
        return len;
    }
    std::vector<uint8_t> f;
    // Whatever precedes the IRAP unit, parameter sets as well as a leading SEI, is left out of the
    // key frame message.
    if (irap) {
        f = {0x0D, 0x0C};
        f.insert(f.end(), data + irap->start, data + len);
    } else {
        f = {0x0D, 0x0B};
        for (const Unit& u : units)
            if (!isParam(u))
                f.insert(f.end(), data + u.start, data + u.end);
    }
    return push(QMC_RTMP_VIDEO, ts, std::move(f)) ? len : 0;
}

int RtmpPublishStream::writeAudio(int type, const uint8_t* data, int len, uint32_t ts)
{
    // Audio is skipped as well until the video header has been accepted, and reported as taken.
    if (m_needKey.load())
        return len;
    if (type == QMC_DATATYPE_G711A || type == QMC_DATATYPE_G711U || type == QMC_DATATYPE_AUDIO_9) {
        // The high four bits are the codec id, 7, 8 or 9, on which the play side selects the data
        // type.
        std::vector<uint8_t> p(1, type == QMC_DATATYPE_G711A ? 0x72 : type == QMC_DATATYPE_G711U ? 0x82 : 0x90);
        p.insert(p.end(), data, data + len);
        return push(QMC_RTMP_AUDIO, ts, std::move(p)) ? len : 0;
    }
    // ADTS: a header shorter than it says is refused rather than read.
    if (len < 7)
        return -1;
    // The ADTS profile is the object type minus one. Bytes 0x50 and 0x80 at offsets 2 and 3 give
    // object type 2, frequency index 4 and 2 channels; the channel count is split across both
    // bytes.
    const int objectType = (data[2] >> 6) + 1;
    const int freqIndex = (data[2] >> 2) & 15;
    const int channels = ((data[2] & 1) << 2) | (data[3] >> 6);
    // A cleared bit means that a two-byte CRC follows the seven header bytes.
    const bool crc = (data[1] & 1) == 0;
    const int header = crc ? 9 : 7;
    if (len < header)
        return -1;
    const uint8_t first = channels != 1 ? 0xAF : 0xAE;
    bool firstFrame;
    {
        // Testing the flag, queuing the configuration and setting the flag happen under one lock,
        // so the configuration is queued once and before the first frame. If the queue is full the
        // flag stays unset and the next frame tries again.
        std::lock_guard<std::mutex> g(m_frameLock);
        firstFrame = !m_aacHeaderSent;
        if (firstFrame) {
            // Builds the 16-bit AAC configuration: object type 2, index 4 and 2 channels give 4096
            // + 512 + 16 = 0x1210, sent as 12 10.
            const int asc = (objectType << 11) | (freqIndex << 7) | (channels << 3);
            std::vector<uint8_t>* slot = pushLocked(QMC_RTMP_AUDIO, ts, 4);
            if (!slot)
                return 0;
            (*slot)[0] = first;
            (*slot)[1] = 0x00;
            (*slot)[2] = static_cast<uint8_t>(asc >> 8);
            (*slot)[3] = static_cast<uint8_t>(asc);
            m_aacHeaderSent = true;
        }
    }
    // The stripped type loses its ADTS header here, while the other one is sent with it.
    const int skip = type == QMC_DATATYPE_AAC_ADTS_STRIPPED ? header : 0;
    std::vector<uint8_t> p = {first, 0x01};
    p.insert(p.end(), data + skip, data + len);
    if (!push(QMC_RTMP_AUDIO, ts, std::move(p)))
        return 0;
    // The result is not the input length: the first frame returns 9, later ones the payload size
    // plus 7. A stripped 209-byte frame with CRC returns 207. Callers can rely on its sign, not on
    // equality with len.
    if (firstFrame)
        return 9;
    return len - skip + 7;
}

int RtmpPublishStream::_WriteVideoQAVFrame(int type, const uint8_t* data, int len, uint32_t ts)
{
    if (type != QMC_DATATYPE_QAV_0 && type != QMC_DATATYPE_QAV_1) {
        QMC_LOG(QMC_LOG_ERROR, "_WriteVideoQAVFrame unknown frame type=%d", type);
        return len;
    }
    // 0x0E is codec id 14 and the second byte tells the two types apart, as _OnVideoData expects
    // on the play side.
    std::vector<uint8_t> p = {0x0E, static_cast<uint8_t>(type == QMC_DATATYPE_QAV_0 ? 0 : 1)};
    p.insert(p.end(), data, data + len);
    return push(QMC_RTMP_VIDEO, ts, std::move(p)) ? len : 0;
}

std::vector<uint8_t> RtmpPublishStream::KeepAliveCall(int transaction)
{
    Writer w;
    w.head("QMS.KeepAlive", transaction);
    w.objectWith("timestamp");
    w.number(0);
    w.end();
    return w.bytes();
}

std::vector<uint8_t> RtmpPublishStream::TimestampReply(int transaction, int timestamp)
{
    // The server's timestamp is echoed in the same property, under the transaction id of its call,
    // which is how the server matches the reply.
    Writer w;
    w.head("_result", transaction);
    w.objectWith("timestamp");
    w.number(timestamp);
    w.end();
    return w.bytes();
}

std::vector<uint8_t> RtmpPublishStream::EnableReply(int transaction, bool enable)
{
    Writer w;
    w.head("_result", transaction);
    w.objectWith("enable");
    w.byte(AMF0_BOOLEAN);
    w.byte(enable ? 1 : 0);
    w.end();
    return w.bytes();
}

std::vector<uint8_t> RtmpPublishStream::KeyFrameReply(int transaction)
{
    Writer w;
    w.head("_result", transaction);
    // This reply has no values to report, so a second null stands where the others carry an
    // object.
    w.byte(AMF0_NULL);
    return w.bytes();
}

int RtmpPublishStream::sendCommandNow(const std::vector<uint8_t>& body)
{
    // Writes straight to the session without passing through m_frames, so replies overtake queued
    // frames and still go out while video is off. Without a session the result is -1.
    Context* s = session();
    return s ? s->WritePacket(QMC_RTMP_COMMAND, 0, body) : -1;
}

namespace {

int toInt32(double v)
{
    // Values outside the int range, and NaN, give 0 instead of an undefined conversion.
    return (v >= -2147483648.0 && v < 2147483648.0) ? static_cast<int>(v) : 0;
}

} // namespace

// False makes RunOnce fail. It is returned for a known call whose arguments do not fit or whose
// reply could not be written; unknown calls, results and messages that do not begin with a string
// are passed over with true.
bool RtmpPublishStream::HandleServerCall(const uint8_t* data, int len)
{
    // A call is read as far as its arguments go (name, transaction, null,
    // argument); the rest of the message is never turned into values.
    constexpr size_t kCallValues = 4;
    std::vector<vkrtmp::Amf0Value> values;
    int pos = 0;
    while (pos < len && values.size() < kCallValues) {
        int used = 0;
        std::unique_ptr<vkrtmp::Amf0Value> v(Context::ParseAmf0(data + pos, len - pos, &used));
        // Requiring progress keeps a parse that consumed nothing from looping forever. The values
        // read before it are still used.
        if (!v || used <= 0)
            break;
        values.push_back(std::move(*v));
        pos += used;
    }
    if (values.empty() || values[0].type != vkrtmp::Amf0Type::String)
        return true;
    const std::string& name = values[0].text;
    // All three calls need the full four values, keyframe requests included, though the fourth is
    // not inspected there.
    const bool shaped = values.size() >= 4 && values[1].isNumber();
    const int tid = shaped ? toInt32(values[1].number) : 0;
    bool ok = false;
    if (name == "QMS.KeepAlive") {
        const vkrtmp::Amf0Value* t = shaped && values[3].isObject() ? values[3].prop("timestamp") : nullptr;
        ok = t && t->isNumber() && sendCommandNow(TimestampReply(tid, toInt32(t->number))) == 0;
    } else if (name == "QMS.EnableVideo") {
        const vkrtmp::Amf0Value* e = shaped && values[3].isObject() ? values[3].prop("enable") : nullptr;
        if (e && e->type == vkrtmp::Amf0Type::Boolean) {
            // RunOnce stops taking frames from the queue once this is false. m_needKey is set on
            // switching off and not cleared on switching on, so sending resumes with the next
            // frame that has parameter sets.
            m_videoEnabled.store(e->boolean);
            if (!e->boolean)
                m_needKey.store(true);
            // Restarts the interval, so the first keep-alive comes a full period after the switch.
            m_keepAliveTick = vkos::monotonicMs();
            RaiseEvent(e->boolean ? QMC_EVENTTYPE_VIDEO_ENABLED : QMC_EVENTTYPE_VIDEO_DISABLED, "");
            QMC_LOG(QMC_LOG_DEBUG, "Recved EnableVideo req, handle=%lx, enable=%s", QMC_PTR(handle()),
                    e->boolean ? "true" : "false");
            ok = sendCommandNow(EnableReply(tid, e->boolean)) == 0;
        }
    } else if (name == "QMS.InsertKeyframe") {
        if (shaped) {
            QMC_LOG(QMC_LOG_DEBUG, "EventCallback(%lx, %lx, QMC_EVENTTYPE_INSKEYFRAME, NULL)", QMC_PTR(handle()),
                    QMC_PTR(user()));
            // The application is told before the reply is sent; producing the key frame is left to
            // it.
            RaiseEvent(QMC_EVENTTYPE_INSKEYFRAME, nullptr);
            QMC_LOG(QMC_LOG_DEBUG, "Recved InsertKeyframe req, handle=%lx", QMC_PTR(handle()));
            ok = sendCommandNow(KeyFrameReply(tid)) == 0;
        }
    } else if (name == "_result" || name == "_error") {
        return true;
    } else {
        QMC_LOG(QMC_LOG_WARN, "Unknown call, handle=%lx, command=%s", QMC_PTR(handle()), name.c_str());
        return true;
    }
    if (!ok)
        QMC_LOG(QMC_LOG_ERROR, "Error when parse call req, handle=%lx, command=%s", QMC_PTR(handle()), name.c_str());
    return ok;
}

// One pass: drain incoming messages, flush the base queue, then send one frame or, when there is
// none to send, a keep-alive if due. Calls are handled first so that a switch of video takes
// effect before the next frame is taken.
bool RtmpPublishStream::RunOnce(std::string*)
{
    Context* s = session();
    // A wait of 0 polls, so an idle server does not delay outgoing frames.
    while (s->WaitMessage(0) > 0) {
        int type = 0;
        uint32_t ts = 0;
        std::vector<uint8_t> data;
        if (s->ReadPacket(&type, &ts, &data, true) != 0)
            return false;
        bool ok = true;
        if (type == QMC_RTMP_DATA)
            ok = _OnDataMessage(data.data(), static_cast<int>(data.size()), ts);
        else if (type == QMC_RTMP_COMMAND)
            ok = HandleServerCall(data.data(), static_cast<int>(data.size()));
        if (!ok)
            return false;
    }
    if (!FlushQueue())
        return false;
    QueueItem item{0, 0, {}};
    bool have = false;
    {
        std::lock_guard<std::mutex> g(m_frameLock);
        // While video is off the queue is left alone; videoDisabledKeyFrame renews its contents.
        if (m_videoEnabled.load() && !m_frames.empty()) {
            item = std::move(m_frames.front());
            m_frames.erase(m_frames.begin());
            have = true;
        }
    }
    if (have) {
        // The item was moved out under the lock and is written after its release, so a slow
        // connection does not block SendFrame.
        if (s->WritePacket(item.type, item.ts, std::move(item.data)) != 0)
            return false;
        vkos::sleepMs(1);
        return true;
    }
    const int64_t now = vkos::monotonicMs();
    // Keep-alives are sent just while video is off, when no frames flow to show that the publisher
    // is still there. Each one gets the next transaction number.
    if (!m_videoEnabled.load() && now - m_keepAliveTick > m_keepAliveMs) {
        m_keepAliveTick = now;
        if (sendCommandNow(KeepAliveCall(++m_transaction)) != 0)
            return false;
    }
    // Keeps an idle loop from spinning; a new frame waits about this long at most before it is
    // seen.
    vkos::sleepMs(2);
    return true;
}

} // namespace qmc
