// The flat face of the facade: thin checks, then the player manager.
#include <miravant_player_sdk/miravant_player_sdk.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>

#include "decoder.h"
#include "event_json.h"
#include "facade_log.h"
#include "library_hooks.h"
#include "p2p_info.h"
#include "player_manager.h"

using namespace mvp;

namespace {

// Set by miravant_player_register_callback and read by Call; while it is null, events are dropped.
std::atomic<PlayerEventCallback> g_callback{nullptr};

// The way out to the host's callback for the procs below. The pointer is loaded once, so clearing
// it in between cannot lead to a null call, and a null json becomes an empty string.
void Call(int id, int type, int code, const char* json) {
  if (PlayerEventCallback cb = g_callback.load()) cb(id, type, code, json ? json : "");
}

void inner_connect_event_proc(int id, int code) {
  MVP_LOG("player:%d, code:%d\n", id, code);
  // Codes 1 to 4 pass unchanged; anything else is reported as 0.
  Call(id, 0, (code >= 1 && code <= 4) ? code : 0, "");
}

void inner_intercom_event_proc(int id, int code) {
  MVP_LOG("player:%d, code:%d\n", id, code);
  // Codes 2 and 3 merge into 2 and code 4 becomes 3; unknown codes give 0.
  int c = code == 1 ? 1 : code == 4 ? 3 : (code == 2 || code == 3) ? 2 : 0;
  Call(id, 6, c, "");
}

void inner_video_event_proc(int id, int event) {
  MVP_LOG("player:%d, video_event:%d\n", id, event);
  // Events 1, 2 and 3 become 5, 6 and 7, above the connect codes sent under the same type 0.
  int c = event == 1 ? 5 : event == 2 ? 6 : event == 3 ? 7 : 0;
  Call(id, 0, c, "");
}

void LogJson(const std::string& json) { MVP_LOG("json:%s\n", json.c_str()); }

void inner_record_dates_result_proc(int id, const char (*dates)[16], int count, int result) {
  MVP_LOG("player:%d, count:%d, result:%d\n", id, count, result);
  // On failure the list is not touched: the result itself goes out as the code, with an empty
  // text. Code 0 therefore means that a list follows, possibly an empty one.
  if (result != 0) return Call(id, 1, result, "");
  std::string json = JsonRecordDates(dates, count);
  LogJson(json);
  Call(id, 1, 0, json.c_str());
}

void inner_records_result_proc(int id, const RecordFileInfo* list, int count, int result) {
  MVP_LOG("player:%d, count:%d, result:%d\n", id, count, result);
  if (result != 0) return Call(id, 2, result, "");
  std::string json = JsonRecords(list, count);
  LogJson(json);
  Call(id, 2, 0, json.c_str());
}

void inner_time_pos_proc(int id, const char* text) {
  MVP_LOG("player:%d, time:%s\n", id, text ? text : "");
  std::string json = JsonTimePos(text);
  LogJson(json);
  Call(id, 3, 0, json.c_str());
}

// Shares type 3 and code 0 with inner_time_pos_proc; a receiver tells the two apart by the method
// member, player_play_file_pos against player_play_time_pos.
void inner_file_pos_proc(int id, uint64_t duration, uint64_t past) {
  MVP_LOG("player:%d, duration:%llu, past:%llu\n", id, (unsigned long long)duration,
          (unsigned long long)past);
  std::string json = JsonFilePos(duration, past);
  LogJson(json);
  Call(id, 3, 0, json.c_str());
}

void inner_record_proc(int id, const PlayerRecordEvent& e) {
  MVP_LOG("player:%d, kind:%d, result:%d\n", id, e.kind, e.result);
  int code = RecordEventCode(e.kind, e.result);
  // Kinds outside 0 to 5 have no callback code, so the host hears nothing of them.
  if (code == 0) return;
  std::string json = JsonRecord(e);
  LogJson(json);
  Call(id, 5, code, json.c_str());
}

// A cloud description can carry tokens: only its size goes to the log.
void LogParseFailure(const char* fn, const char* info) {
  // WriteLog does not look at g_logEnable itself, so the switch is tested here. It is called
  // directly so that the line can carry the entry point's name, passed as fn.
  if (g_logEnable > 0)
    WriteLog("[%s:%d], parse_p2p_info failed, info:(%zu bytes withheld)\n", fn, __LINE__,
             info ? strlen(info) : 0);
}

// Positive steps double the speed and negative ones halve it: 3 gives 8X, -3 gives 1/8X. Zero and
// values beyond 4 either way fall back to 1X. Pausing uses 0X, which this table does not produce.
const char* SpeedText(int speed) {
  switch (speed) {
    case 1: return "2X";
    case 2: return "4X";
    case 3: return "8X";
    case 4: return "16X";
    case -1: return "1/2X";
    case -2: return "1/4X";
    case -3: return "1/8X";
    case -4: return "1/16X";
    default: return "1X";
  }
}

// Common path of the two record queries and of record playback. Kind 0 asks for dates and kind 1
// for records, both with begin and end; any other kind plays, and begin then holds the file name
// while end is unused.
int QueryOrPlay(const char* p2p_info, int channel, int stream_type, const char* begin,
                const char* end, int kind, const char* fn) {
  std::string dev, token, qbmp;
  std::vector<P2pNode> nodes;
  // A description that cannot be parsed ends here with 0, before any player is created.
  if (parse_p2p_info(p2p_info, dev, token, nodes, qbmp) != 0) {
    LogParseFailure(fn, p2p_info);
    return 0;
  }
  CPlayerManager& m = CPlayerManager::Instance();
  if (kind == 0)
    return m.Create(dev, token, nodes, channel, stream_type, begin ? begin : "", end ? end : "",
                    0, [](int id, const void* l, int c, int r) {
                      // The manager hands results over as an untyped list, so the cast must match
                      // the kind passed to Create: 0 for 16-byte date texts, 1 for RecordFileInfo
                      // entries.
                      inner_record_dates_result_proc(id, static_cast<const char(*)[16]>(l), c, r);
                    });
  if (kind == 1)
    return m.Create(dev, token, nodes, channel, stream_type, begin ? begin : "", end ? end : "",
                    1, [](int id, const void* l, int c, int r) {
                      inner_records_result_proc(id, static_cast<const RecordFileInfo*>(l), c, r);
                    });
  return m.Create(dev, token, nodes, channel, stream_type, begin ? begin : "",
                  &inner_time_pos_proc);
}

}  // namespace

