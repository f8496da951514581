/*
 * Turns a stream address into its parts and QBMP messages into bytes and back. On receipt,
 * qbmpNextMessage cuts one message out of the buffer, qbmpMessageFor picks an object by type
 * number, and its decode reads the payload. On sending, encode fills a QbmpSendMsg with a header
 * and a payload pointer, which leads either into the message's own buffer or, for frames, to the
 * caller's bytes. JSON payloads share one set of helpers that treat missing or mistyped members as
 * zero or empty. Frames go through the Qav pack and unpack calls instead, with stream information
 * translated between plain values and small codes.
 */
#include "qbmp_protocol.h"

#include "qbmp_bytes.h"
#include "vkos/vkos_logtext.h"

#include <cJSON.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qbmp_sdk {

// ---- stream address -----------------------------------------------------

AddressError parseQbmpAddress(const char* text, size_t host_limit, QbmpAddress* out)
{
    if (!text)
        return AddressError::Null;
    const std::string s(text);
    const size_t proto_end = s.find("://");
    if (proto_end == std::string::npos || proto_end == 0 || proto_end > 15)
        return AddressError::NoProtocol;
    const size_t host_begin = proto_end + 3;
    const size_t host_end = s.find(':', host_begin);
    if (host_end == std::string::npos || host_end == host_begin || host_end - host_begin > host_limit)
        return AddressError::NoHost;
    const size_t port_end = s.find('/', host_end + 1);
    // At most seven characters are let through, which also keeps the atoi below within the range
    // of an int.
    if (port_end == std::string::npos || port_end == host_end + 1 || port_end - host_end - 1 > 7)
        return AddressError::NoPort;
    const std::string port = s.substr(host_end + 1, port_end - host_end - 1);
    // atoi would accept a sign or stop quietly at a letter, so "80a" has to be refused here before
    // it can read as 80.
    if (port.find_first_not_of("0123456789") != std::string::npos)
        return AddressError::NoPort;
    const int port_num = std::atoi(port.c_str());
    if (port_num <= 0 || port_num > 65535)
        return AddressError::NoPort;
    const size_t mode_end = s.find('/', port_end + 1);
    if (mode_end == std::string::npos || mode_end == port_end + 1 || mode_end - port_end - 1 > kFieldMode - 1)
        return AddressError::NoMode;
    // The name runs up to the first "?token=", not to the next slash, so a stream name may itself
    // contain slashes.
    const size_t name_end = s.find("?token=", mode_end + 1);
    if (name_end == std::string::npos || name_end == mode_end + 1
        || name_end - mode_end - 1 > kFieldStreamName - 1)
        return AddressError::NoStreamName;
    const size_t token_begin = name_end + 7;
    // An empty token is refused as well as one of 512 bytes or more. Whatever follows the marker
    // counts as token, further "?" or "&" included.
    if (token_begin >= s.size() || s.size() - token_begin > kFieldToken - 1)
        return AddressError::NoToken;
    out->protocol = s.substr(0, proto_end);
    out->host = s.substr(host_begin, host_end - host_begin);
    out->port = port_num;
    out->mode = s.substr(port_end + 1, mode_end - port_end - 1);
    out->stream_name = s.substr(mode_end + 1, name_end - mode_end - 1);
    out->token = s.substr(token_begin);
    return AddressError::None;
}

std::string addressForLog(const char* text)
{
    // The marker searched for is the same one parseQbmpAddress uses, so the two must change
    // together. A text without it is passed on whole to maskAddress, and null gives an empty text.
    if (!text)
        return std::string();
    std::string s(text);
    // Everything after "?token=" is the token.
    const size_t t = s.find("?token=");
    if (t != std::string::npos)
        s.resize(t);
    return vkos::maskAddress(s);
}

// ---- framing ------------------------------------------------------------

