// The recorder as the manager sees it. The MP4 recorder plugs in here; until
// one is set, record requests are refused with a log line.
#pragma once

namespace mvp {

class CPlayer;

class IRecorder {
 public:
  virtual ~IRecorder() = default;
  // 0 added, 1 already recording.
  virtual int Add(CPlayer* player, const char* dir, const char* name) = 0;
  // 0 an open file was closed, 1 otherwise.
  virtual int Remove(CPlayer* player) = 0;
  // The player is disconnected or goes away: its recording ends as with
  // Remove; a player that was not recording gets no events.
  virtual int Release(CPlayer* player) { return Remove(player); }
  virtual int Start() = 0;
  virtual void Stop() = 0;
};

IRecorder* Recorder();  // null while no recorder is built in
void SetRecorder(IRecorder* recorder);

}  // namespace mvp
