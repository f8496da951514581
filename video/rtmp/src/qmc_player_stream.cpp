/*
 * Turns the RTMP messages of a play session into data callbacks. RunOnce is one pass of the
 * session loop: it checks the data time-out, flushes the base queue, waits briefly, reads one
 * packet and dispatches it by message type. Sequence headers are not raised for H.264 and H.265
 * but stored in the object, and later frames depend on them: key frames get them prepended, and
 * the stored length size tells how to split the payload. Malformed video tags are logged and
 * dropped with a true result, so one bad tag does not end the session.
 */
#include "qmc_player_stream.h"

#include "qmc_amf0.h"
#include "qmc_log.h"
#include "vkrtmp/bytes.h"

#include <algorithm>
#include <cstring>

namespace qmc {

namespace {

const uint8_t kStartCode[4] = {0, 0, 0, 1};

void appendStartCode(std::vector<uint8_t>* out)
{
    out->insert(out->end(), kStartCode, kStartCode + 4);
}

// 25 -> 25/1, 12.5 -> 125/10, 29.97 -> 2997/100 (32-bit wrapping products,
// as the peers that wrote these records compute them).
void frameRateFraction(double f, int* num, int* den)
{
    *num = static_cast<int>(f);
    *den = 1;
    // g is the rate in ten-thousandths, the precision to which the fraction must match. For 29.97
    // it is 299700: 29/1 fails, 299/10 gives 2990000 against 2997000, and 2997/100 gives 29970000
    // on both sides. At 10000 the numerator equals g itself, so the loop ends with a match at the
    // latest there.
    const uint32_t g = static_cast<uint32_t>(static_cast<int>(f * 10000));
    if (static_cast<uint32_t>(*num) * 10000u == g)
        return;
    for (int d : {10, 100, 1000, 10000}) {
        *num = static_cast<int>(d * f);
        *den = d;
        if (static_cast<uint32_t>(*num) * 10000u == static_cast<uint32_t>(d) * g)
            return;
    }
}

// Doubles from outside: a value out of the int range gives 0 rather than
// an undefined conversion.
int toInt(double v)
{
    // NaN fails both comparisons and gives 0 too. The upper bound is exclusive because 2147483648
    // itself does not fit an int.
    return (v >= -2147483648.0 && v < 2147483648.0) ? static_cast<int>(v) : 0;
}

} // namespace

namespace {
// Default for new streams. The constructor copies it, so a later change does not reach a stream
// that already exists.
std::atomic<int> g_dataTimeoutMs{kPlayDataTimeoutMs};
}

void RtmpPlayerStream::SetDataTimeoutMs(int ms)
{
    // Zero or a negative value restores the built-in default.
    g_dataTimeoutMs.store(ms > 0 ? ms : kPlayDataTimeoutMs);
}

RtmpPlayerStream::RtmpPlayerStream(void* user) : RtmpStreamBase(user, false), m_dataTimeoutMs(g_dataTimeoutMs.load())
{
}

// Returning true asks for another pass, also when nothing arrived or the stream was stopped
// meanwhile; false ends the run. endText is filled for the data time-out alone, other failures
// leave it untouched.
bool RtmpPlayerStream::RunOnce(std::string* endText)
{
    const int64_t now = vkos::monotonicMs();
    // Zero means that no pass has run yet. The clock starts with the first pass, so time between
    // construction and the start of the loop does not count as silence.
    if (m_lastDataMs == 0) {
        m_lastDataMs = now;
    } else if (now - m_lastDataMs > m_dataTimeoutMs) {
        *endText = "data timeout";
        return false;
    }
    if (!FlushQueue())
        return false;
    // The wait is capped by the time-out, so that a time-out shorter than kPlayWaitMs is still
    // noticed promptly. A result of 0 means that nothing arrived and leaves m_lastDataMs alone,
    // which is how silence adds up.
    const int w = session()->WaitMessage(std::min(kPlayWaitMs, m_dataTimeoutMs));
    if (w == 0)
        return true;
    if (w < 0)
        return false;
    m_lastDataMs = vkos::monotonicMs();
    // The flag is tested after the wait and again after the read, because a stop may come during
    // either; the packet is then dropped without a callback.
    if (!m_running.load())
        return true;
    int type = 0;
    uint32_t ts = 0;
    std::vector<uint8_t> data;
    if (session()->ReadPacket(&type, &ts, &data, false) != 0)
        return false;
    if (!m_running.load())
        return true;
    const int size = static_cast<int>(data.size());
    switch (type) {
    case QMC_RTMP_AUDIO: return _OnAudioData(data.data(), size, ts);
    case QMC_RTMP_VIDEO: return _OnVideoData(data.data(), size, ts);
    case QMC_RTMP_DATA: return _OnDataMessage(data.data(), size, ts);
    default: return true;
    }
}

// The high four bits of the first byte select the codec; the low four (rate, sample size,
// channels) are ignored. Decoding and presentation time are both the message timestamp.
bool RtmpPlayerStream::_OnAudioData(const uint8_t* tag, int size, uint32_t ts)
{
    if (!tag || size < 1)
        return true;
    switch (tag[0] >> 4) {
    case 7: RaiseData(QMC_DATATYPE_G711A, tag + 1, size - 1, ts, ts); break;
    case 8: RaiseData(QMC_DATATYPE_G711U, tag + 1, size - 1, ts, ts); break;
    case 9: RaiseData(QMC_DATATYPE_AUDIO_9, tag + 1, size - 1, ts, ts); break;
    // AAC has a second byte: 0 marks the decoder configuration, 1 a raw frame. Both bytes are
    // stripped, and a tag too short to hold the second one is dropped.
    case 10:
        if (size < 2)
            break;
        if (tag[1] == 1)
            RaiseData(QMC_DATATYPE_AAC, tag + 2, size - 2, ts, ts);
        else if (tag[1] == 0)
            RaiseData(QMC_DATATYPE_AAC_CONFIG, tag + 2, size - 2, ts, ts);
        break;
    default: break;
    }
    return true;
}

bool RtmpPlayerStream::appendUnits(std::vector<uint8_t>* out, const uint8_t* p, int n, int lengthSize,
                                   bool skipLeadingSei, bool hevc)
{
    // Remembers where this payload begins in out, so that a bad length can undo the units appended
    // so far while keeping what the caller put there before, such as parameter sets.
    const size_t start = out->size();
    int pos = 0;
    bool first = true;
    while (pos < n) {
        if (n - pos < lengthSize)
            break; // trailing padding shorter than a length field
        // The big-endian length is replaced by a start code: with lengthSize 4, 00 00 00 02 65 88
        // becomes 00 00 00 01 65 88.
        const uint32_t len = vkrtmp::readBe32(p + pos, lengthSize);
        pos += lengthSize;
        // Compared as unsigned against the bytes left, which cannot be negative here, so a length
        // above the int range is refused instead of turning negative.
        if (len > static_cast<uint32_t>(n - pos)) {
            out->resize(start);
            return false;
        }
        // The unit type sits in the low five bits of the first byte for H.264 (6 is SEI) and in
        // the six bits below the top one for H.265 (39 is prefix SEI; 0x4E >> 1 is 39).
        const bool sei = len > 0 && (hevc ? ((p[pos] >> 1) & 0x3F) == 39 : (p[pos] & 0x1F) == 6);
        if (len > 0 && !(first && skipLeadingSei && sei)) {
            appendStartCode(out);
            out->insert(out->end(), p + pos, p + pos + len);
        }
        // Cleared after an empty unit as well, so an SEI is skipped solely when it is the very
        // first entry of the payload.
        first = false;
        pos += static_cast<int>(len);
    }
    // Also false when nothing was appended, for example when a skipped SEI was the whole payload;
    // the caller then drops the frame.
    return out->size() > start;
}

bool RtmpPlayerStream::onAvcHeader(const uint8_t* tag, int size)
{
    // AVC decoder configuration record from byte 5: version, profile,
    // compatibility, level, length size, SPS count, then 16-bit lengths.
    const uint8_t* rec = tag + 5;
    const int n = size - 5;
    // The parameter sets are collected here and swapped into the member after the whole record has
    // parsed, so a damaged header leaves the previous one in force. The caller has checked that
    // size is at least 5.
    std::vector<uint8_t> params;
    bool ok = n >= 8;
    int pos = 6;
    if (ok) {
        const int spsLen = (rec[6] << 8) | rec[7];
        pos = 8;
        ok = spsLen <= n - pos;
        if (ok) {
            appendStartCode(&params);
            params.insert(params.end(), rec + pos, rec + pos + spsLen);
            pos += spsLen;
            // At least one byte must follow the SPS, since the PPS count is read next.
            ok = pos < n;
        }
    }
    if (ok) {
        const int ppsCount = rec[pos++];
        for (int i = 0; ok && i < ppsCount; ++i) {
            ok = n - pos >= 2;
            if (!ok)
                break;
            const int ppsLen = (rec[pos] << 8) | rec[pos + 1];
            pos += 2;
            ok = ppsLen <= n - pos;
            if (ok) {
                appendStartCode(&params);
                params.insert(params.end(), rec + pos, rec + pos + ppsLen);
                pos += ppsLen;
            }
        }
    }
    if (!ok) {
        QMC_LOG(QMC_LOG_ERROR, "_OnVideoData %lx, %lx bad AVC sequence header, size:%d", QMC_PTR(handle()),
                QMC_PTR(user()), size);
        return true;
    }
    // The closing start code is part of the stored form: onAvc cuts exactly these four bytes off
    // before it appends the units, which bring their own start codes.
    appendStartCode(&params);
    if (params.size() < kAvcBufferMin)
        params.reserve(kAvcBufferMin);
    m_avcParams.swap(params);
    // The low two bits hold the length size minus one: 0xFF gives 4. appendUnits needs this value
    // for the frames that follow.
    m_avcLengthSize = (rec[4] & 3) + 1;
    return true;
}

// Byte 0 holds frame type and codec, byte 1 the packet type (0 sequence header, 1 units, 2 end of
// sequence). Bytes 2 to 4, the composition time, are not read, so both callback times are ts.
bool RtmpPlayerStream::onAvc(const uint8_t* tag, int size, uint32_t ts)
{
    if (size < 5) {
        QMC_LOG(QMC_LOG_ERROR, "_OnVideoData %lx, %lx nLen:%d bKeyFrame:%d", QMC_PTR(handle()), QMC_PTR(user()), size,
                (tag[0] >> 4) == 1);
        return true;
    }
    if (tag[1] == 0)
        return onAvcHeader(tag, size);
    if (tag[1] == 2 || size == 5)
        return true; // end of sequence, or nothing in it
    const bool key = (tag[0] >> 4) == 1;
    // An inter frame without stored parameter sets could not be decoded and is dropped silently. A
    // key frame goes on, since it may carry its sets in the payload.
    if (!key && m_avcParams.size() <= 4)
        return true;
    m_frame.clear();
    // The empty test is needed because end() - 4 is invalid on an empty vector.
    if (key && !m_avcParams.empty())
        m_frame.assign(m_avcParams.begin(), m_avcParams.end() - 4); // its last start code comes with the unit
    if (!appendUnits(&m_frame, tag + 5, size - 5, m_avcLengthSize, true, false)) {
        QMC_LOG(QMC_LOG_ERROR, "_OnVideoData %lx, %lx nLen:%d bKeyFrame:%d", QMC_PTR(handle()), QMC_PTR(user()),
                size - 5, key ? 1 : 0);
        return true;
    }
    RaiseData(key ? QMC_DATATYPE_H264_KEY : QMC_DATATYPE_H264, m_frame.data(), static_cast<int>(m_frame.size()), ts,
              ts);
    return true;
}

void RtmpPlayerStream::storeHevcHeader(const uint8_t* bytes, int n)
{
    // Marks the stored header as passed through unchanged, which makes onHevc12 copy later frames
    // without length conversion. Headers longer than kHevcHeaderMax are cut to it.
    m_hevcFromHvcc = false;
    m_hevcHeader.assign(bytes, bytes + std::min(n, kHevcHeaderMax));
}

bool RtmpPlayerStream::onHevc12(const uint8_t* tag, int size, uint32_t ts)
{
    if (size < 5) {
        QMC_LOG(QMC_LOG_ERROR, "_OnVideoData %lx, %lx nLen:%d", QMC_PTR(handle()), QMC_PTR(user()), size - 5);
        return true;
    }
    const uint8_t* body = tag + 5;
    const int n = size - 5;
    if (tag[1] == 0) {
        // An HEVC decoder configuration record (version 1) is turned into its
        // VPS, SPS and PPS behind start codes; any other header passes as is.
        if (n < 23 || body[0] != 1) {
            storeHevcHeader(body, n);
            return true;
        }
        std::vector<uint8_t> annexB;
        int pos = 23;
        bool ok = true;
        for (int a = 0; ok && a < body[22]; ++a) {
            ok = n - pos >= 3;
            if (!ok)
                break;
            // Skips the array's type byte and reads its 16-bit unit count. The type is not
            // checked, so the units of every array are taken, in record order.
            const int count = (body[pos + 1] << 8) | body[pos + 2];
            pos += 3;
            for (int i = 0; ok && i < count; ++i) {
                ok = n - pos >= 2;
                if (!ok)
                    break;
                const int len = (body[pos] << 8) | body[pos + 1];
                pos += 2;
                ok = len <= n - pos;
                if (ok) {
                    appendStartCode(&annexB);
                    annexB.insert(annexB.end(), body + pos, body + pos + len);
                    pos += len;
                }
            }
        }
        // An oversized converted header is refused, not cut as in storeHevcHeader, and the earlier
        // header stays in use.
        if (!ok || annexB.size() > static_cast<size_t>(kHevcHeaderMax)) {
            QMC_LOG(QMC_LOG_ERROR, "_OnVideoData %lx, %lx bad HEVC sequence header, size:%d", QMC_PTR(handle()),
                    QMC_PTR(user()), size);
            return true;
        }
        m_hevcHeader.swap(annexB);
        m_hevcFromHvcc = true;
        m_hevcLengthSize = (body[21] & 3) + 1;
        return true;
    }
    const int frameType = tag[0] >> 4;
    if (frameType != 1 && frameType != 2)
        return true;
    const bool key = frameType == 1;
    m_frame.clear();
    // Before any header has arrived m_hevcHeader is empty, and the key frame is raised without a
    // prefix.
    if (key)
        m_frame.assign(m_hevcHeader.begin(), m_hevcHeader.end());
    // The payload format follows the last stored header: length-prefixed units after a converted
    // record, otherwise bytes that are taken as they come.
    if (m_hevcFromHvcc) {
        if (!appendUnits(&m_frame, body, n, m_hevcLengthSize, false, true)) {
            QMC_LOG(QMC_LOG_ERROR, "_OnVideoData %lx, %lx nLen:%d bKeyFrame:%d", QMC_PTR(handle()), QMC_PTR(user()), n,
                    key ? 1 : 0);
            return true;
        }
    } else {
        m_frame.insert(m_frame.end(), body, body + n);
    }
    RaiseData(key ? QMC_DATATYPE_H265_KEY : QMC_DATATYPE_H265, m_frame.data(), static_cast<int>(m_frame.size()), ts,
              ts);
    return true;
}

bool RtmpPlayerStream::_OnVideoData(const uint8_t* tag, int size, uint32_t ts)
{
    if (!tag || size < 2)
        return true;
    // The low four bits of the first byte are the codec id. For 13 the second byte tells the
    // packet kind: 10 is a header to store, 11 an inter frame, 12 a key frame that gets the stored
    // header in front. Unknown ids and kinds are ignored.
    switch (tag[0] & 0x0F) {
    case 7: return onAvc(tag, size, ts);
    case 12: return onHevc12(tag, size, ts);
    case 13:
        if (tag[1] == 10) {
            storeHevcHeader(tag + 2, size - 2);
        } else if (tag[1] == 11) {
            RaiseData(QMC_DATATYPE_H265, tag + 2, size - 2, ts, ts);
        } else if (tag[1] == 12) {
            m_frame.assign(m_hevcHeader.begin(), m_hevcHeader.end());
            m_frame.insert(m_frame.end(), tag + 2, tag + size);
            RaiseData(QMC_DATATYPE_H265_KEY, m_frame.data(), static_cast<int>(m_frame.size()), ts, ts);
        }
        return true;
    case 14:
        if (tag[1] == 0)
            RaiseData(QMC_DATATYPE_QAV_0, tag + 2, size - 2, ts, ts);
        else if (tag[1] == 1)
            RaiseData(QMC_DATATYPE_QAV_1, tag + 2, size - 2, ts, ts);
        return true;
    default: return true;
    }
}

bool RtmpPlayerStream::_OnMetaData(const uint8_t* data, int len, uint32_t)
{
    // Properties that do not occur stay zero. The two strings live in locals and md merely points
    // at them, so the pointers are valid no longer than this call.
    QMC_Metadata_t md;
    memset(&md, 0, sizeof md);
    std::string info, ver;
    bool haveInfo = false, haveVer = false;
    static const char* const kNumbers[] = {"width", "height", "videocodecid", "framerate", "audiosamplerate",
                                           "audiosamplesize", "audiocodecid", "audiochannels", "duration"};
    WalkAmf0Properties(data, len, [&](const std::string& name, const uint8_t* v, int left) -> int {
        if (std::find(std::begin(kNumbers), std::end(kNumbers), name) != std::end(kNumbers)) {
            double x = 0;
            // A number takes 9 bytes, the type marker and an 8-byte double. The visitor returns
            // the bytes used, or -1 for a value it cannot read; the callback below is raised with
            // what was collected either way.
            if (left < 9 || v[0] != AMF0_NUMBER || Amf0ReadNumberValue(v + 1, left - 1, &x) < 0)
                return -1;
            if (name == "width") {
                md.nVideoWidth = toInt(x);
            } else if (name == "height") {
                md.nVideoHeight = toInt(x);
            } else if (name == "videocodecid") {
                if (x == 7)
                    md.nVideoCodecId = 1;
                else if (x == 13)
                    md.nVideoCodecId = 2;
            } else if (name == "framerate") {
                // The bound keeps x * 10000 inside the int range for frameRateFraction: 214748 *
                // 10000 is 2147480000. Zero, negative, NaN or larger rates leave 0/0.
                if (x > 0 && x < 214748)
                    frameRateFraction(x, &md.nVideoFrameRateNum, &md.nVideoFrameRateDen);
            } else if (name == "audiosamplerate") {
                md.nAudioSampleRate = toInt(x);
            } else if (name == "audiosamplesize") {
                md.nAudioSampleBits = toInt(x) * 8;
            } else if (name == "audiocodecid") {
                md.nAudioDataType = x == 7 ? 17 : x == 8 ? 18 : x == 10 ? 23 : 0;
            } else if (name == "audiochannels") {
                md.nAudioChannels = toInt(x);
            } else if (name == "duration") {
                // Seconds on the wire, milliseconds in the struct: 12.5 becomes 12500.
                md.nDuration = toInt(x * 1000);
            }
            return 9;
        }
        if (name == "publisherver" || name == "publisherinfo") {
            std::string text;
            const int used = Amf0ReadString(v, left, &text, true);
            if (used < 0)
                return -1;
            if (name == "publisherver") {
                ver.swap(text);
                haveVer = true;
            } else {
                info.swap(text);
                haveInfo = true;
            }
            return used;
        }
        // Any other property is stepped over by its encoded size.
        return Amf0ValueSize(v, left);
    });
    // Null tells the receiver that the property was absent, as opposed to present and empty.
    md.szPublisherInfo = haveInfo ? info.c_str() : nullptr;
    md.szPublisherVer = haveVer ? ver.c_str() : nullptr;
    QMC_LOG(QMC_LOG_DEBUG, "DataCallback(%lx,%lx,QMC_DATATYPE_METADATA,%lx,%d,0,0)", QMC_PTR(handle()), QMC_PTR(user()),
            QMC_PTR(&md), static_cast<int>(sizeof md));
    QMC_LOG(QMC_LOG_INFO,
            "DataCallback() Metadata width:%d height:%d framerate:%d/%d audioType:%d samrate:%d sambbits:%d "
            "channels:%d pubinfo:%s pubver:%s",
            md.nVideoWidth, md.nVideoHeight, md.nVideoFrameRateNum, md.nVideoFrameRateDen, md.nAudioDataType,
            md.nAudioSampleRate, md.nAudioSampleBits, md.nAudioChannels, info.c_str(), ver.c_str());
    RaiseData(QMC_DATATYPE_METADATA, &md, static_cast<int>(sizeof md), 0, 0);
    return true;
}

} // namespace qmc