int qbmpNextMessage(const uint8_t* buf, size_t len, size_t max_message, QbmpMsgView* out)
{
    // Zero asks the caller to read more and call again with the longer buffer; out is untouched
    // unless the result is 1.
    if (len < kQbmpHeaderSize)
        return 0;
    // Bytes 0 and 1 hold the type, bytes 2 to 5 the payload length, which does not count the
    // header itself.
    const uint32_t payload = getU32(buf + 2);
    // This has to come before the completeness test, or a length that can never fit would keep the
    // caller waiting for more bytes forever. Subtracting from max_message rather than adding to
    // payload avoids overflow: with a limit of 1024, 1018 is accepted and 1019 is malformed.
    if (max_message < kQbmpHeaderSize || payload > max_message - kQbmpHeaderSize)
        return -1;
    if (len - kQbmpHeaderSize < payload)
        return 0;
    out->type = getU16(buf);
    // The view points into buf and copies nothing, so it holds only while those bytes stay in
    // place. The caller moves on by total, which is 6 for a message without payload.
    out->payload = buf + kQbmpHeaderSize;
    out->payload_len = payload;
    out->total = kQbmpHeaderSize + payload;
    return 1;
}

// ---- JSON helpers -------------------------------------------------------

bool qbmpParseJson(const uint8_t* payload, uint32_t len, cJSON** out)
{
    *out = nullptr;
    // Leading blanks and control bytes, zero bytes included, are skipped. A payload made only of
    // them counts as empty and succeeds with a null object, which the readers below take as all
    // members missing.
    uint32_t i = 0;
    while (i < len && payload[i] <= 0x20)
        ++i;
    if (i == len)
        return true;
    const char* end = nullptr;
    // The length is passed because the payload has no terminating zero. The last argument 0 lets
    // bytes after the JSON value pass without an error. The caller owns the tree and must delete
    // it.
    cJSON* j = cJSON_ParseWithLengthOpts(reinterpret_cast<const char*>(payload + i), len - i, &end, 0);
    if (!j)
        return false;
    *out = j;
    return true;
}

int qbmpJsonInt(const cJSON* obj, const char* key)
{
    // Zero stands for a missing member, a wrong type and a real zero alike, so callers cannot tell
    // these apart. A null object is allowed and comes from an empty payload.
    if (!obj || !cJSON_IsObject(obj))
        return 0;
    const cJSON* v = cJSON_GetObjectItem(obj, key); // letter case ignored
    if (!v || !cJSON_IsNumber(v))
        return 0;
    // cJSON has already clamped numbers beyond the int range to its limits and dropped any
    // fraction.
    return v->valueint;
}

std::string qbmpJsonText(const cJSON* obj, const char* key, size_t field)
{
    if (!obj || !cJSON_IsObject(obj))
        return std::string();
    const cJSON* v = cJSON_GetObjectItem(obj, key);
    if (!v || !cJSON_IsString(v) || !v->valuestring)
        return std::string();
    std::string s(v->valuestring);
    // A field of 8 keeps 7 bytes, as if the text sat in a fixed array with its end mark. Field 0
    // turns the cut off, for callers that must see the true length.
    if (field > 0 && s.size() > field - 1)
        s.resize(field - 1);
    return s;
}

// Reads a 64-bit value sent as decimal text; anything that is not a plain number in range gives 0.
static uint64_t jsonU64Text(const cJSON* obj, const char* key)
{
    const std::string s = qbmpJsonText(obj, key, 0);
    // strtoull would take blanks and a minus sign, hence the digits-only test. The largest 64-bit
    // value has 20 digits, so longer texts are refused at once, even when they only carry leading
    // zeros.
    if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    // strtoull leaves errno alone on success, so an old ERANGE would otherwise turn a good value
    // into 0. A 20-digit text can still be too large, which is what the check after the call
    // catches.
    errno = 0;
    const unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
    return errno == ERANGE ? 0 : v;
}

// Decimal text of a 64-bit value (snprintf keeps std's unique symbols out
// of the library's exports).
static std::string u64Text(uint64_t v)
{
    // The longest value takes 20 digits and the end mark, so 24 bytes are enough.
    char buf[24];
    snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v));
    return buf;
}

namespace {
// Frees the parsed tree on every way out of a decode, the early returns included; deleting a null
// tree does nothing. It must not be copied, since both copies would delete the same tree.
struct JsonHolder {
    cJSON* j = nullptr;
    ~JsonHolder() { cJSON_Delete(j); }
};
} // namespace

// ---- base ---------------------------------------------------------------

static void writeHeader(QbmpSendMsg* out, uint16_t type, uint32_t payload_len)
{
    // The length written here is that of the payload alone; qbmpNextMessage adds the header size
    // back when it reads the message.
    putU16(out->header, type);
    putU32(out->header + 2, payload_len);
    out->header_len = kQbmpHeaderSize;
}

