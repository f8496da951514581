/*
 * Turns a password into printable text for storage and back. EncodePassword takes the UTF-8 bytes,
 * has TeaEncrypt build a record (a plain header of four words, then the zero-padded text encrypted
 * in 8-byte blocks) and spells it in Base64 with a private alphabet; DecodePassword runs the same
 * steps backwards. Both need the key supplied by the build and return an empty string when a step
 * fails. Record layout, byte order, key and alphabet must match in both directions, or stored
 * codes can no longer be read.
 */
#include "ksignin/kpasswordstore.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#ifndef KSIGNIN_PASSWORD_KEY
#error "KSIGNIN_PASSWORD_KEY (32 hex digits) must be set by the build"
#endif

namespace KSIGNIN {

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;
constexpr int kBlockSize = 8;

// A permutation of the standard alphabet. Fixed for good: stored codes
// depend on it.
const char kPrivateAlphabet[] = "mw+x5Nb92FITa/hujlsJzned0qO6BorGW3MpQAc8HPtRig4fXEy1UCvLYSD7ZVkK";
const char kStandardAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character back to its 6-bit value. 0xFF marks characters outside the alphabet and cannot
// clash with a value, since those run from 0 to 63.
struct ReverseTable {
    unsigned char value[128];
    explicit ReverseTable(const char *alphabet)
    {
        std::memset(value, 0xFF, sizeof value);
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    }
};

// Built on the first call and then shared; C++11 makes the initialisation of a local static
// thread-safe.
const ReverseTable &privateReverse()
{
    static const ReverseTable table(kPrivateAlphabet);
    return table;
}

const ReverseTable &standardReverse()
{
    static const ReverseTable table(kStandardAlphabet);
    return table;
}

// Joins the bytes lowest first, so a stored record reads the same whatever the machine's byte
// order, and p needs no alignment. The bytes 78 56 34 12 give 0x12345678.
std::uint32_t readWord(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return std::uint32_t(u[0]) | (std::uint32_t(u[1]) << 8) | (std::uint32_t(u[2]) << 16)
           | (std::uint32_t(u[3]) << 24);
}

void writeWord(char *p, std::uint32_t v)
{
    auto *u = reinterpret_cast<unsigned char *>(p);
    u[0] = static_cast<unsigned char>(v);
    u[1] = static_cast<unsigned char>(v >> 8);
    u[2] = static_cast<unsigned char>(v >> 16);
    u[3] = static_cast<unsigned char>(v >> 24);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Returns an empty array when the length is wrong or a character is not a hex digit, so callers
// check the size before using the key. The pair "a7" becomes (10 << 4) | 7 = 167.
QByteArray keyFromHex(const char *hex)
{
    QByteArray key(kTeaKeySize, '\0');
    if (std::strlen(hex) != 2 * kTeaKeySize)
        return QByteArray();
    for (int i = 0; i < kTeaKeySize; ++i) {
        const int hi = hexDigit(hex[2 * i]);
        const int lo = hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return QByteArray();
        key[i] = char((hi << 4) | lo);
    }
    return key;
}

// Next symbol of the input, skipping characters outside the alphabet. -1 at
// the end of the input, -2 at a "=" when padding may stand here.
int nextSymbol(const QByteArray &text, int &pos, const unsigned char *reverse, bool padAllowed)
{
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text.at(pos++));
        if (padAllowed && c == '=')
            return -2;
        if (c < 128 && reverse[c] != 0xFF)
            return reverse[c];
    }
    return -1;
}

} // namespace

QByteArray PasswordStoreKey()
{
    static const QByteArray key = keyFromHex(KSIGNIN_PASSWORD_KEY);
    return key;
}

// One block of the TEA cipher, 32 rounds, in place. z is mixed with the y just updated, so the
// order of the two lines is part of the format. The unsigned sums are meant to wrap modulo 2^32.
void TeaEncryptBlock(char *block, const char *key)
{
    std::uint32_t y = readWord(block), z = readWord(block + 4), sum = 0;
    const std::uint32_t k0 = readWord(key), k1 = readWord(key + 4), k2 = readWord(key + 8),
                        k3 = readWord(key + 12);
    for (int n = 0; n < 32; ++n) {
        sum += kDelta;
        y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
    }
    writeWord(block, y);
    writeWord(block + 4, z);
}

