// Stream-key exchange and frame decryption: the facade's RSA key pair, the
// stream-key settings text and AES-256-CBC over the first bytes of frames.
#pragma once

#include <cstdint>
#include <string>

namespace mvp {

struct MediaDecryptSettings {
  int encrypt_enable = 0;
  uint8_t key[32] = {0};
  uint8_t iv[16] = {0};
  int iframe_len = 128;
  int pframe_len = 0;
  int aframe_len = -1;
};

int RsaGenerateKey();
std::string RsaPublicKeyPem();
// Decrypts an OAEP message with the facade's private key; *capacity is the
// output's size on entry and the decrypted length on success.
int RsaPrivateDecrypt(const uint8_t* message, int length, uint8_t* output, int* capacity);
// Test hook: encrypts with the facade's public key (what a camera does).
int RsaPublicEncryptForTest(const uint8_t* message, int length, uint8_t* output, int* capacity);

const char* __get_value_str(const char* text, const char* name, char* output, int capacity);
int __get_value_int(const char* text, const char* name, int default_value);
void HexToBytes(const char* text, uint8_t* output, int count);
int ParseDecryptConfig(const char* text, MediaDecryptSettings* settings);
int AesCbcDecrypt(const uint8_t* input, uint8_t* output, int length, const uint8_t key[32],
                  const uint8_t iv[16]);
int AesCbcEncrypt(const uint8_t* input, uint8_t* output, int length, const uint8_t key[32],
                  const uint8_t iv[16]);
int DecryptFrameHead(uint8_t* frame, int frame_length, uint8_t* output, const uint8_t key[32],
                     const uint8_t iv[16], int setting);

}  // namespace mvp