int QbmpMessage::encode(QbmpSendMsg* out) const
{
    // A message without a class of its own is just the six header bytes with length 0. Clearing
    // the rest matters when the caller reuses a QbmpSendMsg that held an earlier payload.
    writeHeader(out, m_type, 0);
    out->owned.clear();
    out->payload = nullptr;
    out->payload_len = 0;
    out->m_frame_type = 0;
    return 0;
}

// The payload of a header-only type is ignored rather than refused, whatever its length.
int QbmpMessage::decode(const uint8_t*, uint32_t)
{
    return 0;
}

int QbmpMessage::encodeJson(QbmpSendMsg* out, cJSON* object) const
{
    // The cJSON add calls accept a null object, so the encoders don't check cJSON_CreateObject
    // themselves; its failure ends here as -1.
    if (!object)
        return -1;
    char* text = cJSON_PrintUnformatted(object);
    // The tree belongs to this function from the call on and is freed before the text is checked,
    // so callers must not touch it again on success or failure.
    cJSON_Delete(object);
    if (!text)
        return -1;
    const size_t n = std::strlen(text);
    out->owned.assign(reinterpret_cast<uint8_t*>(text), reinterpret_cast<uint8_t*>(text) + n);
    cJSON_free(text);
    // payload points into the message's own vector. A plain copy of the QbmpSendMsg would still
    // point at the source's buffer, and changing owned afterwards can leave the pointer dangling.
    out->payload = out->owned.data();
    out->payload_len = static_cast<uint32_t>(n);
    out->m_frame_type = 0;
    writeHeader(out, m_type, out->payload_len);
    return 0;
}

int QbmpMessage::encodeBytes(QbmpSendMsg* out, const uint8_t* data, uint32_t len) const
{
    out->owned.assign(data, data + len);
    out->payload = out->owned.data();
    out->payload_len = len;
    out->m_frame_type = 0;
    writeHeader(out, m_type, len);
    return 0;
}

// ---- JSON messages ------------------------------------------------------

static bool fits(const std::string& s, size_t field)
{
    // One byte is kept free for an end mark, so a field of 8 takes texts of up to 7 bytes.
    return s.size() <= field - 1;
}

int QbmpMessagePayloadHandshakeReq::encode(QbmpSendMsg* out) const
{
    // Sending refuses an overlong text, whereas decode cuts it to its field. The check stands
    // before the object is created so that the early return has nothing to free.
    if (!fits(mode, kFieldMode) || !fits(stream_name, kFieldStreamName) || !fits(token, kFieldToken)
        || !fits(public_key, kFieldPublicKey) || !fits(encrypt_method, kFieldEncryptMethod))
        return -1;
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "mode", mode.c_str());
    cJSON_AddStringToObject(o, "stream_name", stream_name.c_str());
    cJSON_AddStringToObject(o, "token", token.c_str());
    cJSON_AddNumberToObject(o, "role", role);
    cJSON_AddStringToObject(o, "public_key", public_key.c_str());
    cJSON_AddStringToObject(o, "encrypt_method", encrypt_method.c_str());
    return encodeJson(out, o);
}

int QbmpMessagePayloadHandshakeReq::decode(const uint8_t* p, uint32_t n)
{
    JsonHolder h;
    // The holder receives the tree through its member, so it is freed when the function returns.
    // An empty payload is no error and leaves all fields empty and role 0.
    if (!qbmpParseJson(p, n, &h.j))
        return -1;
    mode = qbmpJsonText(h.j, "mode", kFieldMode);
    stream_name = qbmpJsonText(h.j, "stream_name", kFieldStreamName);
    token = qbmpJsonText(h.j, "token", kFieldToken);
    role = qbmpJsonInt(h.j, "role");
    public_key = qbmpJsonText(h.j, "public_key", kFieldPublicKey);
    encrypt_method = qbmpJsonText(h.j, "encrypt_method", kFieldEncryptMethod);
    return 0;
}

int QbmpMessagePayloadRes::encode(QbmpSendMsg* out) const
{
    if (!fits(public_key, kFieldPublicKey))
        return -1;
    cJSON* o = cJSON_CreateObject();
    cJSON_AddNumberToObject(o, "result", result);
    cJSON_AddStringToObject(o, "public_key", public_key.c_str());
    return encodeJson(out, o);
}

