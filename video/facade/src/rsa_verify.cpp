/*
 * Keeps one RSA key pair for the whole process, hands out its public half as PEM text and decrypts
 * short OAEP messages with the private half. It also picks the AES key, IV and frame lengths out
 * of a settings text and runs AES-256-CBC over the first bytes of a frame. The RSA functions share
 * g_key under g_keyLock and fail, or return an empty string, until RsaGenerateKey has succeeded.
 * The text and AES helpers keep no state between calls, so they need no lock.
 */
#include "rsa_verify.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "facade_log.h"

namespace mvp {

namespace {
// Held for the whole of key generation, export and each RSA operation, so a caller may wait here
// while a key is being generated.
std::mutex g_keyLock;
EVP_PKEY* g_key = nullptr;  // kept for the life of the library
}  // namespace

int RsaGenerateKey() {
  std::lock_guard<std::mutex> g(g_keyLock);
  // A repeated call succeeds and keeps the existing pair, so a public key already handed out still
  // matches the private one.
  if (g_key) return 0;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
  if (!ctx) {
    MVP_LOG("RSA_new error\n");
    return -1;
  }
  BIGNUM* e = BN_new();
  int ret = 0;
  EVP_PKEY* key = nullptr;
  // Each step runs only if the one before it succeeded. Any failure, a null e included, leaves ret
  // at 0 and key null, which the check after the clean-up turns into -1.
  if (e && BN_set_word(e, 65537) && EVP_PKEY_keygen_init(ctx) > 0 &&
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 2048) > 0 &&
      EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) > 0) {
    ret = EVP_PKEY_keygen(ctx, &key);
  }
  // The set1 call copied the exponent, so e is still owned here. BN_free accepts null.
  BN_free(e);
  EVP_PKEY_CTX_free(ctx);
  if (ret <= 0 || !key) {
    MVP_LOG("RSA_generate_key_ex error, ret:%d\n", ret);
    return -1;
  }
  g_key = key;
  return 0;
}

std::string RsaPublicKeyPem() {
  std::lock_guard<std::mutex> g(g_keyLock);
  std::string out;
  if (!g_key) return out;
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) return out;
  // "type-specific" gives the PKCS#1 RSAPublicKey form ("BEGIN RSA PUBLIC KEY").
  OSSL_ENCODER_CTX* ectx = OSSL_ENCODER_CTX_new_for_pkey(g_key, EVP_PKEY_PUBLIC_KEY, "PEM",
                                                         "type-specific", nullptr);
  // Without an encoder context ret is 0, which leads to the log branch and an empty result.
  // Freeing a null context is allowed.
  int ret = ectx ? OSSL_ENCODER_to_bio(ectx, bio) : 0;
  OSSL_ENCODER_CTX_free(ectx);
  if (ret > 0) {
    BUF_MEM* mem = nullptr;
    BIO_get_mem_ptr(bio, &mem);
    // The memory BIO owns these bytes and does not end them with a zero, so they are copied by
    // length before BIO_free releases them.
    if (mem && mem->data) out.assign(mem->data, mem->length);
  } else {
    MVP_LOG("PEM_write_bio_RSAPublicKey error, ret:%d\n", ret);
  }
  BIO_free(bio);
  return out;
}

