// The exported face of vkMediaSvrPlayer2.
#include <cstring>
#include <mutex>

#include "ms_client.h"
#include "vkMediaSvrPlayer2/vk_media_player.h"

namespace vkms {

namespace {

std::mutex g_initLock;
bool g_initCalled = false;
std::atomic<media_client_t*> g_client{nullptr};

constexpr size_t kMaxUserId = kLimitUserId - 1;
constexpr size_t kMaxVersion = kLimitVersion - 1;

}  // namespace

media_client_t* Client() { return g_client.load(); }

}  // namespace vkms

using namespace vkms;

bool vk_media_player_init(const char* user_id, const char* version) {
  std::lock_guard<std::mutex> g(g_initLock);
  if (g_initCalled) return true;
  // Texts the open request cannot carry are refused, and the call does not
  // count as the first one.
  if (!user_id || !version || strlen(user_id) > kMaxUserId || strlen(version) > kMaxVersion)
    return false;
  g_initCalled = true;
  // The client lives as long as the process: its threads are detached and
  // never stop, so it is never destroyed under them.
  auto* c = new media_client_t(user_id, version);
  if (!c->Start()) return false;
  g_client = c;
  return true;
}

void vk_media_player_dini() {}

int vk_media_player_connect(const char* descriptor) {
  media_client_t* c = Client();
  return c ? c->Connect(descriptor) : -1;
}

void vk_media_player_disconnect(int handle) {
  if (media_client_t* c = Client()) c->Disconnect(handle);
}

int vk_media_player_get_connect_result(int handle) {
  media_client_t* c = Client();
  return c ? c->GetConnectResult(handle) : 4;
}

bool vk_media_player_get_media_data(int handle, uint8_t* buffer, int& length, int& codec,
                                    int& frame_type, int& timestamp, int& event, float& rate1,
                                    float& rate2) {
  MediaPoll p;
  p.length = buffer ? length : 0;
  codec = frame_type = timestamp = event = 0;
  rate1 = rate2 = 0.0f;
  media_client_t* c = Client();
  if (!c) {
    event = 2;
    return false;
  }
  const bool ok = c->GetMediaData(handle, buffer, &p);
  event = p.event;
  if (ok || p.event == 1) length = p.length;
  if (ok) {
    codec = p.codec;
    frame_type = p.frame_type;
    timestamp = p.timestamp;
  }
  return ok;
}

void vk_media_player_get_recv_rate(int handle, double* values, int& count) {
  if (!values || count <= 0) return;
  if (media_client_t* c = Client()) c->GetRecvRate(handle, values, &count);
}
