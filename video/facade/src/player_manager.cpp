/*
 * Keeps the players under numeric ids, picks a player class from an address, and connects each
 * player to the decoder, recorder and intercom singletons. A Create call numbers, registers and
 * opens a player, then puts it in m_players; control calls look it up by id and forward. The
 * thread in Run polls the players' queues and turns events into callbacks, which run with the
 * recursive m_lock held, so they may call back into the manager on that thread. Close leaves the
 * player in the map, and SecondPass erases it after a delay. Start sets up the libraries before
 * any thread, and Stop releases them last.
 */
#include "player_manager.h"

#ifdef MVP_HAVE_QMP4PKG
#include <Qmp4pkg/Qmp4pkg.h>
#endif
#include <string.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>

#include "decoder.h"
#include "facade_log.h"
#include "library_hooks.h"
#include "recorder_hook.h"
#include "rsa_verify.h"
#include "talkback.h"

extern "C" const char* miravant_player_get_version(void);

namespace mvp {

namespace {

// The key text has a lock of its own, so PublicKeyPem does not wait for m_lock, which is held
// while players open and callbacks run.
std::mutex g_pemLock;
std::string g_publicKeyPem;

const char* TypeWord(int type) {
  switch (type) {
    case PLAYER_TYPE_MP4: return "MP4 file";
    case PLAYER_TYPE_QBMP: return "QBMP";
    case PLAYER_TYPE_RTSP: return "RTSP";
    case PLAYER_TYPE_CLOUD: return "cloud";
    case PLAYER_TYPE_VELKO: return "media-server";
    case PLAYER_TYPE_RTMP: return "RTMP";
    default: return "unknown";
  }
}

// Folds player states into the codes of the connect and intercom callbacks; 0 means nothing to
// report. Failed (2) and data timeout (5) both give 2, broken (6) and disconnected (8) both give
// 4. Connecting, end of file and the -1 of an empty queue fall to 0.
int ConnectCode(int state) {
  switch (state) {
    case 3: return 1;
    case 2: case 5: return 2;
    case 4: return 3;
    case 6: case 8: return 4;
    default: return 0;
  }
}

// Truncates to cap - 1 bytes and always terminates: with a cap of 16, a 20-byte text keeps its
// first 15. cap must be at least 1, because 0 - 1 wraps.
void Copy(char* dst, size_t cap, const std::string& src) {
  size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
  memcpy(dst, src.data(), n);
  dst[n] = 0;
}

}  // namespace

// Empty until Start has generated a key pair.
std::string PublicKeyPem() {
  std::lock_guard<std::mutex> g(g_pemLock);
  return g_publicKeyPem;
}

// Allocated once and not deleted, so no destructor runs at process exit while the manager's thread
// may still be using the object.
CPlayerManager& CPlayerManager::Instance() {
  static CPlayerManager* m = new CPlayerManager();
  return *m;
}

// Only the leading letters are compared, and they win over the file test: an existing file named
// rtsp.mp4 counts as RTSP. Any other text is an MP4 only if the path exists at this moment; null,
// empty and unknown texts give 0.
int CPlayerManager::AddressType(const char* a) {
  if (!a) return 0;
  if (strncmp(a, "qbmp", 4) == 0) return PLAYER_TYPE_QBMP;
  if (strncmp(a, "rtsp", 4) == 0) return PLAYER_TYPE_RTSP;
  if (strncmp(a, "velko", 5) == 0) return PLAYER_TYPE_VELKO;
  if (strncmp(a, "rtmp", 4) == 0) return PLAYER_TYPE_RTMP;
  if (*a && access(a, F_OK) == 0) return PLAYER_TYPE_MP4;
  return 0;
}

// A factory, when set, decides alone: if it returns null, the class registered for the type is not
// tried. Both callables are copied first, so one that replaces the factory while running does not
// destroy itself.
CPlayer* CPlayerManager::MakePlayer(int type) {
  PlayerFactory f;
  std::function<CPlayer*()> make;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    f = m_factory;
    auto it = m_classes.find(type);
    if (it != m_classes.end()) make = it->second;
  }
  CPlayer* p = f ? f(type) : make ? make() : nullptr;
  if (!p) MVP_LOG("%s player not built in\n", TypeWord(type));
  if (p) p->SetType(type);
  return p;
}

