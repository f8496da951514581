// Helpers of the cloud tests: p2p_info texts, the camera's side of the key
// exchange (RSA-OAEP against the facade's public PEM, AES over frame heads),
// and a listener that keeps what a player hands on.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/decoder.h>
#include <pxn_client_double.h>

#include <mutex>
#include <string>
#include <vector>

#include "fakes.h"
#include "player_manager.h"
#include "pxnc_player.h"
#include "rsa_verify.h"

namespace cloud_test {

using namespace mvp;
using namespace mvp_test;

constexpr int kWait = 5000;
// Manager timings for these tests: closed players go quickly and the passes
// run often, but a stopped player's events flow for the usual 5 s, so one
// raised just before the stop reaches the test however busy the machine
// (with a short window the manager's pass could come after it had closed).
constexpr ManagerTimings kCloudTimings{10000, 5000, 20, 3000};
constexpr const char* kToken = "TOKEN-s3cret-42";

// A connection-list description (shape 2) with one relay node, or none.
inline std::string P2p(bool nodes = true, const std::string& qbmp = "") {
  std::string s = "{\"p2p_connections\":[{\"device_id\":\"DEV-1\",\"token\":\"";
  s += kToken;
  s += "\",\"p2p_nodes\":[";
  if (nodes)
    s += "{\"address_type\":\"IPV4\",\"node_type\":\"BETTER\",\"tcp_port\":7020,"
         "\"udp_port\":6000,\"address\":[\"10.0.0.7\",\"10.0.0.8\"]}";
  s += "]}]";
  if (!qbmp.empty()) s += ",\"live_urls\":[{\"live_url\":\"" + qbmp + "\"}]";
  return s + "}";
}

struct Keys {
  uint8_t key[32];
  uint8_t iv[16];
  Keys() {
    for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(0x21 + 3 * i);
    for (int i = 0; i < 16; ++i) iv[i] = static_cast<uint8_t>(0x90 + i);
  }
};

inline std::string Hex(const uint8_t* b, int n) {
  std::string s;
  char two[3];
  for (int i = 0; i < n; ++i) {
    snprintf(two, sizeof two, "%02X", b[i]);
    s += two;
  }
  return s;
}

inline std::string Settings(const Keys& k, int iframe, int pframe, int aframe) {
  return "{\"encrypt_enable\": 1, \"encrypted_key\": \"" + Hex(k.key, 32) + "\", \"iv\": \"" +
         Hex(k.iv, 16) + "\", \"iframe_len\": " + std::to_string(iframe) +
         ", \"pframe_len\": " + std::to_string(pframe) + ", \"aframe_len\": " +
         std::to_string(aframe) + "}";
}

// What a camera does with the PEM it was sent: RSA-OAEP.
inline std::vector<uint8_t> SealWithPem(const std::vector<uint8_t>& pem, const std::string& text) {
  std::vector<uint8_t> out;
  EVP_PKEY* key = nullptr;
  const unsigned char* p = pem.data();
  size_t len = pem.size();
  OSSL_DECODER_CTX* d = OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", nullptr, "RSA",
                                                      EVP_PKEY_PUBLIC_KEY, nullptr, nullptr);
  if (!d || !OSSL_DECODER_from_data(d, &p, &len) || !key) {
    OSSL_DECODER_CTX_free(d);
    return out;
  }
  OSSL_DECODER_CTX_free(d);
  EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(key, nullptr);
  size_t n = 0;
  if (c && EVP_PKEY_encrypt_init(c) > 0 && EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_OAEP_PADDING) > 0 &&
      EVP_PKEY_encrypt(c, nullptr, &n, reinterpret_cast<const uint8_t*>(text.data()), text.size()) > 0) {
    out.resize(n);
    if (EVP_PKEY_encrypt(c, out.data(), &n, reinterpret_cast<const uint8_t*>(text.data()),
                         text.size()) > 0)
      out.resize(n);
    else
      out.clear();
  }
  EVP_PKEY_CTX_free(c);
  EVP_PKEY_free(key);
  return out;
}

// AES-256-CBC over the first n bytes (whole blocks), as a camera sends.
inline std::vector<uint8_t> SealHead(const std::vector<uint8_t>& plain, int setting,
                                     const Keys& k) {
  std::vector<uint8_t> out = plain;
  if (setting == 0) return out;
  int n = (setting < 0 || setting > static_cast<int>(plain.size())) ? static_cast<int>(plain.size())
                                                                     : setting;
  AesCbcEncrypt(plain.data(), out.data(), n, k.key, k.iv);
  return out;
}

struct Frame {
  int type;
  std::vector<uint8_t> bytes;
  uint64_t ts;
};

struct Listener {
  std::mutex m;
  std::vector<Frame> frames;
  static void Proc(void* user, CPlayer*, int type, const uint8_t* data, int size, uint64_t,
                   uint64_t pts) {
    auto* self = static_cast<Listener*>(user);
    std::lock_guard<std::mutex> g(self->m);
    self->frames.push_back({type, std::vector<uint8_t>(data, data + size), pts});
  }
  std::vector<Frame> Of(int type) {
    std::lock_guard<std::mutex> g(m);
    std::vector<Frame> out;
    for (auto& f : frames)
      if (type < 0 || f.type == type) out.push_back(f);
    return out;
  }
};

// The facade's callback, kept for the test to look at.
struct Event {
  int id, type, code;
  std::string json;
};

struct Events {
  static std::mutex& Lock() {
    static std::mutex m;
    return m;
  }
  static std::vector<Event>& All() {
    static std::vector<Event> v;
    return v;
  }
  static void Callback(int id, int type, int code, const char* json) {
    std::lock_guard<std::mutex> g(Lock());
    All().push_back({id, type, code, json ? json : "(null)"});
  }
  static std::vector<Event> Of(int id) {
    std::lock_guard<std::mutex> g(Lock());
    std::vector<Event> out;
    for (auto& e : All())
      if (e.id == id) out.push_back(e);
    return out;
  }
  static bool Wait(int id, int type, int code, Event* out = nullptr, int ms = kWait) {
    return WaitFor(
        [&] {
          for (auto& e : Of(id))
            if (e.type == type && e.code == code) {
              if (out) *out = e;
              return true;
            }
          return false;
        },
        ms);
  }
  // The codes of one type, in order; for type 0 only connection codes (1 to
  // 4) when `connection_only`.
  static std::vector<int> Codes(int id, int type, bool connection_only = false) {
    std::vector<int> out;
    for (auto& e : Of(id))
      if (e.type == type && (!connection_only || (e.code >= 1 && e.code <= 4)))
        out.push_back(e.code);
    return out;
  }
};

inline CPxncPlayer* CloudPlayer(int id) {
  return dynamic_cast<CPxncPlayer*>(CPlayerManager::Instance().Find(id).get());
}

// The first call of fn for a connection (waited for, bounded).
inline pxnc_double::Call WaitCall(const std::string& fn, int conn) {
  pxnc_double::Call found;
  WaitFor([&] {
    for (auto& c : pxnc_double::CallsOf(fn))
      if (!c.args.empty() && c.args[0] == conn) {
        found = c;
        return true;
      }
    return false;
  });
  return found;
}

// The player's connection, once its relay list was handed over.
inline int ConnOf(int id) {
  int conn = -1;
  WaitFor([&] {
    CPxncPlayer* p = CloudPlayer(id);
    if (!p || (conn = p->ConnId()) < 0) return false;
    for (auto& c : pxnc_double::CallsOf("pxnc_set_conn_mts_list"))
      if (c.args[0] == conn) return true;
    return false;
  });
  return conn;
}

}  // namespace cloud_test