int QbmpMessagePayloadRes::decode(const uint8_t* p, uint32_t n)
{
    JsonHolder h;
    if (!qbmpParseJson(p, n, &h.j))
        return -1;
    result = qbmpJsonInt(h.j, "result");
    // The key is read uncut so that its real length is seen. One of 511 bytes is kept; one of 512
    // is dropped whole and flagged, since a shortened key would look like a usable one. The flag
    // also tells this case from a key that was simply absent.
    const std::string key = qbmpJsonText(h.j, "public_key", 0);
    public_key_too_long = key.size() >= kFieldPublicKey;
    public_key = public_key_too_long ? std::string() : key;
    return 0;
}

int QbmpMessagePayloadPlaybackSpeedReq::encode(QbmpSendMsg* out) const
{
    if (!fits(speed, kFieldSpeed))
        return -1;
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "speed", speed.c_str());
    return encodeJson(out, o);
}

int QbmpMessagePayloadPlaybackSpeedReq::decode(const uint8_t* p, uint32_t n)
{
    JsonHolder h;
    if (!qbmpParseJson(p, n, &h.j))
        return -1;
    // A longer text is no speed at all; cutting it could turn "1/160" into a
    // valid code.
    const std::string s = qbmpJsonText(h.j, "speed", 0);
    // Texts of up to 7 bytes are kept even if they are no known speed; speedCode does the
    // matching.
    speed = fits(s, kFieldSpeed) ? s : std::string();
    return 0;
}

int QbmpMessageIntPayload::encode(QbmpSendMsg* out) const
{
    cJSON* o = cJSON_CreateObject();
    // m_key is a stored pointer, not a copy, so the string given to the constructor must outlive
    // the message. The derived classes pass literals.
    cJSON_AddNumberToObject(o, m_key, value);
    return encodeJson(out, o);
}

int QbmpMessageIntPayload::decode(const uint8_t* p, uint32_t n)
{
    JsonHolder h;
    if (!qbmpParseJson(p, n, &h.j))
        return -1;
    // A missing member overwrites the preset value with 0: a heartbeat object starts with 20000,
    // but reads 0 after decoding an empty payload.
    value = qbmpJsonInt(h.j, m_key);
    return 0;
}

int QbmpMessagePayloadPlaybackStartTimeReq::encode(QbmpSendMsg* out) const
{
    cJSON* o = cJSON_CreateObject();
    // Sent as text because a JSON number in cJSON is a double, which cannot hold every integer
    // above 2 to the power 53.
    cJSON_AddStringToObject(o, "start_time", u64Text(start_time).c_str());
    return encodeJson(out, o);
}

int QbmpMessagePayloadPlaybackStartTimeReq::decode(const uint8_t* p, uint32_t n)
{
    JsonHolder h;
    if (!qbmpParseJson(p, n, &h.j))
        return -1;
    start_time = jsonU64Text(h.j, "start_time");
    return 0;
}

int QbmpMessagePayloadPlaybackProgressInfo::encode(QbmpSendMsg* out) const
{
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "cur_date_time", u64Text(cur_date_time).c_str());
    cJSON_AddNumberToObject(o, "duration", duration);
    cJSON_AddNumberToObject(o, "cur_time", cur_time);
    return encodeJson(out, o);
}

int QbmpMessagePayloadPlaybackProgressInfo::decode(const uint8_t* p, uint32_t n)
{
    JsonHolder h;
    if (!qbmpParseJson(p, n, &h.j))
        return -1;
    // The date value travels as text like the start time, while the two int values are plain JSON
    // numbers.
    cur_date_time = jsonU64Text(h.j, "cur_date_time");
    duration = qbmpJsonInt(h.j, "duration");
    cur_time = qbmpJsonInt(h.j, "cur_time");
    return 0;
}

int QbmpMessageTextPayload::encode(QbmpSendMsg* out) const
{
    if (!fits(text, kFieldDescribe))
        return -1;
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, m_key, text.c_str());
    return encodeJson(out, o);
}

int QbmpMessageTextPayload::decode(const uint8_t* p, uint32_t n)
{
    JsonHolder h;
    if (!qbmpParseJson(p, n, &h.j))
        return -1;
    // A received text is cut to 63 bytes, while encode refuses to send one that long or longer
    // than the field allows.
    text = qbmpJsonText(h.j, m_key, kFieldDescribe);
    return 0;
}

// ---- user data ----------------------------------------------------------

