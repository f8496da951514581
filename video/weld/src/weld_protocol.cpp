/*
 * Converts Weld headers and the connect request and response between structs and big-endian bytes,
 * and sorts message types into groups. Encoders allocate a buffer that passes to the caller;
 * decoders check the size before each read and report kShortPayload when bytes are missing. A
 * connect request has to be filled by set() before it is encoded, since encode() relies on the
 * stored lengths.
 */
#include "weld_protocol.h"

#include <cstring>

namespace weld {

namespace {
// Writes the high byte first whatever the host's byte order: 0x0C01 becomes 0C 01.
void Put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void Put32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
uint16_t Get16(const uint8_t *p)
{
    return uint16_t((p[0] << 8) | p[1]);
}
uint32_t Get32(const uint8_t *p)
{
    // The casts come before the shifts because a byte of 0x80 or more, promoted to int, would not
    // fit after a shift by 24.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
} // namespace

// Offsets are type 0, length 2, pts 6 and dts 10; the last field ends at byte 14, which is
// kHeaderSize. DecodeHeader() must use the same offsets.
void EncodeHeader(const Header &h, uint8_t out[kHeaderSize])
{
    Put16(out, h.type);
    Put32(out + 2, h.length);
    Put32(out + 6, h.pts);
    Put32(out + 10, h.dts);
}

Header DecodeHeader(const uint8_t in[kHeaderSize])
{
    return Header{Get16(in), Get32(in + 2), Get32(in + 6), Get32(in + 10)};
}

// The ranges have gaps: 0x0D04 is a data type, while 0x0D05 is not. The receive loop ends the
// stream on a type that falls in no group.
bool IsDataType(uint32_t t)
{
    return (t >= 0x0D01 && t <= 0x0D04) || (t >= 0x0D0E && t <= 0x0D12) || t == 0x0D1F || t == 0x0DF0
        || t == 0x0DF1;
}

bool IsServerEvent(uint32_t t)
{
    return t >= 0x0E04 && t <= 0x0E07;
}

bool IsSendable(uint32_t t)
{
    return t == kTypeCommand || IsDataType(t);
}

bool WeldConnectReqMessage::set(uint8_t m, uint8_t r, const std::string &stream, const std::string &tok)
{
    // Checked before any field is assigned, so a refused call leaves the message as it was.
    if (stream.size() > 0xFFFF || tok.size() > 0xFFFF)
        return false;
    mode = m;
    role = r;
    streamName = stream;
    token = tok;
    nameLength = uint16_t(stream.size());
    tokenLength = uint16_t(tok.size());
    // The 6 is one byte each for mode and role plus two bytes for each of the two lengths. A
    // 4-byte name and a 3-byte token give 13.
    length = uint32_t(nameLength) + tokenLength + 6;
    return true;
}

int WeldConnectReqMessage::encode(uint8_t **out, uint32_t *size)
{
    const uint32_t n = uint32_t(nameLength) + tokenLength + 6;
    uint8_t *p = new uint8_t[n];
    p[0] = mode;
    p[1] = role;
    Put16(p + 2, nameLength);
    std::memcpy(p + 4, streamName.data(), nameLength);
    // With a 4-byte name the token's length sits at offset 8 and the token starts at 10.
    Put16(p + 4 + nameLength, tokenLength);
    std::memcpy(p + 6 + nameLength, token.data(), tokenLength);
    *out = p;
    *size = n;
    return 0;
}

int WeldConnectReqMessage::decode(const uint8_t *data, uint32_t size)
{
    // At least 4 bytes are needed to read the name's length. Failures further down leave the
    // fields read so far already changed.
    if (size < length || size < 4)
        return kShortPayload;
    mode = data[0];
    role = data[1];
    nameLength = Get16(data + 2);
    // The 6 also covers the token's length field, so the read after the name stays inside the
    // data.
    if (size < 6u + nameLength)
        return kShortPayload;
    streamName.assign(reinterpret_cast<const char *>(data + 4), nameLength);
    tokenLength = Get16(data + 4 + nameLength);
    if (size < 6u + nameLength + tokenLength)
        return kShortPayload;
    token.assign(reinterpret_cast<const char *>(data + 6 + nameLength), tokenLength);
    return kOk;
}

int WeldConnectResMessage::encode(uint8_t **out, uint32_t *size)
{
    uint8_t *p = new uint8_t[4];
    Put32(p, result);
    *out = p;
    *size = 4;
    return 0;
}

int WeldConnectResMessage::decode(const uint8_t *data, uint32_t size)
{
    // Bytes after the first four are ignored.
    if (size < 4)
        return kShortPayload;
    result = Get32(data);
    return kOk;
}

uint8_t ModeCode(const std::string &mode)
{
    if (mode == "vod")
        return 1;
    if (mode == "talk")
        return 2;
    if (mode == "live")
        return 3;
    return 0;
}

} // namespace weld
