// Talk-back service: captured microphone sound goes to every talking player,
// the camera's sound of those players goes to the speaker.
#pragma once

#include <cstdint>
#include <map>

#include "base_thread.h"

namespace mvp {

class CPlayer;

class CVoiceIntercom : public CBaseThread {
 public:
  static CVoiceIntercom& Instance();

  void Run() override;
  uint32_t Stop() override;

  int Add(CPlayer* player);
  int Remove(CPlayer* player);
  bool Contains(CPlayer* player);
  // Starts capture once a camera told its audio codec (1 A-law, 2 mu-law).
  int StartCapture(int codec);

  static void CaptureProc(const unsigned char* data, int length);
  static void ListenerProc(void* user, CPlayer* player, int type, const uint8_t* data, int size,
                           uint64_t dts, uint64_t pts);

 private:
  CVoiceIntercom() = default;
  std::map<CPlayer*, uint64_t> m_players;
};

}  // namespace mvp