int QbmpUserData::encode(QbmpSendMsg* out) const
{
    // The full 512 bytes may be used, with none held back for an end mark, because the data is
    // counted bytes and not text.
    if (!data || length == 0 || length > kFieldUserData)
        return -1;
    return encodeBytes(out, data, length);
}

int QbmpUserData::decode(const uint8_t* p, uint32_t n)
{
    // Only the pointer is kept, so the data is valid no longer than the receive buffer behind it.
    // Anyone who needs it later has to copy it.
    data = p;
    length = n;
    return 0;
}

// ---- frames -------------------------------------------------------------

int qavTypeForKind(int kind)
{
    switch (kind) {
    case QBMP_DATA_AUDIO: return QAV_FRAME_AUDIO;
    case QBMP_DATA_VIDEO_KEY: return QAV_FRAME_VIDEO_I;
    case QBMP_DATA_VIDEO_P: return QAV_FRAME_VIDEO_P;
    case QBMP_DATA_VIDEO_B: return QAV_FRAME_VIDEO_B;
    case QBMP_DATA_EXTRA: return QAV_FRAME_EXTRA;
    // The -1 makes QbmpFrameData::encode refuse the frame before anything is packed.
    default: return -1;
    }
}

int kindForQavType(uint32_t qav_type)
{
    switch (qav_type) {
    case QAV_FRAME_AUDIO: return QBMP_DATA_AUDIO;
    case QAV_FRAME_VIDEO_I: return QBMP_DATA_VIDEO_KEY;
    case QAV_FRAME_VIDEO_P: return QBMP_DATA_VIDEO_P;
    case QAV_FRAME_VIDEO_B: return QBMP_DATA_VIDEO_B;
    case QAV_FRAME_EXTRA: return QBMP_DATA_EXTRA;
    // Unknown types all become QBMP_DATA_OTHER, which qavTypeForKind does not map back, so such a
    // frame cannot be sent on under that kind.
    default: return QBMP_DATA_OTHER;
    }
}

namespace {
// The position in this table plus one is the code in the frame header: 4000 is 1, 16000 is 4,
// 48000 is 10. Reordering or inserting entries changes what the other side reads, and ratePlain's
// upper bound of 10 must match the table's length.
const int kRates[] = {4000, 8000, 11025, 16000, 20000, 22050, 24000, 32000, 44100, 48000};

// The two number sets differ from the third entry on: plain 3 becomes 4 and plain 6 becomes 5.
// audioCodecPlain is the reverse, so both switches must be changed together; 0 means no known
// codec.
uint32_t audioCodecCode(int v)
{
    switch (v) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 6: return 5;
    default: return 0;
    }
}
int audioCodecPlain(uint32_t c)
{
    switch (c) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 5: return 6;
    default: return 0;
    }
}
uint32_t bitsCode(int v)
{
    switch (v) {
    case 8: return 1;
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}
int bitsPlain(uint32_t c)
{
    // The codes rise in steps of 8 bits, so code 2 gives 16 and code 4 gives 32; anything else
    // gives 0.
    return (c >= 1 && c <= 4) ? int(c) * 8 : 0;
}
uint32_t rateCode(int v)
{
    for (unsigned i = 0; i < sizeof kRates / sizeof kRates[0]; ++i)
        if (kRates[i] == v)
            return i + 1;
    return 0;
}
int ratePlain(uint32_t c)
{
    return (c >= 1 && c <= 10) ? kRates[c - 1] : 0;
}
} // namespace

void metaToEncodeInfo(const QbmpStreamMeta& m, int qav_type, QavEncodeInfo* e)
{
    // Items that don't apply to the frame type stay zero, with their valid flag unset.
    std::memset(e, 0, sizeof *e);
    const bool video = qav_type != QAV_FRAME_AUDIO;
    // A key frame carries both the video and the audio items, so a receiver can learn the whole
    // stream from it. P and B frames carry video items only, audio frames audio items only.
    const bool audio = qav_type == QAV_FRAME_AUDIO || qav_type == QAV_FRAME_VIDEO_I;
    if (video) {
        e->flags |= QAV_ENCODE_VIDEO_VALID;
        e->video_codec = (m.video_codec >= 1 && m.video_codec <= 5) ? uint32_t(m.video_codec) : 0;
        // The rate travels as a fraction over 10000, so 12.5 becomes 125000. The range test comes
        // before the cast because converting a double that doesn't fit is undefined; negative
        // rates and NaN fail it too and give 0.
        const double num = m.fps * 10000.0;
        e->fps_num = (num > 0 && num < 4294967295.0) ? static_cast<uint32_t>(num) : 0;
        e->fps_den = 10000;
        e->width = static_cast<uint16_t>(m.width);
        e->height = static_cast<uint16_t>(m.height);
    }
    if (audio) {
        e->flags |= QAV_ENCODE_AUDIO_VALID;
        e->audio_codec = audioCodecCode(m.audio_codec);
        e->channels = static_cast<uint32_t>(m.channels) & 0xFF;
        e->bits = bitsCode(m.bits);
        e->sample_rate = rateCode(m.sample_rate);
    }
    e->encrypt_type = m.encrypted == 1 ? QAV_ENCRYPT_ON : QAV_ENCRYPT_NONE;
    e->encrypt_method = static_cast<uint32_t>(m.encrypt_method);
}