// Undoes the rounds from last to first. sum starts where encryption ended, 32 * kDelta modulo 2^32
// = 0xC6EF3720; z is restored before y, and sum steps down only after both have used it.
void TeaDecryptBlock(char *block, const char *key)
{
    std::uint32_t y = readWord(block), z = readWord(block + 4), sum = kDelta * 32u;
    const std::uint32_t k0 = readWord(key), k1 = readWord(key + 4), k2 = readWord(key + 8),
                        k3 = readWord(key + 12);
    for (int n = 0; n < 32; ++n) {
        z -= ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
        y -= ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        sum -= kDelta;
    }
    writeWord(block, y);
    writeWord(block + 4, z);
}

// Returns 1 on success, else 0. When dest is null or too small, *cap receives the needed size, so
// a caller can ask first and allocate afterwards; invalid arguments leave *cap untouched.
int TeaEncrypt(const char *src, unsigned len, const char *key, char *dest, int *cap)
{
    if (src == nullptr || len == 0 || cap == nullptr || key == nullptr || len > kMaxRecordData)
        return 0;
    // Rounds the text up to whole blocks: 5 bytes take (5 + 7) / 8 * 8 = 8, and 8 bytes also take
    // 8.
    const int size = kRecordHeaderSize + int((len + kBlockSize - 1) / kBlockSize * kBlockSize);
    if (dest == nullptr || *cap < size) {
        *cap = size;
        return 0;
    }
    *cap = size;

    // Only varies the header; the record's secrecy rests on the key.
    const std::uint32_t random = std::uint32_t(std::rand()) * std::uint32_t(std::rand());
    writeWord(dest, random);
    // TeaDecrypt repeats this XOR to recognise a record before decrypting it.
    writeWord(dest + 4, random ^ kCheckConstant);
    // The length before padding, which lets TeaDecrypt cut the added zeros off again.
    writeWord(dest + 8, len);
    writeWord(dest + 12, 0);
    std::memcpy(dest + kRecordHeaderSize, src, len);
    std::memset(dest + kRecordHeaderSize + len, 0, size_t(size - kRecordHeaderSize) - len);
    for (int off = kRecordHeaderSize; off < size; off += kBlockSize)
        TeaEncryptBlock(dest + off, key);
    return 1;
}

int TeaDecrypt(const char *src, unsigned count, const char *key, char *dest, int *cap)
{
    if (src == nullptr || count == 0 || cap == nullptr || key == nullptr || count > kMaxRecordData
        || count < unsigned(kRecordHeaderSize + kBlockSize)
        || (count - kRecordHeaderSize) % kBlockSize != 0)
        return 0;
    if ((readWord(src) ^ kCheckConstant) != readWord(src + 4))
        return 0;
    const auto length = std::int32_t(readWord(src + 8));
    const unsigned blocks = count - kRecordHeaderSize;
    // The length comes from the record itself. Read as signed, a value above 2^31 - 1 turns
    // negative and is refused; one larger than the encrypted part would make the last copy read
    // past the work buffer.
    if (length < 0 || unsigned(length) > blocks)
        return 0;
    if (dest == nullptr || *cap < length) {
        *cap = length;
        return 0;
    }
    *cap = length;

    // Decryption yields whole blocks, while dest may have room for just length bytes, so the
    // blocks are decrypted in a buffer of their own. This also leaves src unchanged.
    std::unique_ptr<char[]> work(new (std::nothrow) char[blocks]);
    if (!work)
        return 0;
    std::memcpy(work.get(), src + kRecordHeaderSize, blocks);
    for (unsigned off = 0; off < blocks; off += kBlockSize)
        TeaDecryptBlock(work.get() + off, key);
    std::memcpy(dest, work.get(), size_t(length));
    return 1;
}

