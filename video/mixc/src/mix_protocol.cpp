/*
 * Translates between QBMP bytes and plain structs: it cuts the stream address, writes and reads
 * the message header, and builds and parses the JSON payloads. Each json() fills a cJSON object
 * and returns an empty string when memory runs out. Each decode() parses first and then overwrites
 * just the fields whose key is present with the expected type, so the initial values in the header
 * serve as the defaults.
 */
#include "mix_protocol.h"

#include "qbmp_bytes.h"
#include "qbmp_protocol.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace mix {
namespace protocol {
namespace qbmp {

namespace {

using JsonPtr = std::unique_ptr<cJSON, void (*)(cJSON*)>;

// The pointer may hold null when memory ran out; callers test it before adding members. The
// deleter frees a half-built object on an early return.
JsonPtr newObject()
{
    return JsonPtr(cJSON_CreateObject(), cJSON_Delete);
}

// Compact text of the object, or "" when memory ran out.
std::string print(const JsonPtr& obj)
{
    if (!obj)
        return std::string();
    char* text = cJSON_PrintUnformatted(obj.get());
    if (!text)
        return std::string();
    std::string s(text);
    // The text belongs to cJSON's allocator, so it is copied into the string first and then
    // released with cJSON_free.
    cJSON_free(text);
    return s;
}

// Parses within the payload's length; an empty payload reads as an object
// without keys.
bool parse(const uint8_t* p, uint32_t n, JsonPtr* out)
{
    cJSON* j = nullptr;
    if (!qbmp_sdk::qbmpParseJson(p, n, &j))
        return false;
    out->reset(j);
    return true;
}

// Gives null for a missing key and for a JSON value that is not an object, so the readers below
// leave their defaults alone. The result points into obj and is valid no longer than obj.
const cJSON* member(const JsonPtr& obj, const char* key)
{
    if (!obj || !cJSON_IsObject(obj.get()))
        return nullptr;
    return cJSON_GetObjectItem(obj.get(), key); // letter case ignored
}

void readInt(const JsonPtr& obj, const char* key, int* v)
{
    const cJSON* m = member(obj, key);
    if (m && cJSON_IsNumber(m))
        *v = m->valueint; // cJSON saturates out-of-range numbers
}

void readText(const JsonPtr& obj, const char* key, std::string* v)
{
    const cJSON* m = member(obj, key);
    if (m && cJSON_IsString(m) && m->valuestring)
        *v = m->valuestring;
}

void readU64Text(const JsonPtr& obj, const char* key, uint64_t* v)
{
    // The value travels as text because cJSON keeps numbers as doubles, which are exact only up to
    // 2^53. A JSON number here is ignored. Text without leading digits gives 0, and too large a
    // value gives the largest 64-bit number.
    const cJSON* m = member(obj, key);
    if (m && cJSON_IsString(m) && m->valuestring)
        *v = std::strtoull(m->valuestring, nullptr, 10);
}

// Finds `what` in text from `from`; npos when missing.
size_t find(const std::string& text, const char* what, size_t from)
{
    return from > text.size() ? std::string::npos : text.find(what, from);
}

} // namespace

// ---- address ----------------------------------------------------------------

AddressError parseAddress(const char* text, Address* out)
{
    if (!text || !out)
        return AddressError::Null;
    const std::string s(text);
    Address a;
    const size_t sep = s.find("://");
    if (sep == std::string::npos)
        return AddressError::NoScheme;
    a.scheme = s.substr(0, sep);
    const size_t host_from = sep + 3;
    const size_t colon = find(s, ":", host_from);
    if (colon == std::string::npos)
        return AddressError::NoHost;
    a.host = s.substr(host_from, colon - host_from);
    const size_t slash1 = find(s, "/", colon + 1);
    if (slash1 == std::string::npos)
        return AddressError::NoPort;
    // Leading digits only; bounded so a long run of digits cannot overflow.
    long port = 0;
    for (size_t i = colon + 1; i < slash1 && s[i] >= '0' && s[i] <= '9'; ++i) {
        port = port * 10 + (s[i] - '0');
        // A port that grows past 214748364 comes out as -1 and not as an AddressError. Smaller
        // values are not range checked here: 70000 is passed on, so the caller has to refuse it.
        if (port > 0x7FFFFFFF / 10) {
            port = -1;
            break;
        }
    }
    a.port = static_cast<int>(port);
    const size_t slash2 = find(s, "/", slash1 + 1);
    if (slash2 == std::string::npos)
        return AddressError::NoMode;
    a.mode = s.substr(slash1 + 1, slash2 - slash1 - 1);
    const size_t tok = find(s, "?token=", slash2 + 1);
    if (tok == std::string::npos)
        return AddressError::NoStreamName;
    // The name runs up to "?token=", so slashes inside it are kept: "a/b?token=t" gives the stream
    // "a/b". The token is everything after that, further parameters included.
    a.stream_name = s.substr(slash2 + 1, tok - slash2 - 1);
    a.token = s.substr(tok + 7);
    if (a.token.empty())
        return AddressError::EmptyToken;
    *out = std::move(a);
    return AddressError::None;
}

std::string addressForLog(const char* text)
{
    return qbmp_sdk::addressForLog(text);
}

// ---- framing ----------------------------------------------------------------

void QbmpMessageHeader::encode(uint8_t out[kHeaderSize]) const
{
    // The type takes bytes 0 and 1 and the length bytes 2 to 5, written one after the other so
    // that struct padding never reaches the wire.
    qbmp_sdk::putU16(out, type);
    qbmp_sdk::putU32(out + 2, length);
}

void QbmpMessageHeader::decode(const uint8_t in[kHeaderSize])
{
    type = qbmp_sdk::getU16(in);
    length = qbmp_sdk::getU32(in + 2);
}

std::string QbmpMessage::encode() const
{
    uint8_t h[kHeaderSize];
    m_header.encode(h);
    // Built with an explicit length, because header bytes may be zero and would end a C string
    // early.
    std::string out(reinterpret_cast<const char*>(h), kHeaderSize);
    out += m_payload;
    return out;
}

// ---- payloads ---------------------------------------------------------------

std::string QbmpMessagePayloadHandshakeReq::json() const
{
    JsonPtr o = newObject();
    // cJSON prints members in the order they were added, so the order of these calls is the key
    // order on the wire. The first failed call stops the chain.
    if (!o || !cJSON_AddStringToObject(o.get(), "mode", mode.c_str()) ||
        !cJSON_AddStringToObject(o.get(), "stream_name", stream_name.c_str()) ||
        !cJSON_AddStringToObject(o.get(), "token", token.c_str()) ||
        !cJSON_AddNumberToObject(o.get(), "role", role))
        return std::string();
    return print(o);
}

bool QbmpMessagePayloadRes::decode(const uint8_t* p, uint32_t n)
{
    JsonPtr o(nullptr, cJSON_Delete);
    if (!parse(p, n, &o))
        return false;
    readInt(o, "result", &result);
    return true;
}

std::string QbmpMessagePayloadPlaybackSpeedReq::json() const
{
    JsonPtr o = newObject();
    if (!o || !cJSON_AddStringToObject(o.get(), "speed", speed.c_str()))
        return std::string();
    return print(o);
}

std::string QbmpMessagePayloadPlaybackSkipReq::json() const
{
    JsonPtr o = newObject();
    if (!o || !cJSON_AddNumberToObject(o.get(), "start_pos", start_pos))
        return std::string();
    return print(o);
}

std::string QbmpMessagePayloadPlaybackStartTimeReq::json() const
{
    JsonPtr o = newObject();
    // Sent as decimal text so that all 64 bits survive; as a JSON number, values above 2^53 could
    // lose their low digits.
    const std::string t = std::to_string(start_time);
    if (!o || !cJSON_AddStringToObject(o.get(), "start_time", t.c_str()))
        return std::string();
    return print(o);
}

bool QavMessagePayloadPlaybackFileDuration::decode(const uint8_t* p, uint32_t n)
{
    JsonPtr o(nullptr, cJSON_Delete);
    if (!parse(p, n, &o))
        return false;
    readInt(o, "duration", &duration);
    return true;
}

bool QavFrameMetaData::decode(const uint8_t* p, uint32_t n)
{
    JsonPtr o(nullptr, cJSON_Delete);
    if (!parse(p, n, &o))
        return false;
    readInt(o, "duration", &duration);
    return true;
}

bool QbmpMessagePayloadPlaybackProgressInfo::decode(const uint8_t* p, uint32_t n)
{
    JsonPtr o(nullptr, cJSON_Delete);
    if (!parse(p, n, &o))
        return false;
    // The three keys are independent: one that is missing keeps its 0 and the others are still
    // taken. The date time has to be a string, the other two numbers.
    readU64Text(o, "cur_date_time", &cur_date_time);
    readInt(o, "duration", &duration);
    readInt(o, "cur_time", &cur_time);
    return true;
}

bool QbmpMessageVodDownReady::decode(const uint8_t* p, uint32_t n)
{
    JsonPtr o(nullptr, cJSON_Delete);
    if (!parse(p, n, &o))
        return false;
    readText(o, "describe", &describe);
    return true;
}

std::string QbmpMessageTalkStart::json() const
{
    JsonPtr o = newObject();
    if (!o || !cJSON_AddStringToObject(o.get(), "info", info.c_str()))
        return std::string();
    return print(o);
}

bool QbmpMessageEventNotify::decode(const uint8_t* p, uint32_t n)
{
    JsonPtr o(nullptr, cJSON_Delete);
    if (!parse(p, n, &o))
        return false;
    // A payload without the key decodes successfully and leaves event at -1, so callers must check
    // the range as well as the return value.
    readInt(o, "event", &event);
    return true;
}

std::string QbmpMessageHeartBeatPing::json() const
{
    JsonPtr o = newObject();
    if (!o || !cJSON_AddNumberToObject(o.get(), "timeout", timeout))
        return std::string();
    return print(o);
}

bool QbmpMessageHeartBeatPing::decode(const uint8_t* p, uint32_t n)
{
    JsonPtr o(nullptr, cJSON_Delete);
    if (!parse(p, n, &o))
        return false;
    readInt(o, "timeout", &timeout);
    return true;
}

} // namespace qbmp
} // namespace protocol
} // namespace mix