// Shared body of both directions. It returns 0 or -1, and *capacity changes only on success, from
// the room in output to the bytes written.
static int RsaCrypt(bool decrypt, const uint8_t* message, int length, uint8_t* output,
                    int* capacity) {
  if (!message || length <= 0 || !output || !capacity || *capacity <= 0) return -1;
  std::lock_guard<std::mutex> g(g_keyLock);
  if (!g_key) return -1;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(g_key, nullptr);
  if (!ctx) return -1;
  int ok = decrypt ? EVP_PKEY_decrypt_init(ctx) : EVP_PKEY_encrypt_init(ctx);
  size_t outLen = static_cast<size_t>(*capacity);
  if (ok > 0) ok = EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING);
  if (ok > 0) {
    // Ask for the size first so a small output buffer is refused, not overrun.
    size_t need = 0;
    ok = decrypt ? EVP_PKEY_decrypt(ctx, nullptr, &need, message, length)
                 : EVP_PKEY_encrypt(ctx, nullptr, &need, message, length);
    // The size query gives an upper bound, not the real length: 256 bytes for a 2048-bit key, even
    // if the plain text has 32. With a 64-byte output the result therefore goes to tmp first and
    // is copied once its true length is known to fit.
    if (ok > 0 && need > outLen) {
      uint8_t* tmp = static_cast<uint8_t*>(malloc(need));
      size_t tmpLen = need;
      ok = tmp ? (decrypt ? EVP_PKEY_decrypt(ctx, tmp, &tmpLen, message, length)
                          : EVP_PKEY_encrypt(ctx, tmp, &tmpLen, message, length))
               : 0;
      if (ok > 0 && tmpLen <= outLen) {
        memcpy(output, tmp, tmpLen);
        outLen = tmpLen;
      } else {
        ok = 0;
      }
      free(tmp);
    } else if (ok > 0) {
      ok = decrypt ? EVP_PKEY_decrypt(ctx, output, &outLen, message, length)
                   : EVP_PKEY_encrypt(ctx, output, &outLen, message, length);
    }
  }
  EVP_PKEY_CTX_free(ctx);
  // An empty result counts as a failure too, so success means at least one byte in output.
  if (ok <= 0 || outLen == 0) {
    MVP_LOG("RSA_private_decrypt error, ret:%d\n", ok);
    return -1;
  }
  *capacity = static_cast<int>(outLen);
  return 0;
}

int RsaPrivateDecrypt(const uint8_t* message, int length, uint8_t* output, int* capacity) {
  return RsaCrypt(true, message, length, output, capacity);
}

int RsaPublicEncryptForTest(const uint8_t* message, int length, uint8_t* output, int* capacity) {
  return RsaCrypt(false, message, length, output, capacity);
}

// Searches the text without parsing it: the first place where name occurs counts, and the value is
// whatever stands between the next two quotation marks after the name's own. In "iv":"00ff" the
// search stops after iv, skips one mark and returns 00ff. Null means not found or too long.
const char* __get_value_str(const char* text, const char* name, char* output, int capacity) {
  if (!text || !name || !output || capacity <= 0) return nullptr;
  const char* p = strstr(text, name);
  if (!p) return nullptr;
  p += strlen(name);
  // Skip the name's closing quotation mark, if the text has one.
  if (*p == 0) return nullptr;
  ++p;
  const char* open = strchr(p, '"');
  if (!open) return nullptr;
  const char* close = strchr(open + 1, '"');
  if (!close) return nullptr;
  long len = close - (open + 1);
  // A length equal to capacity is refused because the closing zero needs a byte: a 65-byte buffer
  // holds at most 64 characters.
  if (len >= capacity) return nullptr;
  memcpy(output, open + 1, len);
  output[len] = 0;
  return output;
}

