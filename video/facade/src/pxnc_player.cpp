/*
 * Plays, queries and talks to cloud cameras over the pxnc library, one connection and one thread
 * per player. An opening call copies the camera's details, sets the mode and starts the thread.
 * Run then connects, sends the public key, opens the stream or runs the query that the mode asks
 * for, and closes everything on its way out. The library reports through static procedures, which
 * find the player by connection id in a shared map and call its handlers under the map's lock.
 * Those handlers move the connection state that Run polls, push events and pass frames on,
 * decrypting them first where needed.
 */
#include "pxnc_player.h"
#include "vkos/vkos.h"

#include <miravant_player_sdk/miravant_player_sdk.h>
#include <string.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "facade_log.h"
#include "library_hooks.h"
#include "p2p_info.h"
#include "player_manager.h"
#include "talkback.h"

namespace mvp {

namespace {

// Connection id -> player, shared by all cloud players. A player is in it
// only while its thread runs, and the procedures call into it under this
// lock, so a player found here is alive for the whole call.
std::recursive_mutex g_connLock;
std::map<int, CPxncPlayer*> g_conns;

// The lock stays held while f runs, so Run cannot remove its entry, and the player cannot be
// destroyed, in the middle of a callback. The price is that a slow handler of one player holds up
// the callbacks of all cloud players. An unknown connection id is dropped without a word.
template <typename F>
void WithPlayer(int conn, F f) {
  std::lock_guard<std::recursive_mutex> g(g_connLock);
  auto it = g_conns.find(conn);
  if (it != g_conns.end()) f(it->second);
}

// The structure starts zeroed, and the zone found in the text is read but not passed on, because
// pxnc_datetime_t is filled from the date and time fields alone.
pxnc_datetime_t ReadDateTime(const std::string& text) {
  pxnc_datetime_t t{};
  int zone = 0;
  DateTimeString2Int_RFC3339(text.c_str(), &t.year, &t.month, &t.day, &t.hour, &t.minute,
                             &t.second, &t.millisecond, &zone);
  return t;
}

// The facade counts channels and stream types from 0 and the library from 1, so channel 0 with
// stream type 1 is asked for as 1 and 2.
pxnc_rec_query_t Query(int channel, int stream_type, const std::string& begin,
                       const std::string& end) {
  pxnc_rec_query_t q{};
  q.channel = channel + 1;
  q.stream_type = stream_type + 1;
  q.begin = ReadDateTime(begin);
  q.end = ReadDateTime(end);
  return q;
}

// A text of the library, cut to its field.
std::string Field(const char* text, size_t cap) { return std::string(text, strnlen(text, cap)); }

// Used for log lines only. Decisions compare the codes themselves, so a code that is not listed
// here merely logs as OTHER.
const char* ErrorWord(int code) {
  switch (code) {
    case 0: return "PXN_ERRORCODE_OK";
    case -4: return "PXN_ERRORCODE_TIMEOUT";
    case -8: return "PXN_ERRORCODE_DATA_TIMEOUT";
    case -9: return "PXN_ERRORCODE_CONNECT_FAILED";
    case -10: return "PXN_ERRORCODE_USER_VERIFY_FAILED";
    case -34: return "PXN_ERRORCODE_OVER_LIMIT";
    case -41: return "PXN_ERRORCODE_STREAM_OVER_LIMIT";
    default: return "PXN_ERRORCODE_OTHER";
  }
}

// A fraction becomes its negative denominator, so "1/8" gives -8 while "8" gives 8. A null or
// unlisted text gives 1, normal speed, and not an error.
int SpeedValue(const char* text) {
  static const struct {
    const char* text;
    int value;
  } kSpeeds[] = {{"0", 0},   {"1/32", -32}, {"1/16", -16}, {"1/8", -8}, {"1/4", -4},
                 {"1/2", -2}, {"1", 1},     {"2", 2},      {"4", 4},    {"8", 8},
                 {"16", 16}, {"32", 32}};
  if (text)
    for (auto& s : kSpeeds)
      if (strcmp(text, s.text) == 0) return s.value;
  return 1;
}

// Decryption works on a copy here, so the library's own frame buffer stays as it was. There is one
// buffer per thread, shared by the players served on it, and its contents last only until the next
// frame decrypted on that thread.
thread_local std::vector<uint8_t> t_scratch;

}  // namespace

CPxncPlayer::CPxncPlayer() = default;

// The search goes by player and not by connection id, and takes the shared lock, so it waits for
// any callback still running before the object goes away.
CPxncPlayer::~CPxncPlayer() {
  // The thread removed the entry on its way out; this only covers a thread
  // that never got that far.
  std::lock_guard<std::recursive_mutex> g(g_connLock);
  for (auto it = g_conns.begin(); it != g_conns.end();)
    it = it->second == this ? g_conns.erase(it) : std::next(it);
}

int CPxncPlayer::Init() {
  // Sockets need no start-up on this platform.
  if (pxnc_init_sdk(".", 0, "velkoDSQ", 0, 0) != 0) {
    MVP_LOG("pxnc init failed\n");
    return 0;
  }
  // Without a configured folder the logs go to pxnc_logs beside the module. The folder is made
  // before logging is switched on, and the live stream module below gets the same path.
  std::string dir = ConfiguredLogFolder();
  if (dir.empty()) dir = ModuleFolder() + "/pxnc_logs";
  vkos::makeLogFolder(dir);
  pxnc_enable_log(4, dir.c_str(), 6);
  pxnc_register_callbacks(&CPxncPlayer::s_pxn_connnect_event_proc);
  pxnc_streamex_init_module(&CPxncPlayer::s_pxnc_streamex_event_proc,
                            &CPxncPlayer::s_pxnc_streamex_frame_proc, dir.c_str());
  pxnc_vod2_init_module(&CPxncPlayer::s_pxnc_vod_event_proc, &CPxncPlayer::s_pxnc_frame_proc);
  pxnc_chat_init_module(&CPxncPlayer::s_pxnc_chat_event_proc, &CPxncPlayer::s_pxnc_chat_data_proc);
  pxnc_cmd_init_module(&CPxncPlayer::s_pxn_cmd_notify_proc);
  return 0;
}

void CPxncPlayer::Release() {
  pxnc_cmd_release_module();
  pxnc_chat_release_module();
  pxnc_streamex_release_module();
}

void CPxncPlayer::Reset() { pxnc_reset_sdk(); }

// Runs from a static initialiser, so it just hands over function pointers and a maker. The maker
// returns a bare player; whichever opening call follows decides its mode.
void CPxncPlayer::Register() {
  SetTransportHooks(HOOK_CLOUD, TransportHooks{&CPxncPlayer::Init, &CPxncPlayer::Release});
  SetCloudReset(&CPxncPlayer::Reset);
  CPlayerManager::Instance().SetPlayerClass(PLAYER_TYPE_CLOUD,
                                            [] { return static_cast<CPlayer*>(new CPxncPlayer()); });
}

namespace {
// The cloud player is part of every build of the facade: it fills its hooks
// when the library is loaded.
struct Registrar {
  Registrar() { CPxncPlayer::Register(); }
} g_registrar;
}  // namespace

// Run reads these members without a lock, so they have to be filled before Start and left alone
// while the thread runs.
void CPxncPlayer::Copy(const std::string& device_id, const std::string& token,
                       const std::vector<P2pNode>& nodes, int channel, int stream_type) {
  m_deviceId = device_id;
  m_token = token;
  m_nodes = nodes;
  m_channel = channel;
  m_streamType = stream_type;
}

int CPxncPlayer::Open(const char*) {
  // Cloud players are made from a p2p_info text, never from an address.
  return -1;
}

int CPxncPlayer::OpenP2p(const std::string& device_id, const std::string& token,
                         const std::vector<P2pNode>& nodes, int channel, int stream_type,
                         const std::string& qbmp_url) {
  Copy(device_id, token, nodes, channel, stream_type);
  m_qbmpUrl = qbmp_url;
  // The mode is set before Start because Run branches on it as soon as the connection is up. The
  // other opening calls keep the same order.
  SetMode(PLAYER_MODE_LIVE);
  return Start();
}

// Kind 0 asks for the days that have recordings and kind 1 for the files; any other kind sets
// neither mode nor proc. The call returns once the thread is started. The answer is left in m_days
// or m_files, with m_queryResult telling success (0) from failure (-1).
int CPxncPlayer::QueryRecords(const std::string& device_id, const std::string& token,
                              const std::vector<P2pNode>& nodes, int channel, int stream_type,
                              const std::string& begin, const std::string& end, int kind,
                              RecordResultProc proc) {
  Copy(device_id, token, nodes, channel, stream_type);
  m_begin = begin;
  m_end = end;
  if (kind == 0) {
    SetMode(PLAYER_MODE_RECORD_DATES);
    m_daysProc = proc;
  } else if (kind == 1) {
    SetMode(PLAYER_MODE_RECORD_LIST);
    m_filesProc = proc;
  }
  return Start();
}

// The start text has two uses: Run opens the recording at that time, and Skip counts its positions
// from it.
int CPxncPlayer::PlayRecord(const std::string& device_id, const std::string& token,
                            const std::vector<P2pNode>& nodes, int channel, int stream_type,
                            const std::string& start, TimePosProc proc) {
  Copy(device_id, token, nodes, channel, stream_type);
  m_start = start;
  m_timeProc = proc;
  SetMode(PLAYER_MODE_PLAYBACK);
  return Start();
}

int CPxncPlayer::VoiceIntercomStart(const char* p2p_info, int channel) {
  // Talk-back from the start, so a text that cannot be read is reported as
  // a failed talk-back rather than not at all.
  SetMode(PLAYER_MODE_TALK);
  std::string dev, token, qbmp;
  std::vector<P2pNode> nodes;
  if (parse_p2p_info(p2p_info, dev, token, nodes, qbmp) != 0) {
    // Only the length is logged, because the text carries the access token.
    MVP_LOG("parse_p2p_info failed, info:(%zu bytes withheld)\n", p2p_info ? strlen(p2p_info) : 0);
    return -1;
  }
  Copy(dev, token, nodes, channel, 1);
  m_qbmpUrl = qbmp;
  return Start();
}

// Asks the thread to end. The stream and the connection are not closed here but by Run after its
// loop, so they can outlive this call. The logged stop time is 0 while the thread is still alive.
int CPxncPlayer::Close() {
  bool alive = IsRunning() || InThread();
  MVP_LOG("player:%d, running:%d, inThread:%d, StoppedSeconds:%d\n", GetId(), running.load(),
          inThread.load(), alive ? 0 : static_cast<int>(StoppedMs() / 1000));
  Stop();
  return 0;
}

int CPxncPlayer::VoiceIntercomStop() {
  Close();
  MVP_LOG("\n");
  return 0;
}

int CPxncPlayer::Play(const char* speed) {
  pxnc_vod2_set_speed(m_conn, m_streamId, SpeedValue(speed));
  return 0;
}

// Lets the recording run at normal speed for kStepMs and then sets speed 0. The caller is blocked
// for that time.
int CPxncPlayer::Step() {
  Play("1");
  std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
  Play("0");
  return 0;
}

int CPxncPlayer::SkipTime(const char* date_time) {
  if (!date_time) return 0;
  pxnc_datetime_t t = ReadDateTime(date_time);
  pxnc_vod2_skip_to(m_conn, m_streamId, &t);
  return 0;
}

// The position is in milliseconds from the start of the recording, not from the picture now shown,
// and is cut to whole seconds. With a start of 10:00:00, position 90500 adds 90 seconds and jumps
// to 10:01:30. A player without a start time, such as a live one, ignores the call and still
// returns 0.
int CPxncPlayer::Skip(int position) {
  MVP_LOG("player:%d, start_pos:%d\n", GetId(), position);
  if (m_start.empty()) return 0;
  int64_t when = DateTimeString2Time(m_start.c_str()) + position / 1000;
  char text[32];
  Time2DateTimeString_RFC3339(when, text);
  pxnc_datetime_t t = ReadDateTime(text);
  pxnc_vod2_skip_to(m_conn, m_streamId, &t);
  return 0;
}

int CPxncPlayer::RequestIFrame() {
  // Only the shim's live streams know key-frame requests; the id of a vod or
  // a chat could name another stream there.
  if (GetMode() != PLAYER_MODE_LIVE) return -1;
  return pxnc_streamex_insert_keyframe(m_conn, m_streamId);
}

// Refuses with -1 until funcChatEventProc has seen the chat open and set m_talkState to 2, so
// sound captured earlier is dropped rather than queued.
int CPxncPlayer::SendTalkData(const uint8_t* data, int length) {
  if (m_conn < 0 || m_streamId < 0 || m_talkState != 2 || !data || length <= 0) return -1;
  MediaDecryptSettings s;
  bool encrypt = false;
  if (m_cryptState == 2) {
    // The settings are copied under the lock so that a key arriving meanwhile cannot change them
    // halfway through the encryption. An aframe_len of 0 means the sound goes out unencrypted.
    std::lock_guard<std::mutex> g(m_cryptLock);
    s = m_decrypt;
    encrypt = m_decryptValid && s.encrypt_enable != 0 && s.aframe_len != 0;
  }
  if (!encrypt) return pxnc_chat_write(m_conn, m_streamId, data, length, 0, 0);
  // The piece is shared by every talking player: encrypt a copy, and never
  // more than the piece holds.
  std::vector<uint8_t> copy(data, data + length);
  // A negative aframe_len means the whole piece, otherwise it is the number of leading bytes to
  // encrypt. For a piece of 320 bytes, 128 encrypts the first 128, while -1 or 1000 encrypts all
  // 320.
  int n = (s.aframe_len < 0 || s.aframe_len > length) ? length : s.aframe_len;
  AesCbcEncrypt(copy.data(), copy.data(), n, s.key, s.iv);
  return pxnc_chat_write(m_conn, m_streamId, copy.data(), length, 0, 0);
}

// Works in a running playback that has had a picture, whose millisecond time stamp is cut to
// seconds for the text. The two int results are left untouched, and a null text is allowed.
int CPxncPlayer::GetProgress(int*, int*, char text[32]) {
  int64_t ts = m_lastFrameTs;
  if (GetMode() != PLAYER_MODE_PLAYBACK || !IsRunning() || ts < 0) return -1;
  char compact[15];
  Time2CompactStringUtc(ts / 1000, compact);
  if (text) Time2DateTimeString_RFC3339(DateTimeString2Time(compact), text);
  return 0;
}

// Returns a copy taken under the lock, since the player thread may be storing its result at the
// same moment.
std::vector<std::string> CPxncPlayer::GetRecordDates() {
  std::lock_guard<std::mutex> g(m_resultLock);
  return m_days;
}

std::vector<CloudRecordEntry> CPxncPlayer::GetRecordEntries() {
  std::lock_guard<std::mutex> g(m_resultLock);
  return m_files;
}

// Pushes an event on a change only, so repeated reports of one state reach the callback once. Code
// that wants an event for an unchanged state has to push it itself, as funcVodEvent does.
void CPxncPlayer::SetState(int state) {
  if (state == m_connectState) return;
  m_connectState = state;
  PushConnectEvent(state);
}

// The way out for failures found by Run itself. Unlike SetState it pushes even when the state is
// unchanged, and it stops the thread. The caller still has to leave the loop or return.
void CPxncPlayer::Leave(int state) {
  m_connectState = state;
  PushConnectEvent(state);
  Stop();
}

void CPxncPlayer::QueryFiles() {
  pxnc_rec_query_t q = Query(m_channel, m_streamType, m_begin, m_end);
  // The structure holds room for the library's maximum number of files, so it lives on the heap
  // and not on the thread's stack.
  std::unique_ptr<pxnc_rec_file_list_t> list(new pxnc_rec_file_list_t());
  int ret = pxnc_cmd_get_rec_file_list(m_conn, 6, &q, list.get());
  if (ret < 0) {
    m_queryResult = -1;
    MVP_LOG("player:%d, pxnc_cmd_get_rec_file_list failed, ret=%d\n", GetId(), ret);
    return;
  }
  // The count comes from outside, so it is held between 0 and the array size before it is used as
  // a loop limit.
  int count = list->count < 0 ? 0 : list->count > PXNC_MAX_REC_FILES ? PXNC_MAX_REC_FILES
                                                                      : list->count;
  std::vector<CloudRecordEntry> kept;
  for (int i = 0; i < count; ++i) {
    const pxnc_rec_file_t& f = list->files[i];
    // A range over two months keeps the begin's month only.
    if (f.duration_ms <= 0 || f.begin.year != q.begin.year || f.begin.month != q.begin.month)
      continue;
    char begin[32];
    snprintf(begin, sizeof begin, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", f.begin.year, f.begin.month,
             f.begin.day, f.begin.hour, f.begin.minute, f.begin.second);
    CloudRecordEntry e;
    e.begin_time = begin;
    e.duration_ms = f.duration_ms;
    // Field stops at the array's end, so a name that fills it without a closing zero is still read
    // correctly.
    e.file_name = Field(f.file_name, sizeof f.file_name);
    e.file_size = static_cast<uint32_t>(f.file_size);
    e.type = static_cast<char>(f.type);
    MVP_LOG("player:%d, record:%d, begin:%s, duration:%d\n", GetId(), i, begin, f.duration_ms);
    kept.push_back(e);
  }
  // The list is built without the lock and stored in one go. The result code is set after it, so a
  // success is not announced before the files are in place.
  std::lock_guard<std::mutex> g(m_resultLock);
  m_files = kept;
  m_queryResult = 0;
}

// Works like QueryFiles, except that the days are kept as the library lists them, with no filter
// on the month.
void CPxncPlayer::QueryDays() {
  pxnc_rec_query_t q = Query(m_channel, m_streamType, m_begin, m_end);
  std::unique_ptr<pxnc_rec_date_list_t> list(new pxnc_rec_date_list_t());
  int ret = pxnc_cmd_get_rec_file_date_list(m_conn, &q, list.get());
  if (ret < 0) {
    m_queryResult = -1;
    MVP_LOG("pxnc_cmd_get_rec_file_date_list failed, ret=%d\n", ret);
    return;
  }
  int count = list->count < 0 ? 0 : list->count > PXNC_MAX_REC_DATES ? PXNC_MAX_REC_DATES
                                                                      : list->count;
  std::vector<std::string> days;
  for (int i = 0; i < count; ++i) {
    char day[40];
    snprintf(day, sizeof day, "%.4d-%.2d-%.2d", list->dates[i].year, list->dates[i].month,
             list->dates[i].day);
    days.push_back(day);
  }
  std::lock_guard<std::mutex> g(m_resultLock);
  m_days = days;
  m_queryResult = 0;
}

// The player thread. It polls m_connectState about every millisecond, and the library's callbacks
// change that state. Work on streams and queries starts once it reads CONNECTED. A failed connect
// returns early, as there is no map entry, stream or connection to clean up yet.
void CPxncPlayer::Run() {
  m_connectState = PLAYER_CONNECT_STATE_CONNECTING;
  PushConnectEvent(PLAYER_CONNECT_STATE_CONNECTING);
  int conn = m_nodes.empty() ? -1 : pxnc_connect_by_skyvault(m_deviceId.c_str(), "", "", 1, 0);
  if (conn < 0) {
    MVP_LOG("player:%d, %s\n", GetId(), m_nodes.empty() ? "no relay nodes" : "connect failed");
    Leave(PLAYER_CONNECT_STATE_FAILED);
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> g(g_connLock);
    // Callbacks reach this player from here on. The entry is made before the relay nodes are
    // handed over, so that reports about them find it.
    g_conns[conn] = this;
  }
  m_conn = conn;
  {
    // The entries hold bare pointers into addrs and m_nodes, so both must last until the call
    // below has returned. Each data() is taken after that node's last push_back, because a growing
    // vector would move its contents.
    std::vector<std::vector<const char*>> addrs(m_nodes.size());
    std::vector<pxnc_mts_node_t> entries(m_nodes.size());
    for (size_t i = 0; i < m_nodes.size(); ++i) {
      for (auto& a : m_nodes[i].addr) addrs[i].push_back(a.c_str());
      entries[i].addrs = addrs[i].data();
      entries[i].addr_count = static_cast<int>(addrs[i].size());
      entries[i].udp_port = m_nodes[i].udp_port;
      entries[i].tcp_port = m_nodes[i].tcp_port;
      entries[i].node_type = m_nodes[i].node_type;
      entries[i].addr_type = m_nodes[i].addr_type;
    }
    pxnc_set_conn_mts_list(conn, 1, entries.data(), static_cast<int>(entries.size()),
                           m_token.c_str(), static_cast<int>(m_token.size()));
  }
  bool keySent = false;
  int64_t lastSecond = NowSeconds();
  while (running) {
    if (m_connectState == PLAYER_CONNECT_STATE_CONNECTED) {
      if (!keySent) {
        keySent = true;
        // Set before the key is sent. The answer can be handled on another thread at once, and
        // setting 1 afterwards could overwrite the state it left.
        m_cryptState = 1;
        std::string pem = PublicKeyPem();
        pxnc_cmd_send_notify(conn, PXNC_CMD_CRYPT_PW, pem.data(), static_cast<int>(pem.size()),
                             0, 0);
      }
      int mode = GetMode();
      if (mode == PLAYER_MODE_LIVE) {
        if (m_streamId < 0) {
          // Connecting again until the stream itself reports it is open.
          m_connectState = PLAYER_CONNECT_STATE_CONNECTING;
          int id = pxnc_streamex_open(conn, m_channel + 1, m_streamType + 1, 0, 0,
                                      m_qbmpUrl.c_str(), 0);
          if (id < 0) {
            MVP_LOG("player:%d, pxnc_streamex_open failed\n", GetId());
            Leave(PLAYER_CONNECT_STATE_FAILED);
            break;
          }
          bool haveKey;
          {
            // The id is stored and the key state read under one lock, while funcCmdNotifyProc
            // takes in the key before it reads the id under that lock. Whichever side comes second
            // sees the other's work, so the key reaches the stream whether it arrives before or
            // after the open.
            std::lock_guard<std::mutex> g(m_idLock);
            m_streamId = id;
            haveKey = m_cryptState == 2;
          }
          if (haveKey) {
            char key[sizeof m_streamKey];
            {
              std::lock_guard<std::mutex> g(m_cryptLock);
              // The key is copied out first so that no lock is held during the library call.
              memcpy(key, m_streamKey, sizeof key);
            }
            pxnc_streamex_set_decrypt(conn, id, key);
          }
        }
      } else if (mode == PLAYER_MODE_RECORD_LIST) {
        // The query runs on this thread, and the loop then ends. The connection is closed below,
        // while the result stays in the members for the getters.
        QueryFiles();
        break;
      } else if (mode == PLAYER_MODE_PLAYBACK) {
        // The state stays CONNECTED here, unlike in live mode, so the stored id alone prevents a
        // second open. The stream argument is fixed at 1, so the player's stream type has no
        // effect on playback.
        if (m_streamId < 0) {
          pxnc_datetime_t t = ReadDateTime(m_start);
          int vod = pxnc_vod2_open(conn, m_channel + 1, 1, &t);
          if (vod < 0) {
            MVP_LOG("player:%d, pxnc_vod2_open failed\n", GetId());
            Leave(PLAYER_CONNECT_STATE_FAILED);
            break;
          }
          m_streamId = vod;
        }
      } else if (mode == PLAYER_MODE_RECORD_DATES) {
        QueryDays();
        break;
      } else if (mode == PLAYER_MODE_TALK) {
        // Talk-back moves in steps: 0 becomes 1 on one pass, the chat is opened on the next, and
        // the open event sets 2, which lets SendTalkData through.
        if (m_talkState == 0) {
          m_talkState = 1;
        } else if (m_talkState == 1 && m_streamId < 0) {
          int chat = pxnc_chat_open(conn, m_channel + 1);
          if (chat < 0) {
            MVP_LOG("player:%d, pxnc_chat_open failed, ret=%d\n", GetId(), chat);
            Leave(PLAYER_CONNECT_STATE_FAILED);
            break;
          }
          m_streamId = chat;
        }
      } else {
        MVP_LOG("not support this player type\n");
        Leave(PLAYER_CONNECT_STATE_FAILED);
        break;
      }
    }
    int64_t now = NowSeconds();
    // Counts changes of the clock's second, not elapsed time, so a pass delayed by three seconds
    // adds 1 and not 3.
    if (now != lastSecond) {
      lastSecond = now;
      ++m_seconds;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A finished query breaks out with running still set, so the stop is needed here as well. After
  // Leave it is simply a second call.
  Stop();
  int id = m_streamId;
  if (id >= 0) {
    // The stream id does not tell which module it belongs to, so the mode picks the matching
    // close. The two query modes open no stream and have none to close.
    int mode = GetMode();
    if (mode == PLAYER_MODE_LIVE)
      pxnc_streamex_close(conn, id);
    else if (mode == PLAYER_MODE_PLAYBACK)
      pxnc_vod2_close(conn, id);
    else if (mode == PLAYER_MODE_TALK)
      pxnc_chat_close(conn, id);
  }
  // The connection is closed before the shared lock is taken. A callback that the close waits for
  // may need that lock, and holding it here could block both for ever.
  pxnc_close_conn(conn, 0);
  std::lock_guard<std::recursive_mutex> g(g_connLock);
  g_conns.erase(conn);
}

// Like the other handlers it runs with the shared map lock held, and Run needs that lock to
// finish. Stop must therefore not wait for the thread when called from here.
void CPxncPlayer::funcConnectEventCallback(int type, int code, const char*) {
  int id = GetId();
  int state;
  if (type == PXNC_EVENT_CONNECT) {
    if (code == 0) {
      {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_keyFrames = 0;
      }
      MVP_LOG("player:%d, PLAYER_CONNECT_STATE_CONNECTED=PXN_ERRORCODE_(%d:%s)\n", id, code,
              ErrorWord(code));
      // Set, not pushed: the stream's own open reports it.
      m_connectState = PLAYER_CONNECT_STATE_CONNECTED;
      return;
    }
    // The word goes to the log only. For a rejected user it says more than the state, which is
    // plain FAILED.
    const char* word;
    if (code == PXN_ERRORCODE_OVER_LIMIT) {
      state = PLAYER_CONNECT_STATE_BROKEN_OVER_DEVICE_LIMIT;
      word = "PLAYER_CONNECT_STATE_BROKEN_OVER_DEVICE_LIMIT";
    } else if (code == PXN_ERRORCODE_USER_VERIFY_FAILED) {
      state = PLAYER_CONNECT_STATE_FAILED;
      word = "PLAYER_CONNECT_STATE_BROKEN_USER_VERIFY_FAILED";
    } else if (code == PXN_ERRORCODE_CONNECT_FAILED) {
      state = PLAYER_CONNECT_STATE_FAILED;
      word = "PLAYER_CONNECT_STATE_FAILED";
    } else if (code == PXN_ERRORCODE_DATA_TIMEOUT || code == PXN_ERRORCODE_TIMEOUT) {
      state = PLAYER_CONNECT_STATE_BROKEN_DATA_TIMEOUT;
      word = "PLAYER_CONNECT_STATE_BROKEN_DATA_TIMEOUT";
    } else {
      state = PLAYER_CONNECT_STATE_BROKEN;
      word = "PLAYER_CONNECT_STATE_BROKEN";
    }
    MVP_LOG("player:%d, %s=PXN_ERRORCODE_(%d:%s)\n", id, word, code, ErrorWord(code));
    Stop();
  } else if (type == PXNC_EVENT_CONN_BROKEN) {
    MVP_LOG("player:%d, PLAYER_CONNECT_STATE_BROKEN=PXN_ERRORCODE_(%d:%s)\n", id, code,
            ErrorWord(code));
    // There is no Stop in this branch. The thread lives on, but its stream work rests until an
    // event sets the state to CONNECTED again.
    state = PLAYER_CONNECT_STATE_BROKEN;
  } else {
    return;
  }
  SetState(state);
}

// Starts from the present state, so an event that decides nothing, such as a first over-limit or a
// break with code 0, leaves SetState without a change to push.
void CPxncPlayer::funcStreamEventCallback(int type, int code) {
  int state = m_connectState;
  if (type == PXNC_EVENT_OPEN) {
    if (code == 0) {
      m_overLimit = 0;
      state = PLAYER_CONNECT_STATE_CONNECTED;
    } else if (code == PXN_ERRORCODE_STREAM_OVER_LIMIT || code == PXN_ERRORCODE_OVER_LIMIT) {
      // The shim moves the stream to QBMP. A second over-limit before any
      // open means that move failed: give up rather than wait for ever.
      if (m_overLimit.exchange(1)) {
        Stop();
        state = PLAYER_CONNECT_STATE_BROKEN_OVER_DEVICE_LIMIT;
      }
    } else if (code == PXN_ERRORCODE_TIMEOUT) {
      Stop();
      state = PLAYER_CONNECT_STATE_BROKEN_DATA_TIMEOUT;
    } else {
      Stop();
      state = PLAYER_CONNECT_STATE_FAILED;
    }
  } else if (type == PXNC_EVENT_BROKEN) {
    if (code != 0) {
      Stop();
      state = code == PXN_ERRORCODE_USER_VERIFY_FAILED ? PLAYER_CONNECT_STATE_FAILED
              : code == PXN_ERRORCODE_TIMEOUT          ? PLAYER_CONNECT_STATE_BROKEN_DATA_TIMEOUT
              : code == PXN_ERRORCODE_OVER_LIMIT ? PLAYER_CONNECT_STATE_BROKEN_OVER_DEVICE_LIMIT
                                                 : PLAYER_CONNECT_STATE_BROKEN;
    }
  } else {
    MVP_LOG("Unknown type:%d\n", type);
  }
  SetState(state);
}

// Pushes directly instead of using SetState. The connect event has already set CONNECTED without
// reporting it, so SetState would see no change when the recording opens and the callback would
// hear nothing.
void CPxncPlayer::funcVodEvent(int type, int code) {
  if (type == PXNC_EVENT_OPEN && code == 0) {
    m_connectState = PLAYER_CONNECT_STATE_CONNECTED;
  } else if (type == PXNC_EVENT_OPEN) {
    Stop();
    m_connectState = PLAYER_CONNECT_STATE_FAILED;
  } else if (type == PXNC_EVENT_BROKEN && code != 0) {
    Stop();
  }
  PushConnectEvent(m_connectState);
}

void CPxncPlayer::funcChatEventProc(int type, int code, const pxnc_audio_param_t* audio) {
  if (type == PXNC_EVENT_OPEN && code == 0) {
    if (audio) {
      MVP_LOG("audio param, codec:%d, channels:%d, sample_rate:%d, sample_bits:%d\n", audio->codec,
              audio->channels, audio->sample_rate, audio->bits);
      // Capture starts for these two codecs only. With another codec, or without audio parameters,
      // the talk-back still counts as connected but no capture is started here.
      if (audio->codec == 1 || audio->codec == 2)
        CVoiceIntercom::Instance().StartCapture(audio->codec);
      else
        MVP_LOG("Not support, pxn_stream_audio_codec_t::%d\n", audio->codec);
    }
    m_talkState = 2;
    m_connectState = PLAYER_CONNECT_STATE_CONNECTED;
  } else if (type == PXNC_EVENT_OPEN) {
    Stop();
    m_connectState = PLAYER_CONNECT_STATE_FAILED;
  } else if (type == PXNC_EVENT_BROKEN && code != 0) {
    Stop();
  }
  PushConnectEvent(m_connectState);
}

// Takes the camera's answer to the public key that Run sent. An empty or null payload is passed on
// as null with length 0. If the live stream is not open yet the method ends early, and Run sets
// the key itself once it has the stream id.
void CPxncPlayer::funcCmdNotifyProc(int command, const uint8_t* data, int length) {
  if (command != PXNC_CMD_CRYPT_PW) return;
  ReceiveStreamKey(data && length > 0 ? data : nullptr, data && length > 0 ? length : 0);
  // Keys reach only the shim's live streams: a vod or chat id could name
  // another stream there.
  if (GetMode() != PLAYER_MODE_LIVE) return;
  int stream;
  {
    std::lock_guard<std::mutex> g(m_idLock);
    stream = m_streamId;
  }
  if (m_conn < 0 || stream < 0) return;
  char key[sizeof m_streamKey];
  {
    std::lock_guard<std::mutex> g(m_cryptLock);
    memcpy(key, m_streamKey, sizeof key);
  }
  pxnc_streamex_set_decrypt(m_conn, stream, key);
}

// Serves live, playback and talk frames alike; the mode decides on decryption and time stamps. The
// record's type follows from frame_type, so each cast is valid only inside its own branch.
void CPxncPlayer::funcStreamFrameCallback(int frame_type, void* record) {
  if (!record) return;
  int mode = GetMode();
  if (frame_type == PXNC_FRAME_STREAM_INFO) {
    const auto* s = static_cast<const pxnc_stream_info_t*>(record);
    StreamHeaderFields f;
    // Only known codecs and positive sizes are taken over; otherwise the defaults of
    // StreamHeaderFields stand.
    if (s->video_codec == 1 || s->video_codec == 2) f.video_codec = static_cast<uint16_t>(s->video_codec);
    if (s->width > 0 && s->height > 0) {
      f.width = static_cast<uint16_t>(s->width & 0xFFFF);
      f.height = static_cast<uint16_t>(s->height & 0xFFFF);
    }
    // Frames per second x 10000 as a fraction over 1000, when it fits.
    if (s->fps_x10000 > 0 && s->fps_x10000 / 10 > 0 && s->fps_x10000 / 10 <= 0xFFFF) {
      f.fps_num = static_cast<uint16_t>(s->fps_x10000 / 10);
      f.fps_den = 1000;
    }
    // Translates the library's codec numbers to the header's, which also index kAudio below: 1
    // becomes 2 (G711A), 2 becomes 3 (G711U), 4 becomes 1 (AMR), and the rest become 0 (PCM).
    f.audio_codec = s->audio_codec == 1 ? 2 : s->audio_codec == 2 ? 3 : s->audio_codec == 4 ? 1 : 0;
    f.channels = static_cast<uint16_t>(s->channels & 0xFFFF);
    f.sample_rate = static_cast<uint16_t>(s->sample_rate & 0xFFFF);
    f.bits = static_cast<uint16_t>(s->bits & 0xFFFF);
    if (mode == PLAYER_MODE_TALK && m_talkState == 0) m_talkState = 1;
    static const char* kAudio[] = {"PCM", "AMR", "G711A", "G711U"};
    MVP_LOG("player:%d, metaData, Video:%s %dx%d %.2ffps, Audio:%s %d channel %d bits %dHz\n",
            GetId(), f.video_codec == 2 ? "H.265" : "H.264", f.width, f.height,
            static_cast<double>(f.fps_num) / f.fps_den, kAudio[f.audio_codec & 3], f.channels,
            f.bits, f.sample_rate);
    uint8_t header[kStreamHeaderSize];
    WriteStreamHeader(f, header);
    SetStreamHeader(header);
    return;
  }
  if (frame_type == PXNC_FRAME_VIDEO) {
    const auto* v = static_cast<const pxnc_video_frame_t*>(record);
    if (!v->data || v->size <= 0) return;
    const uint8_t* data = v->data;
    int type;
    bool decrypt;
    if (v->kind == PXNC_VIDEO_KEY) {
      type = FRAME_KEY;
      // In live streams the shim has decrypted key frames already.
      decrypt = mode == PLAYER_MODE_PLAYBACK;
    } else if (v->kind == PXNC_VIDEO_P || v->kind == PXNC_VIDEO_B) {
      type = FRAME_OTHER;
      decrypt = true;
    } else {
      // A frame of unknown kind is passed on as a key frame, undecrypted, after its first bytes
      // are logged. The helper below gives 0 for bytes past the end, so a very short frame can be
      // logged too.
      type = FRAME_KEY;
      decrypt = false;
      auto b = [&](int i) { return v->size > i ? data[i] : 0; };
      MVP_LOG("player:%d, Unknown frame, %.2x, %.2x, %.2x, %.2x, %.2x, %.2x, frameSize=%d, "
              "pts=%llu\n",
              GetId(), b(0), b(1), b(2), b(3), b(4), b(5), v->size,
              static_cast<unsigned long long>(v->timestamp));
    }
    if (decrypt && DecryptActive()) {
      // data now points into the scratch buffer, so it must be used before this thread decrypts
      // another frame.
      t_scratch.assign(data, data + v->size);
      DecryptFrame(t_scratch.data(), v->size, type);
      data = t_scratch.data();
    }
    uint64_t ts = mode == PLAYER_MODE_LIVE ? 0 : v->timestamp;
    // Kept for GetProgress and for playback sound that arrives without a time stamp.
    if (mode == PLAYER_MODE_PLAYBACK) m_lastFrameTs = static_cast<int64_t>(v->timestamp);
    ProcFrameData(type, data, v->size, 0, ts);
    return;
  }
  if (frame_type == PXNC_FRAME_AUDIO) {
    const auto* a = static_cast<const pxnc_audio_frame_t*>(record);
    if (!a->data || a->size <= 0) return;
    const uint8_t* data = a->data;
    // Live audio came decrypted from the shim; playback audio is ours to do.
    if (mode == PLAYER_MODE_PLAYBACK && DecryptActive()) {
      t_scratch.assign(data, data + a->size);
      DecryptFrame(t_scratch.data(), a->size, FRAME_AUDIO);
      data = t_scratch.data();
    }
    // Sound on the pictures' time base: live pictures carry no time stamp,
    // playback pictures the camera's. A piece stamped 0 among stamped
    // pictures would be dropped by the recorder's MP4 as earlier than the
    // first picture; a piece without a stamp of its own takes the last
    // picture's.
    uint64_t ts = 0;
    if (mode != PLAYER_MODE_LIVE) {
      // The two halves form one 64-bit stamp: high 1 and low 5 give 4294967301. The cast comes
      // before the shift, as shifting a 32-bit value by 32 is undefined.
      ts = static_cast<uint64_t>(a->timestamp_high) << 32 | a->timestamp_low;
      if (ts == 0 && m_lastFrameTs > 0) ts = static_cast<uint64_t>(m_lastFrameTs.load());
    }
    ProcFrameData(FRAME_AUDIO, data, a->size, 0, ts);
    return;
  }
  MVP_LOG("player:%d, nType=%d, Unknown\n", GetId(), frame_type);
}

// Sound from the camera during talk-back. It goes down the same path as stream audio, but is
// passed on as received, without a decryption step here.
void CPxncPlayer::funcChatData(const uint8_t* data, int length, uint64_t ts) {
  if (!data || length <= 0) return;
  ProcFrameData(FRAME_AUDIO, data, length, ts, ts);
}

void CPxncPlayer::s_pxn_connnect_event_proc(int conn, int type, int, int code, const char* text) {
  MVP_LOG("conn=%d, type=%d, ec=%d\n", conn, type, code);
  WithPlayer(conn, [&](CPxncPlayer* p) { p->funcConnectEventCallback(type, code, text); });
}

void CPxncPlayer::s_pxnc_streamex_event_proc(int conn, int stream, int type, int code,
                                             const char*) {
  MVP_LOG("conn=%d, stream=%d, type=%d, ec=%d\n", conn, stream, type, code);
  WithPlayer(conn, [&](CPxncPlayer* p) { p->funcStreamEventCallback(type, code); });
}

void CPxncPlayer::s_pxnc_vod_event_proc(int conn, int vod, int type, int code) {
  MVP_LOG("conn=%d, stream=%d, type=%d, ec=%d\n", conn, vod, type, code);
  WithPlayer(conn, [&](CPxncPlayer* p) { p->funcVodEvent(type, code); });
}

void CPxncPlayer::s_pxn_cmd_notify_proc(int conn, int command, const uint8_t* data, int length) {
  MVP_LOG("conn=%d, command=%d, len=%d\n", conn, command, length);
  WithPlayer(conn, [&](CPxncPlayer* p) { p->funcCmdNotifyProc(command, data, length); });
}

void CPxncPlayer::s_pxnc_chat_event_proc(int conn, int chat, int type, int code,
                                         const pxnc_audio_param_t* audio) {
  MVP_LOG("conn=%d, stream=%d, type=%d, ec=%d\n", conn, chat, type, code);
  WithPlayer(conn, [&](CPxncPlayer* p) { p->funcChatEventProc(type, code, audio); });
}

void CPxncPlayer::s_pxnc_frame_proc(int conn, int, int frame_type, void* record) {
  WithPlayer(conn, [&](CPxncPlayer* p) { p->funcStreamFrameCallback(frame_type, record); });
}

// Live and playback frames share one handler, which tells them apart by the player's mode and not
// by the procedure that was called.
void CPxncPlayer::s_pxnc_streamex_frame_proc(int conn, int stream, int frame_type,
                                             void* record) {
  s_pxnc_frame_proc(conn, stream, frame_type, record);
}

void CPxncPlayer::s_pxnc_chat_data_proc(int conn, int, const uint8_t* data, int length,
                                        uint32_t ts_low, uint32_t ts_high) {
  uint64_t ts = (static_cast<uint64_t>(ts_high) << 32) | ts_low;
  WithPlayer(conn, [&](CPxncPlayer* p) { p->funcChatData(data, length, ts); });
}

}  // namespace mvp
