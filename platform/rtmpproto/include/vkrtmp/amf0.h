// AMF0 values as RTMP commands and data messages carry them: a small value
// tree, a bounded reader and a writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vkrtmp {

enum class Amf0Type : uint8_t {
    Number = 0x00,
    Boolean = 0x01,
    String = 0x02,
    Object = 0x03,
    Null = 0x05,
    Undefined = 0x06,
    Reference = 0x07,
    EcmaArray = 0x08,
    ObjectEnd = 0x09,
    StrictArray = 0x0A,
    Date = 0x0B,
    LongString = 0x0C,
    Unsupported = 0x0D,
};

// Nesting deeper than this is refused, so a crafted value cannot exhaust the
// stack.
constexpr int kAmf0MaxDepth = 32;

// A decoded value costs far more than its wire form (a null is one byte on
// the wire and a whole Amf0Value in memory), so one read decodes at most
// kAmf0ValueAllowance values plus one per kAmf0BytesPerValue bytes it was
// given, and never more than kAmf0MaxValues: the tree stays a small multiple
// of the bytes actually present. Commands and their answers hold a few dozen.
constexpr size_t kAmf0ValueAllowance = 256;
constexpr size_t kAmf0BytesPerValue = 8;
constexpr size_t kAmf0MaxValues = 65536;

struct Amf0Value {
    Amf0Type type = Amf0Type::Null;
    double number = 0;  // Number, Date (milliseconds)
    bool boolean = false;
    std::string text;   // String, LongString
    uint16_t ref = 0;   // Reference
    int16_t timezone = 0; // Date
    std::vector<std::pair<std::string, Amf0Value>> props; // Object, EcmaArray
    std::vector<Amf0Value> items;                         // StrictArray

    static Amf0Value makeNumber(double v);
    static Amf0Value makeBool(bool v);
    static Amf0Value makeString(std::string s);
    static Amf0Value makeNull();
    static Amf0Value makeObject();
    Amf0Value& set(std::string name, Amf0Value v);

    bool isNumber() const { return type == Amf0Type::Number; }
    bool isString() const { return type == Amf0Type::String || type == Amf0Type::LongString; }
    bool isObject() const { return type == Amf0Type::Object || type == Amf0Type::EcmaArray; }
    // The first property of that name, or nullptr.
    const Amf0Value* prop(const std::string& name) const;
};

// Reads one value from n bytes: 0 with *used set, or kErrAmf0 (also when
// the value holds more values than the bytes allow, see above).
int amf0Read(const uint8_t* p, size_t n, Amf0Value* out, size_t* used);
// Reads values one after another until the bytes are used up: 0 or kErrAmf0.
// The limit on values holds for all of them together.
int amf0ReadAll(const uint8_t* p, size_t n, std::vector<Amf0Value>* out);

// Appends the value. Texts longer than 65535 bytes are written as long
// strings, as AMF0 requires.
void amf0Write(const Amf0Value& v, std::vector<uint8_t>* out);
std::vector<uint8_t> amf0Encode(const std::vector<Amf0Value>& values);

} // namespace vkrtmp
