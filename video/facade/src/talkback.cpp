/*
 * Passes captured audio to every added player and hands the players' type 4 data to the voice
 * library. The library's callback carries no user pointer, so both directions go through the
 * single Instance(). m_lock guards the player list, which the capture callback, the thread's log
 * line and the callers of Add and Remove share.
 */
#include "talkback.h"

#include <vkvoiceintercom/voice_intercom.h>

#include <chrono>
#include <thread>

#include "facade_log.h"
#include "player.h"

namespace mvp {

// Never deleted, so a callback that arrives during process exit still finds a live object.
CVoiceIntercom& CVoiceIntercom::Instance() {
  static CVoiceIntercom* v = new CVoiceIntercom();
  return *v;
}

int CVoiceIntercom::Add(CPlayer* player) {
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_players.count(player)) {
      MVP_LOG("player:%d, Alread exist\n", player->GetId());
      return 1;
    }
    m_players[player] = 0;
    MVP_LOG("player:%d, ok\n", player->GetId());
  }
  // Called after m_lock is released, so the lock is not held inside the player's code.
  player->AddListener(this, &CVoiceIntercom::ListenerProc);
  return 0;
}

int CVoiceIntercom::Remove(CPlayer* player) {
  MVP_LOG("player:%d\n", player->GetId());
  int result;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_players.erase(player)) {
      MVP_LOG("player:%d, ok\n", player->GetId());
      result = 0;
    } else {
      MVP_LOG("player:%d, Not found\n", player->GetId());
      result = 1;
    }
  }
  // Done even if the player was not in the list.
  player->RemoveListener(this);
  return result;
}

bool CVoiceIntercom::Contains(CPlayer* player) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_players.count(player) != 0;
}

int CVoiceIntercom::StartCapture(int codec) {
  VIC_IniTalk(codec);
  VIC_RegisterCallBack(&CVoiceIntercom::CaptureProc);
  return Start();
}

void CVoiceIntercom::CaptureProc(const unsigned char* data, int length) {
  if (!data || length <= 0) return;
  CVoiceIntercom& v = Instance();
  // Held while sending, so Remove cannot return while its player is still in use here.
  std::lock_guard<std::recursive_mutex> g(v.m_lock);
  // Players get pieces of exactly 160 bytes: 400 bytes make two, and the last 80 are not sent.
  for (int i = 0; i + 160 <= length; i += 160)
    for (auto& p : v.m_players) p.first->SendTalkData(data + i, 160);
}

void CVoiceIntercom::ListenerProc(void*, CPlayer*, int type, const uint8_t* data, int size,
                                  uint64_t, uint64_t) {
  if (type != 4 || !Instance().InThread()) return;
  VIC_SendVoiceData(data, size);
}

uint32_t CVoiceIntercom::Stop() {
  uint32_t t = CBaseThread::Stop();
  VIC_EndTalk();
  return t;
}

void CVoiceIntercom::Run() {
  int64_t last = NowSeconds();
  while (running) {
    int64_t now = NowSeconds();
    if (now != last) {
      last = now;
      // Counts changes of the clock's second, not passes of the loop, so the line appears about
      // once a minute.
      if (++m_seconds % 60 == 0) {
        size_t n;
        {
          std::lock_guard<std::recursive_mutex> g(m_lock);
          n = m_players.size();
        }
        MVP_LOG("player_count:%d, living...\n", static_cast<int>(n));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace mvp