CPlayer* CPlayerManager::CreatePlayer(const char* address) {
  int type = AddressType(address);
  if (type == 0) {
    // Anything that is not an address may be a cloud description with its
    // token (and addresses of its own inside): only a text that begins as an
    // address is logged.
    if (LooksLikeAddress(address))
      MVP_LOG("not support, url:%s\n", RedactAddress(address).c_str());
    else
      MVP_LOG("not support, url:(%zu bytes withheld)\n", address ? strlen(address) : 0);
    return nullptr;
  }
  return MakePlayer(type);
}

// Skips 0, which the Create calls return for failure, and ids still in the map. After 4294967295
// the counter wraps to 0 and moves on to 1. Nothing reserves the id, so callers hold m_lock until
// the player is inserted.
uint32_t CPlayerManager::NewId() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  do {
    ++m_counter;
  } while (m_counter == 0 || m_players.count(m_counter));
  return m_counter;
}

// Numbers the player and registers it with the decoder bridge; on failure
// the player is destroyed and 0 returned.
int CPlayerManager::Register(CPlayer* raw, int id, bool decoder) {
  raw->SetId(id);
  // raw has no owner yet, and a refusal deletes it here. Callers must therefore wrap it in a
  // shared_ptr only after success, or it would be deleted twice.
  if (decoder && CDecoder::Instance().Add(raw) < 0) {
    MVP_LOG("player:%d add to decoder, failed\n", id);
    delete raw;
    return 0;
  }
  return id;
}

// The lock is held to the end, so neither pass of the manager's thread sees the player before it
// is in the map. Returns 0 only when no player could be made or registered; a failed open still
// yields an id, and the failure arrives later as an event.
int CPlayerManager::Create(const char* address) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  uint32_t id = NewId();
  CPlayer* raw = CreatePlayer(address);
  if (!raw) {
    MVP_LOG("player:%d open, failed\n", id);
    return 0;
  }
  if (!Register(raw, id, true)) return 0;
  std::shared_ptr<CPlayer> p(raw);
  MVP_LOG("player:%d open, url:%s\n", id, RedactAddress(address).c_str());
  const int opened = p->Open(address);
  // A failed Open, or one that left the thread unstarted (no stop tick either,
  // as RTMP's does when the library gives no handle): the thread never ran,
  // so no state would ever come: report the failure.
  if ((opened != 0 || p->StopTick() == 0) && !p->IsAlive()) {
    // Naming the base class skips any Stop override of the player. The queued state 2 then reaches
    // the connect callback as code 2, under the id returned below.
    p->CBaseThread::Stop();
    p->PushConnectEvent(PLAYER_CONNECT_STATE_FAILED);
  }
  m_players[id] = p;
  return static_cast<int>(id);
}

// Live cloud stream from already parsed parts. As with an address, an open that fails still
// returns an id and queues the failed state.
int CPlayerManager::Create(const std::string& device_id, const std::string& token,
                           const std::vector<P2pNode>& nodes, int channel, int stream_type,
                           const std::string& qbmp_url) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  uint32_t id = NewId();
  CPlayer* raw = MakePlayer(PLAYER_TYPE_CLOUD);
  if (!raw || !Register(raw, id, true)) return 0;
  std::shared_ptr<CPlayer> p(raw);
  MVP_LOG("player:%d open, device_id:%s\n", id, device_id.c_str());
  if (p->OpenP2p(device_id, token, nodes, channel, stream_type, qbmp_url) != 0 && !p->IsAlive()) {
    p->CBaseThread::Stop();
    p->PushConnectEvent(PLAYER_CONNECT_STATE_FAILED);
  }
  m_players[id] = p;
  return static_cast<int>(id);
}

// Cloud record query. The return value only identifies the player; the answer comes through
// EventPass once the player's thread has ended and its mode is one of the two record modes.
int CPlayerManager::Create(const std::string& device_id, const std::string& token,
                           const std::vector<P2pNode>& nodes, int channel, int stream_type,
                           const std::string& begin, const std::string& end, int kind,
                           RecordResultProc proc) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  uint32_t id = NewId();
  CPlayer* raw = MakePlayer(PLAYER_TYPE_CLOUD);
  if (!raw || !Register(raw, id, true)) return 0;
  std::shared_ptr<CPlayer> p(raw);
  MVP_LOG("player:%d open, device_id:%s\n", id, device_id.c_str());
  p->QueryRecords(device_id, token, nodes, channel, stream_type, begin, end, kind, proc);
  m_players[id] = p;
  return static_cast<int>(id);
}