QbmpStreamMeta metaFromEncodeInfo(const QavEncodeInfo& e)
{
    QbmpStreamMeta m{};
    if (e.flags & QAV_ENCODE_VIDEO_VALID) {
        m.video_codec = static_cast<int32_t>(e.video_codec);
        // A zero denominator gives a rate of 0 instead of a division by zero. Values whose valid
        // flag is missing keep the zero they were initialised with.
        m.fps = e.fps_den ? double(e.fps_num) / double(e.fps_den) : 0.0;
        m.width = e.width;
        m.height = e.height;
    }
    if (e.flags & QAV_ENCODE_AUDIO_VALID) {
        m.audio_codec = audioCodecPlain(e.audio_codec);
        m.channels = static_cast<int32_t>(e.channels);
        m.bits = bitsPlain(e.bits);
        m.sample_rate = ratePlain(e.sample_rate);
    }
    m.encrypted = e.encrypt_type == QAV_ENCRYPT_ON ? 1 : 0;
    return m;
}

bool metaDiffers(const QbmpStreamMeta& a, const QbmpStreamMeta& b)
{
    // Rates are compared with a tolerance because they may have gone through the fraction and
    // back. One step of that fraction is 0.0001, ten times the tolerance, so a real change of one
    // step still counts.
    return a.video_codec != b.video_codec || a.audio_codec != b.audio_codec || a.width != b.width
        || a.height != b.height || a.channels != b.channels || a.sample_rate != b.sample_rate
        || a.bits != b.bits || a.encrypted != b.encrypted || a.encrypt_method != b.encrypt_method
        || std::fabs(a.fps - b.fps) > 0.00001;
}

int QbmpFrameData::encode(QbmpSendMsg* out) const
{
    const int qav = qavTypeForKind(kind);
    if (qav < 0 || !data || length == 0)
        return -1;
    QavFrameInfo f{};
    f.frame_type = static_cast<uint32_t>(qav);
    f.data = data;
    f.data_len = length;
    f.attr = attribute;
    f.encrypt_value = encrypt_value;
    f.timestamp = timestamp;
    QavEncodeInfo e{};
    metaToEncodeInfo(meta, qav, &e);
    // The Qav header is packed directly behind the six message bytes in the same array, which
    // leaves it 122 of the 128 bytes.
    const int h = QavPackFrameHeader(&f, &e, out->header + kQbmpHeaderSize,
                                     sizeof out->header - kQbmpHeaderSize);
    // The sum is formed in 64 bits, since in 32 bits a huge length could wrap round and pass the
    // check.
    if (h < 0 || uint64_t(h) + length > 0xFFFFFFFFull - kQbmpHeaderSize)
        return -1;
    putU16(out->header, QBMP_MSG_FRAME);
    // The wire length covers the Qav header and the frame data, while payload_len below counts the
    // data alone. With a Qav header of 40 bytes and 1000 bytes of data, the wire says 1040,
    // header_len is 46 and size() gives 1046.
    putU32(out->header + 2, static_cast<uint32_t>(h) + length);
    out->header_len = kQbmpHeaderSize + static_cast<uint32_t>(h);
    out->owned.clear();
    out->payload = data; // copied when the message is queued
    out->payload_len = length;
    out->m_frame_type = qav;
    return 0;
}

int QbmpFrameData::decode(const uint8_t* p, uint32_t n)
{
    // Fills only the receiving members; kind and meta keep their values, and kindForQavType and
    // metaFromEncodeInfo do the translation.
    return QavUnpackFrame(p, n, &frame, &enc) < 0 ? -1 : 0;
}