extern "C" {

const char* miravant_player_get_version(void) {
  static char version[256];
  // The buffer is static, so the pointer stays valid after the return and the caller must not free
  // it. Time and date are those of this source file's compilation.
  snprintf(version, sizeof version, "miravant_player_sdk Build at %s %s", __TIME__, __DATE__);
  return version;
}

int miravant_player_init(void) { return CPlayerManager::Instance().Start(); }

void miravant_player_release(void) { CPlayerManager::Instance().Stop(); }

void miravant_player_reset(void) { RunCloudReset(); }

int miravant_player_log_config(const char* dir, int enable) {
  // A null dir leaves the folder as it is, so logging can be switched without naming it again. Any
  // non-zero enable counts as 1.
  if (dir) SetLogFolder(dir);
  g_logEnable = enable ? 1 : 0;
  return enable ? 1 : 0;
}

int miravant_player_register_callback(PlayerEventCallback callback) {
  // A null callback still installs the procs; Call then drops the events, and the function returns
  // 0.
  g_callback = callback;
  InnerProcs procs;
  procs.connect = &inner_connect_event_proc;
  procs.intercom = &inner_intercom_event_proc;
  procs.video = &inner_video_event_proc;
  procs.record_dates = &inner_record_dates_result_proc;
  procs.records = &inner_records_result_proc;
  procs.time_pos = &inner_time_pos_proc;
  procs.file_pos = &inner_file_pos_proc;
  procs.record = &inner_record_proc;
  CPlayerManager::Instance().SetInnerProcs(procs);
  return callback ? 1 : 0;
}

int miravant_player_connect(const char* address, int channel, int stream_type) {
  if (!address) return 0;
  // A non-zero type means the address is passed on by itself, and channel and stream_type are not
  // used. Type 0 is read as a P2P description, which supplies the device, token and nodes.
  if (CPlayerManager::AddressType(address) != 0) return CPlayerManager::Instance().Create(address);
  MVP_LOG("not qbmp, not rtsp, not velko, not local file\n");
  std::string dev, token, qbmp;
  std::vector<P2pNode> nodes;
  if (parse_p2p_info(address, dev, token, nodes, qbmp) != 0) {
    LogParseFailure(__FUNCTION__, address);
    return 0;
  }
  return CPlayerManager::Instance().Create(dev, token, nodes, channel, stream_type, qbmp);
}

int miravant_player_query_record_dates(const char* p2p_info, int channel, int stream_type,
                                       const char* begin, const char* end) {
  return QueryOrPlay(p2p_info, channel, stream_type, begin, end, 0, __FUNCTION__);
}

int miravant_player_query_records(const char* p2p_info, int channel, int stream_type,
                                  const char* begin, const char* end) {
  return QueryOrPlay(p2p_info, channel, stream_type, begin, end, 1, __FUNCTION__);
}

int miravant_player_play_record(const char* p2p_info, int channel, int stream_type,
                                const char* file_name) {
  return QueryOrPlay(p2p_info, channel, stream_type, file_name, nullptr, 2, __FUNCTION__);
}

int miravant_player_disconnect(int player) { return CPlayerManager::Instance().Close(player); }

int miravant_player_show(int player, void* window, int left, int top, int right, int bottom) {
  return CPlayerManager::Instance().Show(player, window, left, top, right, bottom);
}

int miravant_player_hide(int player) { return CPlayerManager::Instance().Hide(player); }

int miravant_player_ratio_show(int player, int ratio) {
  return CPlayerManager::Instance().Ratio(player, ratio);
}

int miravant_player_mute(int player, bool mute) {
  if (mute) return CPlayerManager::Instance().CloseSound(player);
  return CPlayerManager::Instance().OpenSound(player);
}

void miravant_player_close_sound(unsigned int player) {
  // Same action as miravant_player_mute with true, but the result is dropped.
  CPlayerManager::Instance().CloseSound(static_cast<int>(player));
}

void miravant_player_pause(int player) { CPlayerManager::Instance().Play(player, "0X"); }

// Sends 1X whatever speed was set before the pause.
void miravant_player_resume(int player) { CPlayerManager::Instance().Play(player, "1X"); }

void miravant_player_set_speed(int player, int speed) {
  CPlayerManager::Instance().Play(player, SpeedText(speed));
}

int miravant_player_step(int player) { return CPlayerManager::Instance().Step(player); }

void miravant_player_skip(int player, const char* date_time) {
  CPlayerManager::Instance().SkipTime(player, date_time);
}

int miravant_player_file_skip(int player, int position) {
  return CPlayerManager::Instance().Skip(player, position);
}

int miravant_player_request_i_frame(int player) {
  return CPlayerManager::Instance().RequestIFrame(player);
}

int miravant_player_snapshot(int player, int format, const char* path) {
  return CPlayerManager::Instance().Snapshot(player, format, path);
}

// The second argument is unnamed and has no effect.
int miravant_player_record_start(int player, int, const char* dir, const char* name) {
  return CPlayerManager::Instance().RecordStart(player, dir, name);
}

int miravant_player_record_stop(int player) { return CPlayerManager::Instance().RecordStop(player); }

int miravant_player_intercom_start(const char* address, int channel) {
  return CPlayerManager::Instance().CreateVoiceIntercom(address, channel);
}

int miravant_player_intercom_stop(int player) {
  return CPlayerManager::Instance().CloseVoiceIntercom(player);
}

void miravant_player_android_set_env(int player, int env) {
  CPlayerManager::Instance().SetAndroidEnv(player, env);
}

void* miravant_player_ios_get_view(int player) {
  return CPlayerManager::Instance().GetIOSView(player);
}

}  // extern "C"