QByteArray Base64Encode(const QByteArray &bytes, const char *alphabet)
{
    QByteArray out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int n = bytes.size();
    int i = 0;
    for (; i + 3 <= n; i += 3) {
        out += alphabet[b[i] >> 2];
        out += alphabet[((b[i] & 3) << 4) | (b[i + 1] >> 4)];
        out += alphabet[((b[i + 1] & 15) << 2) | (b[i + 2] >> 6)];
        out += alphabet[b[i + 2] & 63];
    }
    // A single leftover byte gives two symbols and "==", two bytes give three symbols and "=". In
    // the standard alphabet the byte 0x41 gives 16 and 16, hence "QQ==".
    if (n - i == 1) {
        out += alphabet[b[i] >> 2];
        out += alphabet[(b[i] & 3) << 4];
        out += "==";
    } else if (n - i == 2) {
        out += alphabet[b[i] >> 2];
        out += alphabet[((b[i] & 3) << 4) | (b[i + 1] >> 4)];
        out += alphabet[(b[i + 1] & 15) << 2];
        out += '=';
    }
    return out;
}

// Skips characters outside the alphabet, such as line breaks, and stops at the end of the text or
// at a "=" in third or fourth place. Three symbols before the stop give two bytes; a lone last
// symbol gives none.
QByteArray Base64Decode(const QByteArray &text, const unsigned char *reverse)
{
    QByteArray out;
    out.reserve(text.size() / 4 * 3 + 3);
    int pos = 0;
    for (;;) {
        const int s1 = nextSymbol(text, pos, reverse, false);
        if (s1 < 0)
            break;
        const int s2 = nextSymbol(text, pos, reverse, false);
        if (s2 < 0)
            break;
        out += char((s1 << 2) | (s2 >> 4));
        const int s3 = nextSymbol(text, pos, reverse, true);
        if (s3 < 0)
            break;
        out += char(((s2 & 15) << 4) | (s3 >> 2));
        const int s4 = nextSymbol(text, pos, reverse, true);
        if (s4 < 0)
            break;
        out += char(((s3 & 3) << 6) | s4);
    }
    return out;
}

const char *PrivateAlphabet()
{
    return kPrivateAlphabet;
}

QByteArray Base64EncodePrivate(const QByteArray &bytes)
{
    return Base64Encode(bytes, kPrivateAlphabet);
}

QByteArray Base64DecodePrivate(const QByteArray &text)
{
    return Base64Decode(text, privateReverse().value);
}

QByteArray Base64EncodeStandard(const QByteArray &bytes)
{
    return Base64Encode(bytes, kStandardAlphabet);
}

QByteArray Base64DecodeStandard(const QByteArray &text)
{
    return Base64Decode(text, standardReverse().value);
}

QString EncodePassword(const QString &password)
{
    const QByteArray key = PasswordStoreKey();
    const QByteArray plain = password.toUtf8();
    if (key.size() != kTeaKeySize || plain.isEmpty() || unsigned(plain.size()) > kMaxRecordData)
        return QString();
    // Enough for the header and at most 7 bytes of padding. TeaEncrypt puts the exact size in cap,
    // and left(cap) drops the surplus.
    QByteArray record(plain.size() + 24, '\0');
    int cap = record.size();
    if (TeaEncrypt(plain.constData(), unsigned(plain.size()), key.constData(), record.data(), &cap) != 1)
        return QString();
    return QString::fromLatin1(Base64EncodePrivate(record.left(cap)));
}

QString DecodePassword(const QString &code)
{
    const QByteArray key = PasswordStoreKey();
    const QByteArray record = Base64DecodePrivate(code.toUtf8());
    if (key.size() != kTeaKeySize || record.isEmpty())
        return QString();
    // The text is shorter than the record that holds it, so the record's size is always enough
    // room.
    QByteArray plain(record.size(), '\0');
    int cap = plain.size();
    if (TeaDecrypt(record.constData(), unsigned(record.size()), key.constData(), plain.data(), &cap) != 1)
        return QString();
    // Up to the first zero byte, as the record's reader always took it.
    const int zero = plain.indexOf('\0');
    // plain is longer than the text and filled with zeros, so a zero found at or after cap is mere
    // filler and cap sets the end.
    const int end = zero >= 0 && zero < cap ? zero : cap;
    return QString::fromUtf8(plain.constData(), end);
}

} // namespace KSIGNIN
