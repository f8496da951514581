/*
 * Encodes and decodes AMF0 values directly in caller-supplied byte buffers, with multi-byte fields
 * stored high byte first. The functions share no state: a caller moves its position by the
 * returned count and passes the reduced room or remainder to the next call. Buffer and space are
 * checked before a byte is touched, so a result of -1 leaves the output as it was.
 */
#include "qmc_amf0.h"

#include "vkrtmp/bytes.h"

#include <cstring>

namespace qmc {

int Amf0WriteNumber(uint8_t* buf, int room, double value)
{
    if (!buf || room < 9)
        return -1;
    // The double's bits are copied, not converted: 1.0 becomes 3F F0 and six zero bytes after the
    // marker.
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    buf[0] = AMF0_NUMBER;
    vkrtmp::storeBe(buf + 1, bits, 8);
    return 9;
}

int Amf0WriteString(uint8_t* buf, int room, const char* text, bool withMarker)
{
    // A null text is written as an empty string.
    const size_t len = text ? strlen(text) : 0;
    const int head = withMarker ? 3 : 2;
    // Text over 65535 bytes is refused, not cut, since the length field has 16 bits. A negative
    // room must be caught before the cast, which would turn it into a huge size.
    if (!buf || len > 0xFFFF || room < 0 || static_cast<size_t>(room) < len + static_cast<size_t>(head))
        return -1;
    uint8_t* p = buf;
    if (withMarker)
        *p++ = AMF0_STRING;
    vkrtmp::storeBe(p, len, 2);
    if (len)
        memcpy(p + 2, text, len);
    return static_cast<int>(len) + head;
}

int Amf0WriteLongString(uint8_t* buf, int room, const char* bytes, int length)
{
    const size_t len = length < 0 ? (bytes ? strlen(bytes) : 0) : static_cast<size_t>(length);
    // The upper bound keeps len + 5 within the int that is returned. Null bytes are accepted only
    // with a zero length.
    if (!buf || (len && !bytes) || len > 0x7FFFFFF0u || room < 0 || static_cast<size_t>(room) < len + 5)
        return -1;
    buf[0] = AMF0_LONG_STRING;
    vkrtmp::storeBe(buf + 1, len, 4);
    if (len)
        memcpy(buf + 5, bytes, len);
    return static_cast<int>(len) + 5;
}

int Amf0WriteObjectEnd(uint8_t* buf, int room)
{
    if (!buf || room < 3)
        return -1;
    // An empty property name, two zero length bytes, comes before the end marker.
    buf[0] = 0;
    buf[1] = 0;
    buf[2] = AMF0_OBJECT_END;
    return 3;
}

int Amf0ReadU16(const uint8_t* buf, int left)
{
    if (!buf || left < 2)
        return -1;
    return static_cast<int>(vkrtmp::readBe32(buf, 2));
}

int Amf0ReadNumberValue(const uint8_t* buf, int left, double* value)
{
    if (!buf || left < 8)
        return -1;
    const uint64_t bits = vkrtmp::readBe(buf, 8);
    memcpy(value, &bits, sizeof bits);
    return 8;
}

int Amf0ReadString(const uint8_t* buf, int left, std::string* text, bool withMarker)
{
    const int head = withMarker ? 3 : 2;
    if (!buf || left < head || (withMarker && buf[0] != AMF0_STRING))
        return -1;
    // The length sits at offset 1 with a marker and 0 without.
    const int len = static_cast<int>(vkrtmp::readBe32(buf + head - 2, 2));
    if (len > left - head)
        return -1;
    text->assign(reinterpret_cast<const char*>(buf + head), static_cast<size_t>(len));
    return len + head;
}

int Amf0ReadLongString(const uint8_t* buf, int left, std::string* text)
{
    if (!buf || left <= 4 || buf[0] != AMF0_LONG_STRING || left < 5)
        return -1;
    const uint32_t len = vkrtmp::readBe32(buf + 1, 4);
    // Compared unsigned, so a length of 0x80000000 or more is refused instead of turning negative.
    if (len > static_cast<uint32_t>(left - 5))
        return -1;
    text->assign(reinterpret_cast<const char*>(buf + 5), len);
    return static_cast<int>(len) + 5;
}

// Sizes include the marker: a string of length 3 gives 6. The value's content is not checked.
int Amf0ValueSize(const uint8_t* buf, int left)
{
    if (!buf || left < 1)
        return -1;
    int size;
    switch (buf[0]) {
    case AMF0_NUMBER: size = 9; break;
    case AMF0_BOOLEAN: size = 2; break;
    case AMF0_STRING:
        if (left < 3)
            return -1;
        size = 3 + static_cast<int>(vkrtmp::readBe32(buf + 1, 2));
        break;
    case AMF0_NULL:
    case AMF0_UNDEFINED:
    case AMF0_UNSUPPORTED: size = 1; break;
    case AMF0_REFERENCE: size = 3; break;
    case AMF0_DATE: size = 11; break;
    case AMF0_LONG_STRING: {
        if (left < 5)
            return -1;
        const uint32_t len = vkrtmp::readBe32(buf + 1, 4);
        if (len > static_cast<uint32_t>(left - 5))
            return -1;
        size = 5 + static_cast<int>(len);
        break;
    }
    default: return -1;
    }
    // Fixed sizes are first compared with the remainder here: a number with 8 bytes left gives -1.
    return size <= left ? size : -1;
}

} // namespace qmc