// Reads the number after the first colon that follows name. atoi skips leading blanks and stops at
// the first other character, so ": 128," gives 128. The default covers a missing name or colon; a
// value that does not start as a number gives 0.
int __get_value_int(const char* text, const char* name, int default_value) {
  if (!text || !name) return default_value;
  const char* p = strstr(text, name);
  if (!p) return default_value;
  const char* colon = strchr(p + strlen(name), ':');
  if (!colon) return default_value;
  return atoi(colon + 1);
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Writes one byte for two digits, high digit first, so "a7" becomes 0xa7. At most count bytes are
// written; a shorter text leaves the remaining bytes as they were, and an odd last digit is
// ignored.
void HexToBytes(const char* text, uint8_t* output, int count) {
  if (!text || !output) return;
  int pairs = static_cast<int>(strlen(text) / 2);
  if (pairs > count) pairs = count;
  for (int i = 0; i < pairs; ++i)
    output[i] = static_cast<uint8_t>((HexDigit(text[2 * i]) << 4) | HexDigit(text[2 * i + 1]));
}

int ParseDecryptConfig(const char* text, MediaDecryptSettings* settings) {
  if (!text || !settings) return -1;
  // Room for 64 and 32 hex digits, that is 32 and 16 bytes, plus the closing zero. Longer values
  // make the parse fail.
  char key[65], iv[33];
  if (!__get_value_str(text, "encrypted_key", key, sizeof key)) {
    MVP_LOG("failed __get_value_str encrypted_key\n");
    return -1;
  }
  if (!__get_value_str(text, "iv", iv, sizeof iv)) {
    MVP_LOG("failed __get_value_str iv\n");
    return -1;
  }
  // Key and IV are required, the numbers below are optional. The caller's settings are written
  // only at the end, so a failed parse leaves them untouched.
  MediaDecryptSettings s;
  s.encrypt_enable = __get_value_int(text, "encrypt_enable", 0);
  HexToBytes(key, s.key, 32);
  HexToBytes(iv, s.iv, 16);
  s.iframe_len = __get_value_int(text, "iframe_len", 128);
  s.pframe_len = __get_value_int(text, "pframe_len", 0);
  s.aframe_len = __get_value_int(text, "aframe_len", -1);
  *settings = s;
  return 0;
}

// Expects whole 16-byte blocks; both callers round the length down first. Each call starts from
// the given iv, so nothing is chained from one call to the next.
static int AesCbc(bool encrypt, const uint8_t* input, uint8_t* output, int length,
                  const uint8_t key[32], const uint8_t iv[16]) {
  if (!input || !output || !key || !iv || length < 0) return -1;
  if (length == 0) return 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return -1;
  uint8_t ivCopy[16];
  memcpy(ivCopy, iv, 16);
  int ok = EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, ivCopy, encrypt ? 1 : 0);
  // With padding on, decryption would hold back the last block for a final call. Off, the update
  // call alone yields as many bytes as it is given.
  if (ok) EVP_CIPHER_CTX_set_padding(ctx, 0);
  int outLen = 0;
  if (ok) ok = EVP_CipherUpdate(ctx, output, &outLen, input, length);
  EVP_CIPHER_CTX_free(ctx);
  return ok ? 0 : -1;
}

int AesCbcDecrypt(const uint8_t* input, uint8_t* output, int length, const uint8_t key[32],
                  const uint8_t iv[16]) {
  // Whole blocks only; a partial tail stays as it is.
  return AesCbc(false, input, output, length & ~15, key, iv);
}

// Returns 1 on success and 0 on failure, unlike AesCbcDecrypt, which returns 0 and -1.
int AesCbcEncrypt(const uint8_t* input, uint8_t* output, int length, const uint8_t key[32],
                  const uint8_t iv[16]) {
  return AesCbc(true, input, output, length & ~15, key, iv) == 0 ? 1 : 0;
}

int DecryptFrameHead(uint8_t* frame, int frame_length, uint8_t* output, const uint8_t key[32],
                     const uint8_t iv[16], int setting) {
  if (!frame || !output || frame_length <= 0) return 0;
  if (setting == 0) return 0;
  // -1 means the whole frame; any other negative value counts as none.
  if (setting < -1) return 0;
  // The setting is capped at the frame and then rounded down to whole blocks: 128 on a 100-byte
  // frame gives 100, then 96. Only these n bytes reach output, so a caller with a separate buffer
  // has to supply the rest itself.
  int n = (setting == -1 || setting > frame_length) ? frame_length : setting;
  n &= ~15;
  if (n <= 0) return 0;
  AesCbcDecrypt(frame, output, n, key, iv);
  return 0;
}

}  // namespace mvp
