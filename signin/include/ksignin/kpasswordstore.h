#ifndef KSIGNIN_KPASSWORDSTORE_H
#define KSIGNIN_KPASSWORDSTORE_H

// The remembered password of the login page as it is kept in "user.ini": the
// password's UTF-8 bytes behind a 16-byte header, enciphered block by block
// with TEA, the whole written as base64 over the store's own alphabet.
//
// Record (32-bit words little-endian): random word, random word XOR
// kCheckConstant, plaintext length, 0, then the plaintext padded with zero
// bytes to whole 8-byte blocks, each block enciphered on its own.
//
// The key, the check constant and the alphabet decide which codes can be
// read back: change one and every remembered password is lost.

#include "ksignin/ksignin_global.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace KSIGNIN {

// Check word of the record header; fixed for good, stored codes depend on it.
constexpr std::uint32_t kCheckConstant = 0x782AD944u;
// Largest plaintext (encoding) and record (decoding), in bytes.
constexpr unsigned kMaxRecordData = 0x400000u;
constexpr int kRecordHeaderSize = 16;
constexpr int kTeaKeySize = 16;

// The store's key: the build setting KSIGNIN_PASSWORD_KEY (32 hex digits).
KSIGNIN_EXPORT QByteArray PasswordStoreKey();

// One 8-byte block in place; the key is 16 bytes (four little-endian words).
KSIGNIN_EXPORT void TeaEncryptBlock(char *block, const char *key);
KSIGNIN_EXPORT void TeaDecryptBlock(char *block, const char *key);

// Builds the record of len source bytes in dest. cap holds dest's capacity
// on entry and the record size on return. 1 on success, 0 on failure (null
// arguments, len 0 or above kMaxRecordData, too small a destination).
KSIGNIN_EXPORT int TeaEncrypt(const char *src, unsigned len, const char *key, char *dest, int *cap);
// Reads a record of count bytes into dest. cap holds dest's capacity on
// entry and the plaintext length on return. 1 on success, 0 on failure (a
// record of the wrong size, a bad check word, a length field that does not
// fit, too small a destination).
KSIGNIN_EXPORT int TeaDecrypt(const char *src, unsigned count, const char *key, char *dest, int *cap);

// Base64 (RFC 4648 layout, "=" padding) over any 64-character alphabet. The
// reverse table has 128 entries, 0xFF for a character outside the alphabet.
// Decoding skips characters outside the alphabet and stops at a "=" in the
// third or fourth place of a group; it never fails.
KSIGNIN_EXPORT QByteArray Base64Encode(const QByteArray &bytes, const char *alphabet);
KSIGNIN_EXPORT QByteArray Base64Decode(const QByteArray &text, const unsigned char *reverse);

KSIGNIN_EXPORT QByteArray Base64EncodePrivate(const QByteArray &bytes);
KSIGNIN_EXPORT QByteArray Base64DecodePrivate(const QByteArray &text);
KSIGNIN_EXPORT QByteArray Base64EncodeStandard(const QByteArray &bytes);
KSIGNIN_EXPORT QByteArray Base64DecodeStandard(const QByteArray &text);

// The store's alphabet (64 characters).
KSIGNIN_EXPORT const char *PrivateAlphabet();

// Password text to password code and back; the empty text on any failure
// (an empty password, a damaged code, a code written under another key).
KSIGNIN_EXPORT QString EncodePassword(const QString &password);
KSIGNIN_EXPORT QString DecodePassword(const QString &code);

} // namespace KSIGNIN

#endif
