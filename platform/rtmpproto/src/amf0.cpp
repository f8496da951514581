/*
 * Turns AMF0 bytes into a tree of Amf0Value and back. Reading goes through one Reader per call,
 * which holds the position and the number of values still allowed. readValue branches on the
 * marker byte and calls itself for array items, and by way of readProps for object properties,
 * passing the depth down. A failure at any level comes back as false to amf0Read or amf0ReadAll,
 * which return kErrAmf0. Writing mirrors this: amf0Write appends to one byte vector and recurses
 * over items and properties.
 */
#include "vkrtmp/amf0.h"

#include "vkrtmp/bytes.h"
#include "vkrtmp/io.h"

#include <algorithm>
#include <cstring>

namespace vkrtmp {

Amf0Value Amf0Value::makeNumber(double v)
{
    Amf0Value a;
    a.type = Amf0Type::Number;
    a.number = v;
    return a;
}

Amf0Value Amf0Value::makeBool(bool v)
{
    Amf0Value a;
    a.type = Amf0Type::Boolean;
    a.boolean = v;
    return a;
}

// The type is String whatever the length; amf0Write switches to the long form when the text needs
// it.
Amf0Value Amf0Value::makeString(std::string s)
{
    Amf0Value a;
    a.type = Amf0Type::String;
    a.text = std::move(s);
    return a;
}

Amf0Value Amf0Value::makeNull()
{
    return Amf0Value();
}

Amf0Value Amf0Value::makeObject()
{
    Amf0Value a;
    a.type = Amf0Type::Object;
    return a;
}

// Appends without looking for an equal name, so after two calls with one name prop() still finds
// the first. Returning the object itself lets calls be chained.
Amf0Value& Amf0Value::set(std::string name, Amf0Value v)
{
    props.emplace_back(std::move(name), std::move(v));
    return *this;
}

// The result points into props, so it holds only until props changes or this value is destroyed.
const Amf0Value* Amf0Value::prop(const std::string& name) const
{
    for (const auto& p : props)
        if (p.first == name)
            return &p.second;
    return nullptr;
}

namespace {

double beDouble(const uint8_t* p)
{
    // Assembling an integer first settles the byte order; memcpy then carries the bit pattern over
    // without breaking aliasing rules. 3F F0 followed by six zero bytes gives 1.0.
    const uint64_t bits = readBe(p, 8);
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

// 80 bytes allow 256 + 10 = 266 values; from 522240 bytes on, the cap of 65536 applies.
size_t valueBudget(size_t n)
{
    return std::min(kAmf0MaxValues, kAmf0ValueAllowance + n / kAmf0BytesPerValue);
}

// One reader over a bounded range; every step checks what is left, and
// every value decoded spends one of the values the bytes allow.
struct Reader {
    const uint8_t* p;
    size_t n;
    size_t pos = 0;
    // Computed from n, so n must stay declared before this member.
    size_t valuesLeft = valueBudget(n);
    // Compares against the remainder instead of adding k to pos, so a huge length from the wire
    // cannot wrap around. This relies on pos never passing n, which holds because pos moves only
    // after a successful take.
    bool take(size_t k) const { return n - pos >= k; }
    bool spendValue()
    {
        if (valuesLeft == 0) {
            logf(4, "amf0: more values than %zu bytes may hold", n);
            return false;
        }
        --valuesLeft;
        return true;
    }
};

bool readValue(Reader& r, Amf0Value* out, int depth);

// Reads name and value pairs up to the end mark, keeping wire order and duplicate names. For
// example, 00 01 61 05 00 00 09 yields one property "a" holding null.
bool readProps(Reader& r, Amf0Value* out, int depth)
{
    for (;;) {
        if (!r.take(2))
            return false;
        const size_t len = readBe32(r.p + r.pos, 2);
        r.pos += 2;
        if (len == 0) {
            // End of the property list: 00 00 09.
            if (!r.take(1) || r.p[r.pos] != 0x09)
                return false;
            r.pos += 1;
            return true;
        }
        if (!r.take(len))
            return false;
        std::string name(reinterpret_cast<const char*>(r.p + r.pos), len);
        r.pos += len;
        Amf0Value v;
        if (!readValue(r, &v, depth + 1))
            return false;
        out->props.emplace_back(std::move(name), std::move(v));
    }
}

bool readValue(Reader& r, Amf0Value* out, int depth)
{
    // The outermost value has depth 0, so depth 32 is still read and 33 is refused. The budget is
    // charged last, once a marker byte is known to be there.
    if (depth > kAmf0MaxDepth || !r.take(1) || !r.spendValue())
        return false;
    const uint8_t marker = r.p[r.pos++];
    // Stored before the marker is known to be supported. An unsupported one fails in the default
    // case, and the callers then drop the half-filled value.
    out->type = static_cast<Amf0Type>(marker);
    switch (marker) {
    case 0x00:
        if (!r.take(8))
            return false;
        out->number = beDouble(r.p + r.pos);
        r.pos += 8;
        return true;
    case 0x01:
        if (!r.take(1))
            return false;
        out->boolean = r.p[r.pos++] != 0;
        return true;
    case 0x02:
    case 0x0C: {
        // The two string forms differ only in the width of their length field.
        const int lenBytes = marker == 0x02 ? 2 : 4;
        if (!r.take(lenBytes))
            return false;
        const size_t len = readBe32(r.p + r.pos, lenBytes);
        r.pos += lenBytes;
        if (!r.take(len))
            return false;
        out->text.assign(reinterpret_cast<const char*>(r.p + r.pos), len);
        r.pos += len;
        return true;
    }
    case 0x03:
        return readProps(r, out, depth);
    case 0x08:
        // The count is only a hint; the list ends with 00 00 09 as an object's.
        if (!r.take(4))
            return false;
        r.pos += 4;
        return readProps(r, out, depth);
    case 0x05:
    case 0x06:
    case 0x0D:
        return true;
    case 0x07:
        if (!r.take(2))
            return false;
        out->ref = static_cast<uint16_t>(readBe32(r.p + r.pos, 2));
        r.pos += 2;
        return true;
    case 0x0A: {
        if (!r.take(4))
            return false;
        const size_t count = readBe32(r.p + r.pos, 4);
        r.pos += 4;
        // Each item takes at least its marker byte and one value of the
        // budget, so the count is checked against both before it sizes
        // anything.
        if (count > r.n - r.pos || count > r.valuesLeft)
            return false;
        // Reserves for this array's direct items; values nested inside them draw on the same
        // budget as they are read.
        out->items.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            Amf0Value v;
            if (!readValue(r, &v, depth + 1))
                return false;
            out->items.push_back(std::move(v));
        }
        return true;
    }
    case 0x0B:
        if (!r.take(10))
            return false;
        out->number = beDouble(r.p + r.pos);
        // The cast to a signed type restores negative offsets: FF C4 is read as -60.
        out->timezone = static_cast<int16_t>(readBe32(r.p + r.pos + 8, 2));
        r.pos += 10;
        return true;
    default:
        // Object end on its own, movie clip, record set, XML, typed object:
        // nothing this client reads.
        return false;
    }
}

void putDouble(std::vector<uint8_t>* out, double d)
{
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    appendBe(out, bits, 8);
}

void putName(std::vector<uint8_t>* out, const std::string& s)
{
    // A longer name is cut to 65535 bytes, so the two-byte length always matches the bytes that
    // follow it.
    const size_t len = s.size() > 0xFFFF ? 0xFFFF : s.size();
    appendBe(out, len, 2);
    out->insert(out->end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(len));
}

void putProps(std::vector<uint8_t>* out, const Amf0Value& v)
{
    for (const auto& p : v.props) {
        putName(out, p.first);
        amf0Write(p.second, out);
    }
    // A zero name length and the end marker, the sequence at which readProps stops.
    out->push_back(0);
    out->push_back(0);
    out->push_back(0x09);
}

} // namespace

int amf0Read(const uint8_t* p, size_t n, Amf0Value* out, size_t* used)
{
    if (!p || n == 0) {
        logf(4, "amf0: nothing to read");
        return kErrAmf0;
    }
    Reader r{p, n};
    // Decoding into a local leaves *out unchanged on failure. Bytes after the value are no error;
    // *used tells the caller where they start.
    Amf0Value v;
    if (!readValue(r, &v, 0))
        return kErrAmf0;
    *out = std::move(v);
    if (used)
        *used = r.pos;
    return 0;
}

// Appends to *out without clearing it, and values decoded before a failure stay there. Zero bytes
// count as success with nothing added, unlike in amf0Read.
int amf0ReadAll(const uint8_t* p, size_t n, std::vector<Amf0Value>* out)
{
    // One reader for all values, so a run of one-byte values at the top
    // level spends the same budget as one array of them.
    Reader r{p, n};
    while (r.pos < n) {
        Amf0Value v;
        if (!readValue(r, &v, 0))
            return kErrAmf0;
        out->push_back(std::move(v));
    }
    return 0;
}

void amf0Write(const Amf0Value& v, std::vector<uint8_t>* out)
{
    switch (v.type) {
    case Amf0Type::Number:
        out->push_back(0x00);
        putDouble(out, v.number);
        break;
    case Amf0Type::Boolean:
        out->push_back(0x01);
        out->push_back(v.boolean ? 1 : 0);
        break;
    case Amf0Type::String:
    case Amf0Type::LongString:
        // 65535 bytes is the longest short form; 65536 bytes start with 0C 00 01 00 00. A
        // LongString keeps the four-byte length even when its text is short.
        if (v.type == Amf0Type::String && v.text.size() <= 0xFFFF) {
            out->push_back(0x02);
            appendBe(out, v.text.size(), 2);
        } else {
            out->push_back(0x0C);
            appendBe(out, v.text.size() & 0xFFFFFFFFu, 4);
        }
        out->insert(out->end(), v.text.begin(), v.text.end());
        break;
    case Amf0Type::Object:
        out->push_back(0x03);
        putProps(out, v);
        break;
    case Amf0Type::EcmaArray:
        out->push_back(0x08);
        appendBe(out, v.props.size() & 0xFFFFFFFFu, 4);
        putProps(out, v);
        break;
    case Amf0Type::StrictArray:
        out->push_back(0x0A);
        appendBe(out, v.items.size() & 0xFFFFFFFFu, 4);
        for (const auto& i : v.items)
            amf0Write(i, out);
        break;
    case Amf0Type::Reference:
        out->push_back(0x07);
        appendBe(out, v.ref, 2);
        break;
    case Amf0Type::Date:
        out->push_back(0x0B);
        putDouble(out, v.number);
        appendBe(out, static_cast<uint16_t>(v.timezone), 2);
        break;
    case Amf0Type::Undefined:
    case Amf0Type::Unsupported:
    case Amf0Type::Null:
        // The enum's values are the wire markers, and these types have no body after theirs.
        out->push_back(static_cast<uint8_t>(v.type));
        break;
    case Amf0Type::ObjectEnd:
        out->push_back(0);
        out->push_back(0);
        out->push_back(0x09);
        break;
    }
}

std::vector<uint8_t> amf0Encode(const std::vector<Amf0Value>& values)
{
    std::vector<uint8_t> out;
    for (const auto& v : values)
        amf0Write(v, &out);
    return out;
}

} // namespace vkrtmp