int CPlayerManager::Create(const std::string& device_id, const std::string& token,
                           const std::vector<P2pNode>& nodes, int channel, int stream_type,
                           const std::string& file_name, TimePosProc proc) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  uint32_t id = NewId();
  CPlayer* raw = MakePlayer(PLAYER_TYPE_CLOUD);
  if (!raw || !Register(raw, id, true)) return 0;
  std::shared_ptr<CPlayer> p(raw);
  MVP_LOG("player:%d open, device_id:%s\n", id, device_id.c_str());
  p->PlayRecord(device_id, token, nodes, channel, stream_type, file_name, proc);
  m_players[id] = p;
  return static_cast<int>(id);
}

// Text that yields no player by its address is taken as a cloud description, so only null is
// refused outright.
int CPlayerManager::CreateVoiceIntercom(const char* text, int channel) {
  if (!text) return 0;
  std::lock_guard<std::recursive_mutex> g(m_lock);
  uint32_t id = NewId();
  CPlayer* raw = CreatePlayer(text);
  if (!raw) raw = MakePlayer(PLAYER_TYPE_CLOUD);
  if (!raw) {
    MVP_LOG("player:%d open, failed\n", id);
    return 0;
  }
  // Without the decoder step Register cannot fail, so its result is not needed. An intercom player
  // thus has no decoder entry, which is why Detach looks one up before removing it.
  Register(raw, id, false);
  std::shared_ptr<CPlayer> p(raw);
  CVoiceIntercom::Instance().Add(raw);
  MVP_LOG("player:%d open, url:%s\n", id,
          AddressType(text) ? RedactAddress(text).c_str() : "(cloud description)");
  if (p->VoiceIntercomStart(text, channel) != 0 && !p->IsAlive()) {
    p->CBaseThread::Stop();
    p->PushConnectEvent(PLAYER_CONNECT_STATE_FAILED);
  }
  m_players[id] = p;
  return static_cast<int>(id);
}

// The shared_ptr keeps the player alive after the lock is released, so the control calls below can
// work without m_lock even if SecondPass erases the entry meanwhile. The cast restores ids above
// 2147483647, which callers hold as negative ints: -1 finds 4294967295.
std::shared_ptr<CPlayer> CPlayerManager::Find(int id) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  auto it = m_players.find(static_cast<uint32_t>(id));
  if (it == m_players.end()) return nullptr;
  return it->second;
}

size_t CPlayerManager::PlayerCount() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_players.size();
}

// Disconnects the player and takes it off the recorder and decoder but leaves it in m_players.
// Events from the closing can so still be delivered by EventPass until its window ends, and the id
// stays findable until SecondPass erases it.
int CPlayerManager::Close(int id) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (!p) return -1;
  p->Close();
  // A recording never outlives its player's connection: the file is closed
  // now, so a later player at the same address starts a fresh one.
  if (IRecorder* r = Recorder()) r->Release(p.get());
  CDecoder::Instance().Hide(p.get());
  return CDecoder::Instance().Remove(p.get());
}

// There is no decoder entry to give back here. Stop acts on the intercom singleton as a whole, not
// just on this player's part.
int CPlayerManager::CloseVoiceIntercom(int id) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (!p) return -1;
  p->Close();
  CVoiceIntercom::Instance().Remove(p.get());
  CVoiceIntercom::Instance().Stop();
  return 0;
}

// This and the following view calls return -1 (or null) for an unknown id and otherwise hand back
// the decoder's own result.
int CPlayerManager::Show(int id, void* window, int left, int top, int right, int bottom) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (!p) return -1;
  return CDecoder::Instance().Show(p.get(), window, left, top, right, bottom);
}

int CPlayerManager::Hide(int id) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (!p) return -1;
  return CDecoder::Instance().Hide(p.get());
}

int CPlayerManager::Ratio(int id, int ratio) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (!p) return -1;
  return CDecoder::Instance().Ratio(p.get(), ratio);
}

void* CPlayerManager::GetIOSView(int id) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (!p) return nullptr;
  return CDecoder::Instance().GetIOSView(p.get());
}

void CPlayerManager::SetAndroidEnv(int id, int env) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (p) CDecoder::Instance().SetAndroidEnv(p.get(), env);
}

// A failure goes back to the caller directly and queues nothing; kind 3 is queued on success
// alone. CloseSound differs: it queues kind 4 with whatever result it got.
int CPlayerManager::OpenSound(int id) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (!p) return -1;
  int r = CDecoder::Instance().OpenSound(p.get());
  if (r != 0) return r;
  p->PushResult(PlayerResult{3, 0});
  return 0;
}

