// The small AMF0 reader and writer the stream objects use on their own data
// and command messages, straight on byte buffers. Every writer gets the room
// left and every reader the bytes left; each returns the bytes written or
// read, or -1 when they do not fit or do not match.
#pragma once

#include <cstdint>
#include <string>

namespace qmc {

enum : uint8_t {
    AMF0_NUMBER = 0x00,
    AMF0_BOOLEAN = 0x01,
    AMF0_STRING = 0x02,
    AMF0_OBJECT = 0x03,
    AMF0_NULL = 0x05,
    AMF0_UNDEFINED = 0x06,
    AMF0_REFERENCE = 0x07,
    AMF0_OBJECT_END = 0x09,
    AMF0_DATE = 0x0B,
    AMF0_LONG_STRING = 0x0C,
    AMF0_UNSUPPORTED = 0x0D,
};

int Amf0WriteNumber(uint8_t* buf, int room, double value);
// With marker: 0x02, length, bytes. Without: length, bytes (a property name).
int Amf0WriteString(uint8_t* buf, int room, const char* text, bool withMarker);
// A negative length takes the text's own length.
int Amf0WriteLongString(uint8_t* buf, int room, const char* bytes, int length);
int Amf0WriteObjectEnd(uint8_t* buf, int room);

// The 16-bit length, or -1 with fewer than 2 bytes.
int Amf0ReadU16(const uint8_t* buf, int left);
// The 8-byte double (no marker): 8, or -1.
int Amf0ReadNumberValue(const uint8_t* buf, int left, double* value);
int Amf0ReadString(const uint8_t* buf, int left, std::string* text, bool withMarker);
int Amf0ReadLongString(const uint8_t* buf, int left, std::string* text);
// The bytes the value at buf takes, from its marker; -1 when it does not fit
// or has no size of its own (objects, arrays, object end).
int Amf0ValueSize(const uint8_t* buf, int left);

} // namespace qmc