// ---- factory ------------------------------------------------------------

std::unique_ptr<QbmpMessage> qbmpMessageFor(uint16_t type)
{
    // Classes that serve several types get the number passed in, because encode writes it into the
    // header. A new type needs a case here, or it comes back as null like an unknown one.
    switch (type) {
    case QBMP_MSG_HANDSHAKE_REQ: return std::make_unique<QbmpMessagePayloadHandshakeReq>();
    case QBMP_MSG_HANDSHAKE_RES:
    case QBMP_MSG_PLAYBACK_SPEED_RES:
    case QBMP_MSG_PLAYBACK_SKIP_RES:
    case QBMP_MSG_PLAYBACK_START_TIME_RES:
    case QBMP_MSG_TALK_START_RES:
    case QBMP_MSG_TALK_STOP_RES: return std::make_unique<QbmpMessagePayloadRes>(type);
    case QBMP_MSG_RESERVED_257: return std::make_unique<QbmpMessage>(type);
    case QBMP_MSG_FRAME: return std::make_unique<QbmpFrameData>();
    case QBMP_MSG_CRYPT_PASSWD_1:
    case QBMP_MSG_CUSTOM_DATA:
    case QBMP_MSG_USER_DATA_261:
    case QBMP_MSG_CRYPT_PASSWD_2:
    case QBMP_MSG_CRYPT_PASSWD_3: return std::make_unique<QbmpUserData>(type);
    case QBMP_MSG_PLAYBACK_SPEED_REQ: return std::make_unique<QbmpMessagePayloadPlaybackSpeedReq>();
    case QBMP_MSG_PLAYBACK_SKIP_REQ: return std::make_unique<QbmpMessagePayloadPlaybackSkipReq>();
    case QBMP_MSG_PLAYBACK_START_TIME_REQ: return std::make_unique<QbmpMessagePayloadPlaybackStartTimeReq>();
    case QBMP_MSG_PLAYBACK_FILE_DURATION: return std::make_unique<QbmpMessagePayloadPlaybackFileDuration>();
    case QBMP_MSG_PLAYBACK_FILE_OVER: return std::make_unique<QbmpMessagePayloadPlaybackFileOver>();
    case QBMP_MSG_IFRAME_REQ:
    case QBMP_MSG_VOD_DOWN_READY_ACK: return std::make_unique<QbmpMessage>(type);
    case QBMP_MSG_VOD_DOWN_READY: return std::make_unique<QbmpMessageVodDownReady>();
    case QBMP_MSG_TALK_START: return std::make_unique<QbmpMessageTalkStart>();
    case QBMP_MSG_TALK_STOP: return std::make_unique<QbmpMessageTalkStop>();
    case QBMP_MSG_PLAYBACK_PROGRESS: return std::make_unique<QbmpMessagePayloadPlaybackProgressInfo>();
    case QBMP_MSG_LIVE_STREAM_TYPE_CHANGE: return std::make_unique<QbmpMessagePayloadLiveStreamTypeChange>();
    case QBMP_MSG_EVENT_CONN_LIMIT: return std::make_unique<QbmpMessageEventNotify>(type);
    case QBMP_MSG_HEARTBEAT_PING: return std::make_unique<QbmpMessageHeartBeatPing>();
    case QBMP_MSG_HEARTBEAT_PONG: return std::make_unique<QbmpMessageHeartBeatPong>();
    default:
        // The event numbers 769 to 784 are handled as a range here, while 785 has its own case
        // above.
        if (type >= QBMP_MSG_EVENT_FIRST && type <= QBMP_MSG_EVENT_LAST)
            return std::make_unique<QbmpMessageEventNotify>(type);
        return nullptr;
    }
}

int speedCode(const std::string& t)
{
    static const struct { const char* text; int code; } kCodes[] = {
        {"0", 0}, {"1/16", 109}, {"1/8", 108}, {"1/4", 107}, {"1/2", 106}, {"1", 100},
        {"2", 101}, {"4", 102}, {"8", 103}, {"16", 104}, {"100", 105}};
    // The match is exact, so "1.0" or " 1" is not found. An unknown text gives 0, the same code as
    // "0".
    for (const auto& c : kCodes)
        if (t == c.text)
            return c.code;
    return 0;
}

} // namespace qbmp_sdk