int CPlayerManager::CloseSound(int id) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (!p) return -1;
  int r = CDecoder::Instance().CloseSound(p.get());
  p->PushResult(PlayerResult{4, r});
  return r;
}

// Drops the last character of the speed, taken to be the X: "2X" plays as "2", but a plain "16"
// would become "1". "0X" would also shorten to "0"; it has its own branch because its result is
// queued as kind 6 instead of 5. An empty text is passed on unchanged.
int CPlayerManager::Play(int id, const char* speed) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (!p || !speed) return -1;
  std::string text(speed);
  int kind = 5;
  if (text == "0X") {
    text = "0";
    kind = 6;
  } else if (!text.empty()) {
    text.pop_back();
  }
  int r = p->Play(text.c_str());
  p->PushResult(PlayerResult{kind, r});
  return r;
}

int CPlayerManager::Step(int id) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (!p) return -1;
  int r = p->Step();
  p->PushResult(PlayerResult{7, r});
  return r;
}

// Unlike Skip, Step and Play, this queues no result; the return value is the only answer.
int CPlayerManager::SkipTime(int id, const char* date_time) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (!p) return -1;
  return p->SkipTime(date_time);
}

int CPlayerManager::Skip(int id, int position) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (!p) return -1;
  int r = p->Skip(position);
  p->PushResult(PlayerResult{8, r});
  return r;
}

int CPlayerManager::RequestIFrame(int id) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (!p) return -1;
  return p->RequestIFrame();
}

int CPlayerManager::Snapshot(int id, int format, const char* path) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (!p) return -1;
  return CDecoder::Instance().Capture2File(p.get(), format, path);
}

// Null dir or name reach the recorder as empty strings. -1 covers both an unknown id and a build
// without a recorder.
int CPlayerManager::RecordStart(int id, const char* dir, const char* name) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (!p) return -1;
  IRecorder* r = Recorder();
  if (!r) {
    MVP_LOG("player:%d, recorder not built in, recording refused\n", id);
    return -1;
  }
  return r->Add(p.get(), dir ? dir : "", name ? name : "");
}

// Without a recorder this returns 1, so a caller can tell it from the -1 of an unknown id.
int CPlayerManager::RecordStop(int id) {
  std::shared_ptr<CPlayer> p = Find(id);
  if (!p) return -1;
  IRecorder* r = Recorder();
  if (!r) {
    MVP_LOG("player:%d, recorder not built in, nothing to stop\n", id);
    return 1;
  }
  return r->Remove(p.get());
}

// Both passes hold m_lock while they call back, so a swap from another thread waits for the
// running pass, and the old callbacks are not called by it afterwards.
void CPlayerManager::SetInnerProcs(const InnerProcs& procs) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  m_procs = procs;
}

// Takes effect for players made later, and only while no factory is set.
void CPlayerManager::SetPlayerClass(int type, std::function<CPlayer*()> make) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  m_classes[type] = std::move(make);
}

void CPlayerManager::SetPlayerFactory(PlayerFactory factory) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  m_factory = std::move(factory);
}

void CPlayerManager::SetTimings(const ManagerTimings& t) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  m_timings = t;
}

// Returns a copy, so Stop works with one consistent set even if SetTimings runs meanwhile.
ManagerTimings CPlayerManager::Timings() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_timings;
}

// Takes the player off every singleton that was handed its raw pointer. It must run while the
// caller still holds a reference, before the map entry goes.
void CPlayerManager::Detach(CPlayer* p) {
  CVoiceIntercom::Instance().Remove(p);
  if (IRecorder* r = Recorder()) r->Release(p);
  // Only a player whose bridge entry is still there (it was never closed)
  // has one to give back.
  if (CDecoder::Instance().Lookup(p, nullptr)) {
    CDecoder::Instance().Hide(p);
    CDecoder::Instance().Remove(p);
  }
}

void CPlayerManager::ClearForTest() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  for (auto& e : m_players) Detach(e.second.get());
  m_players.clear();
}

// Packs the dates into adjacent 16-byte slots, so the callback can read them as an array of
// char[16]; longer texts are cut to 15 characters. An empty list is passed as null with count 0,
// and the callback still runs because it carries the query result. The slots are freed on return,
// so the callback must copy what it keeps.
void CPlayerManager::DeliverRecordDates(int id, CPlayer* p) {
  std::vector<std::string> dates = p->GetRecordDates();
  std::vector<std::array<char, 16>> slots(dates.size());
  for (size_t i = 0; i < dates.size(); ++i) Copy(slots[i].data(), 16, dates[i]);
  if (m_procs.record_dates)
    m_procs.record_dates(id,
                         slots.empty() ? nullptr
                                       : reinterpret_cast<const char(*)[16]>(slots.data()),
                         static_cast<int>(slots.size()), p->GetQueryResult());
}

// Converts the entries to the fixed-size structs of the records callback. As with the dates, an
// empty list becomes null with count 0, and the memory lasts only for the call.
void CPlayerManager::DeliverRecords(int id, CPlayer* p) {
  std::vector<CloudRecordEntry> entries = p->GetRecordEntries();
  std::vector<RecordFileInfo> list(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const CloudRecordEntry& e = entries[i];
    RecordFileInfo& r = list[i];
    memset(&r, 0, sizeof r);
    Copy(r.begin_time, sizeof r.begin_time, e.begin_time);
    // The end is computed, as an entry has only a begin and a duration. Whole seconds count: 59999
    // ms after 10:00:00 ends at 10:00:59.
    int64_t end = DateTimeString2Time(r.begin_time) + e.duration_ms / 1000;
    char endText[20];
    Time2DateTimeString(end, endText);
    Copy(r.end_time, sizeof r.end_time, endText);
    Copy(r.file_name, sizeof r.file_name, e.file_name);
    r.file_size = e.file_size;
    const char* word = e.type == 'A'   ? "alarm"
                       : e.type == 'M' ? "motion"
                       : e.type == 'N' ? "normal"
                       : e.type == 'T' ? "time"
                                       : "unknown";
    Copy(r.type, sizeof r.type, word);
  }
  if (m_procs.records)
    m_procs.records(id, list.empty() ? nullptr : list.data(), static_cast<int>(list.size()),
                    p->GetQueryResult());
}

// Takes at most one event from each queue of each player per pass. A burst therefore comes out in
// order over several passes, and one busy player cannot hold up the rest.
void CPlayerManager::EventPass() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  uint32_t window = m_timings.eventWindowMs;
  // Iterate over a snapshot of ids: a callback may add players, and nothing
  // in this pass erases one.
  std::vector<std::pair<uint32_t, std::shared_ptr<CPlayer>>> players(m_players.begin(),
                                                                      m_players.end());
  for (auto& e : players) {
    int id = static_cast<int>(e.first);
    CPlayer* p = e.second.get();
    // Players stopped for the whole window are passed over, and what is left in their queues is
    // not delivered. With a window of 3000, 2999 ms is still served and 3000 is not.
    if (p->StoppedMs() >= window) continue;
    int code = ConnectCode(p->PopConnectEvent());
    if (code) {
      if (p->GetMode() == PLAYER_MODE_TALK) {
        if (m_procs.intercom) m_procs.intercom(id, code);
      } else if (m_procs.connect) {
        m_procs.connect(id, code);
      }
    }
    int video = p->PopVideoEvent();
    // The range test also drops the -1 of an empty queue.
    if (video >= 1 && video <= 3 && m_procs.video) m_procs.video(id, video);
    // The results are read only after the query's thread has ended, so it is no longer filling
    // them. The mode is reset before the delivery, which makes this happen once per query, even if
    // no callback is set.
    if (p->GetType() == PLAYER_TYPE_CLOUD && !p->InThread()) {
      if (p->GetMode() == PLAYER_MODE_RECORD_DATES) {
        p->SetMode(PLAYER_MODE_LIVE);
        DeliverRecordDates(id, p);
      } else if (p->GetMode() == PLAYER_MODE_RECORD_LIST) {
        p->SetMode(PLAYER_MODE_LIVE);
        DeliverRecords(id, p);
      }
    }
    // Results have no callback; they are taken out and discarded so the queue does not keep
    // growing.
    p->PopResult(nullptr);
    PlayerRecordEvent rec;
    if (p->PopRecordEvent(&rec) == 0 && m_procs.record) m_procs.record(id, rec);
  }
}

// Erases players that are long stopped and reports the position of the others. Run calls it once
// per passIntervalMs.
void CPlayerManager::SecondPass() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  uint32_t delay = m_timings.deleteDelayMs;
  for (auto it = m_players.begin(); it != m_players.end();) {
    int id = static_cast<int>(it->first);
    // This copy keeps the player alive past the erase below, so its destruction comes only after
    // the iterator has moved on.
    std::shared_ptr<CPlayer> p = it->second;
    // Both conditions are needed: a thread that outlasts the delay keeps its player in the map
    // until it ends. The comparison is strict, so with a delay of 5000 the player goes at 5001 ms.
    if (!p->IsAlive() && p->StoppedMs() > delay) {
      Detach(p.get());
      it = m_players.erase(it);
      // An export still holding the player keeps it until it is done.
      continue;
    }
    int duration = 0, past = 0;
    char text[32] = {0};
    if (p->GetProgress(&duration, &past, text) == 0) {
      text[31] = 0;
      if (m_procs.time_pos && text[0]) m_procs.time_pos(id, text);
      // A position of 0 or an unknown length is not reported, so the first file_pos call comes
      // once playback has advanced.
      if (m_procs.file_pos && duration > 0 && past > 0)
        m_procs.file_pos(id, static_cast<uint64_t>(duration), static_cast<uint64_t>(past));
    }
    ++it;
  }
  // Counts passes, not time: with passIntervalMs at 1000 the line appears about once a minute.
  if (++m_seconds % 60 == 0)
    MVP_LOG("player_count:%d, living...\n", static_cast<int>(m_players.size()));
}

void CPlayerManager::Run() {
  uint32_t lastPass = GetTickMs();
  while (running) {
    EventPass();
    // The timings are read anew on each turn, so a change by SetTimings applies without a restart.
    if (GetTickMs() - lastPass >= Timings().passIntervalMs) {
      lastPass = GetTickMs();
      SecondPass();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Calling it again while running changes nothing and returns 0. The libraries are initialised
// before the decoder, recorder and manager threads start, because those may use them at once.
int CPlayerManager::Start() {
  if (IsRunning()) return 0;
  if (g_logEnable > 0) MVP_LOG("%s\n", miravant_player_get_version());
  // If generation fails, the key text keeps its earlier value and the start goes on.
  if (RsaGenerateKey() == 0) {
    std::string pem = RsaPublicKeyPem();
    std::lock_guard<std::mutex> g(g_pemLock);
    g_publicKeyPem = pem;
  }
  CDecoder::Instance().InitEngine();
#ifdef MVP_HAVE_QMP4PKG
  QP_InitSDK(0x80000, 0);
#endif
  QbmpLibraryInit();
  RunTransportInit();
  // Lets Stop release the libraries once per Start, even when Stop is called twice or without a
  // Start.
  m_initialised = true;
  CDecoder::Instance().Start();
  if (IRecorder* r = Recorder()) r->Start();
  return CBaseThread::Start();
}

// Shuts down from the outside in: the manager's own thread first, so no pass competes with the
// closing, then the players, the decoder and recorder, and the libraries last. Returns the tick at
// which the stop was requested, not when it finished.
uint32_t CPlayerManager::Stop() {
  uint32_t tick = CBaseThread::Stop();
  ManagerTimings t = Timings();
  WaitStopped(t.releaseWaitMs);
  std::vector<std::shared_ptr<CPlayer>> players;
  {
    // Copying the list lets the closing run without m_lock, so a thread that needs the manager
    // while it winds down is not blocked. The copies also keep the players alive through the waits
    // below.
    std::lock_guard<std::recursive_mutex> g(m_lock);
    for (auto& e : m_players) players.push_back(e.second);
  }
  for (auto& p : players) {
    p->Close();
    if (IRecorder* r = Recorder()) r->Release(p.get());
    CDecoder::Instance().Hide(p.get());
    CDecoder::Instance().Remove(p.get());
  }
  CDecoder::Instance().CBaseThread::Stop();
  if (IRecorder* r = Recorder()) r->Stop();
  // The libraries go away next: no player thread may still be inside one.
  uint32_t start = GetTickMs();
  for (auto& p : players) {
    // One budget is shared by all players, not given to each: with 3000 ms, a first player that
    // takes 1200 leaves 1800 for the rest. The unsigned difference stays right when the tick
    // counter wraps.
    uint32_t spent = GetTickMs() - start;
    if (spent >= t.releaseWaitMs) break;
    if (!p->WaitStopped(t.releaseWaitMs - spent))
      MVP_LOG("player:%d, thread still running at release\n", p->GetId());
  }
  if (m_initialised) {
    // Released in the reverse order of their initialisation in Start.
    RunTransportRelease();
    QbmpLibraryRelease();
#ifdef MVP_HAVE_QMP4PKG
    QP_ReleaseSDK();
#endif
    m_initialised = false;
  }
  return tick;
}

}  // namespace mvp
