/*
 * Ties each player to an engine slot, feeds it the player's stream, and handles its view, sound
 * and snapshots. Add makes the slot and table entry, then registers a listener; from then on a
 * type 0 packet opens the engine stream and later packets are written to it, until Remove detaches
 * the listener, drops the entry and frees the slot. The table is shared between threads under
 * m_lock, so code that drops the lock works on a copied entry and must look the entry up again
 * before changing it. Snapshots go through one global buffer under a mutex of its own.
 */
#include "decoder.h"
#include "vkos/vkos.h"

#include <string.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "engine.h"
#include "facade_log.h"
#include "player.h"

namespace mvp {

namespace {

// The user pointer is the CDecoder that Add registered; it goes unused because the static handler
// reaches the singleton itself.
void DecoderListener(void* user, CPlayer* player, int type, const uint8_t* data, int size,
                     uint64_t dts, uint64_t pts) {
  (void)user;
  CDecoder::funcAVStreamCallback(player, type, data, size, dts, pts);
}

// Snapshots of all players share one buffer and one mutex.
std::mutex& SnapshotMutex() {
  // Allocated once and never deleted, so the mutex stays usable while other statics are being
  // destroyed at exit.
  static std::mutex* m = new std::mutex();
  return *m;
}

// Result slot between CaptureProc, which fills it, and Capture2File, which reads it; the other
// fields count only while valid is true.
struct SnapshotBuffer {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  bool valid = false;
};
SnapshotBuffer g_snapshot;

// Takes no lock itself: it relies on Capture2File holding SnapshotMutex around the Screenshot
// call. Clearing valid first means each early return leaves "no picture" behind.
void CaptureProc(int, const uint8_t* y, const uint8_t* u, const uint8_t* v, int y_stride,
                 int uv_stride, int width, int height) {
  g_snapshot.valid = false;
  // The 16384 limit on each side caps the buffer at 16384 * 16384 * 4 bytes, which is 1 GiB and
  // still fits a 32-bit size_t.
  if (!y || !u || !v || width <= 0 || height <= 0 || width > 16384 || height > 16384) return;
  try {
    g_snapshot.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  } catch (const std::bad_alloc&) {
    // A failed allocation ends as "no picture" instead of an exception passing through the engine
    // that made the call.
    g_snapshot.rgba.clear();
    return;
  }
  I420ToRgba(y, u, v, y_stride, uv_stride, width, height, g_snapshot.rgba.data());
  g_snapshot.width = width;
  g_snapshot.height = height;
  g_snapshot.valid = true;
}

inline uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

CDecoder& CDecoder::Instance() {
  static CDecoder* d = new CDecoder();
  return *d;
}

// Each chroma sample serves a 2x2 block of pixels, hence row / 2 and x / 2. With an odd width of
// 5, columns 0 to 4 read chroma 0, 0, 1, 1, 2, so the chroma planes must round their size up. The
// output has no row padding.
void I420ToRgba(const uint8_t* y, const uint8_t* u, const uint8_t* v, int y_stride, int uv_stride,
                int width, int height, uint8_t* rgba) {
  for (int row = 0; row < height; ++row) {
    const uint8_t* yr = y + static_cast<size_t>(row) * y_stride;
    const uint8_t* ur = u + static_cast<size_t>(row / 2) * uv_stride;
    const uint8_t* vr = v + static_cast<size_t>(row / 2) * uv_stride;
    uint8_t* out = rgba + static_cast<size_t>(row) * width * 4;
    for (int x = 0; x < width; ++x) {
      int Y = yr[x], U = ur[x / 2], V = vr[x / 2];
      // Fixed-point video-range conversion scaled by 256, with the offsets and half a unit of
      // rounding folded into the constant. With V = 128, Y = 16 gives 128 >> 8 = 0 and Y = 235
      // gives 65390 >> 8 = 255. Values outside 16 to 235 can leave the byte range, so Clamp must
      // run before the narrowing cast.
      out[x * 4 + 0] = Clamp((298 * Y + 409 * V - 56992) >> 8);
      out[x * 4 + 1] = Clamp((298 * Y - 100 * U - 208 * V + 34784) >> 8);
      out[x * 4 + 2] = Clamp((298 * Y + 516 * U - 70688) >> 8);
      out[x * 4 + 3] = 255;
    }
  }
}

int CDecoder::InitEngine() {
  std::string folder = ModuleFolder() + "/qbsdkp_logs";
  vkos::makeLogFolder(folder);
  PlaybackEngine()->Init(folder.c_str(), &CDecoder::OnVideoNotify, &CDecoder::OnStateNotify);
  return 0;
}

// The engine reports only its slot number while the table is keyed by player, so the entry is
// found by scanning.
void CDecoder::OnVideoNotify(int engine) {
  CDecoder& d = Instance();
  std::lock_guard<std::recursive_mutex> g(d.m_lock);
  for (auto& e : d.m_entries)
    if (e.second.engine == engine) e.second.frameShown = true;
}

// Both flags latch: state1 stays set until the next snapshot request, state2 until the next type 0
// packet. Other types change nothing.
void CDecoder::OnStateNotify(int engine, int type) {
  CDecoder& d = Instance();
  std::lock_guard<std::recursive_mutex> g(d.m_lock);
  for (auto& e : d.m_entries) {
    if (e.second.engine != engine) continue;
    if (type == 1) e.second.state1 = true;
    if (type == 2) e.second.state2 = true;
  }
}

// Returns 0 when added, 1 when the player already has an entry, -1 when the engine gives no slot.
int CDecoder::Add(CPlayer* player) {
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_entries.count(player)) {
      MVP_LOG("player:%d, Alread exist\n", player->GetId());
      return 1;
    }
  }
  int index = PlaybackEngine()->CreatePlayer();
  if (index < 0) {
    MVP_LOG("QBSP_CreatePlayer failed\n");
    return -1;
  }
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    DecoderEntry e;
    e.engine = index;
    m_entries[player] = e;
    MVP_LOG("player:%d, ok\n", player->GetId());
  }
  // Registered last, because funcAVStreamCallback drops whatever arrives for a player without an
  // entry, including the type 0 packet that opens the stream.
  player->AddListener(this, &DecoderListener);
  return 0;
}

// Returns 1 when there was no entry. The entry is copied and erased under the lock, then the
// engine calls use the copy, so a lookup cannot find a slot that is already being released.
int CDecoder::Remove(CPlayer* player) {
  player->RemoveListener(this);
  MVP_LOG("player:%d\n", player->GetId());
  DecoderEntry e;
  bool found = false;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    auto it = m_entries.find(player);
    if (it != m_entries.end()) {
      e = it->second;
      m_entries.erase(it);
      found = true;
      MVP_LOG("player:%d, ok\n", player->GetId());
    } else {
      MVP_LOG("player:%d, Not found\n", player->GetId());
    }
  }
  if (!found) return 1;
  if (e.open) PlaybackEngine()->CloseStream(e.engine);
  PlaybackEngine()->ReleasePlayer(e.engine);
  return 0;
}

// Hands out a copy, so changes to it do not reach the table; out may be null for a mere existence
// check.
bool CDecoder::Lookup(CPlayer* player, DecoderEntry* out) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  auto it = m_entries.find(player);
  if (it == m_entries.end()) return false;
  if (out) *out = it->second;
  return true;
}

size_t CDecoder::EntryCount() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_entries.size();
}

void CDecoder::funcAVStreamCallback(CPlayer* player, int type, const uint8_t* data, int size,
                                    uint64_t dts, uint64_t pts) {
  (void)pts;
  CDecoder& d = Instance();
  DecoderEntry e;
  if (!d.Lookup(player, &e) || type > 4) return;
  IPlaybackEngine* engine = PlaybackEngine();
  if (type == 0) {
    // A second type 0 packet restarts the stream: the old one is closed before the new header is
    // opened.
    if (e.open) engine->CloseStream(e.engine);
    bool open = engine->OpenStream(e.engine, data, size);
    MVP_LOG("player:%d, decoder:%d QBSP_OpenStream, isOpen:%d\n", player->GetId(), e.engine,
            open ? 1 : 0);
    std::lock_guard<std::recursive_mutex> g(d.m_lock);
    // The lock was free during the engine calls, so the player may have been removed meanwhile;
    // the entry is searched again instead of assumed.
    auto it = d.m_entries.find(player);
    if (it != d.m_entries.end()) {
      it->second.open = open;
      it->second.state2 = false;
      it->second.refused = 0;
    }
    return;
  }
  if (type == 2) return;
  if (!e.open) {
    if (type == 1) MVP_LOG("player:%d, decoder:%d not open\n", player->GetId(), e.engine);
    return;
  }
  // Maps packet types to the engine's numbering: 1 stays 1, 3 becomes 2 and 4 becomes 0.
  int engineType = type == 1 ? 1 : type == 3 ? 2 : 0;
  // The engine gets dts for both time arguments; pts is not used.
  if (!engine->WriteFrame(e.engine, engineType, data, size, dts, dts)) {
    MVP_LOG("player:%d, QBSP_WriteToStreamOneFrame failed\n", player->GetId());
    std::lock_guard<std::recursive_mutex> g(d.m_lock);
    auto it = d.m_entries.find(player);
    if (it != d.m_entries.end()) ++it->second.refused;
  }
}

// Reading refused also resets it, so each call reports refusals since the previous call or the
// last type 0 packet. After three refusals one call gives 3 and the next gives 0; a second poller
// would take counts from the first.
void CDecoder::Status(CPlayer* player, bool* open, int* refused) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  auto it = m_entries.find(player);
  if (it == m_entries.end()) {
    *open = false;
    *refused = 0;
    return;
  }
  *open = it->second.open;
  *refused = it->second.refused;
  it->second.refused = 0;
}

bool CDecoder::IsStreamOpen(CPlayer* player) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  auto it = m_entries.find(player);
  return it != m_entries.end() && it->second.open;
}

// Returns 0 whenever the player has an entry, 1 otherwise. A pure move keeps the view: going from
// (0,0,640,480) to (100,50,740,530) leaves the size at 640x480, so only SetViewPreview applies the
// new place.
int CDecoder::Show(CPlayer* player, void* window, int left, int top, int right, int bottom) {
  int engine, view;
  int rect[4] = {left, top, right, bottom};
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    auto it = m_entries.find(player);
    if (it == m_entries.end()) {
      MVP_LOG("player:%d, Not found\n", player->GetId());
      return 1;
    }
    DecoderEntry& e = it->second;
    // A view follows its window: another window, or the same window at
    // another size, gets a view made for it (a view kept across a resize
    // went on drawing at its first size).
    const bool resized = (e.rect[2] - e.rect[0]) != (right - left) ||
                         (e.rect[3] - e.rect[1]) != (bottom - top);
    if (e.window != nullptr && (e.window != window || resized)) {
      if (e.viewId >= 0) PlaybackEngine()->ReleaseVideoPreview(e.engine, e.viewId);
      e.viewId = -1;
      e.window = nullptr;
    }
    if (e.window == nullptr) {
      e.viewId = PlaybackEngine()->CreateVideoPreview(e.engine, window, rect, true);
      // Without a view the window stays unbound, so the next show tries
      // again instead of keeping a cell without a picture.
      if (e.viewId >= 0) e.window = window;
    }
    // Kept for the size comparison in the next Show.
    memcpy(e.rect, rect, sizeof rect);
    engine = e.engine;
    view = e.viewId;
  }
  PlaybackEngine()->SetViewPreview(engine, view, rect, true);
  return 0;
}

int CDecoder::Hide(CPlayer* player) {
  MVP_LOG("player:%d\n", player->GetId());
  DecoderEntry e;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    auto it = m_entries.find(player);
    if (it == m_entries.end()) {
      MVP_LOG("player:%d, Not found\n", player->GetId());
      return 1;
    }
    // Copied before the reset, since the copy's viewId is what gets released below. The cleared
    // window makes the next Show create a new view, and a repeated Hide finds -1 and releases
    // nothing.
    e = it->second;
    it->second.viewId = -1;
    it->second.window = nullptr;
  }
  MVP_LOG("player:%d, QBSP_ReleaseVideoPreview, id:%d, viewId:%d\n", player->GetId(), e.engine,
          e.viewId);
  if (e.viewId >= 0) PlaybackEngine()->ReleaseVideoPreview(e.engine, e.viewId);
  return 0;
}

int CDecoder::Ratio(CPlayer* player, int ratio) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  auto it = m_entries.find(player);
  if (it == m_entries.end()) return 1;
  // Called under the lock so that Show or Hide cannot replace the view id between lookup and use.
  PlaybackEngine()->SetViewRatioPreview(it->second.engine, it->second.viewId, ratio != 0);
  return 0;
}

void* CDecoder::GetIOSView(CPlayer* player) {
  DecoderEntry e;
  if (!Lookup(player, &e)) return nullptr;
  return PlaybackEngine()->GetIOSView(e.engine, e.viewId);
}

void CDecoder::SetAndroidEnv(CPlayer* player, int value) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  auto it = m_entries.find(player);
  if (it != m_entries.end()) it->second.env = value;
}

// Returns 0 even for an absent player; engine then stays -1 and the engine call is skipped.
int CDecoder::OpenSound(CPlayer* player) {
  int engine = -1;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    auto it = m_entries.find(player);
    if (it != m_entries.end()) {
      it->second.soundOn = true;
      engine = it->second.engine;
    }
  }
  if (engine >= 0) PlaybackEngine()->SetAudioPreview(engine, true);
  return 0;
}

int CDecoder::CloseSound(CPlayer* player) {
  int engine = -1;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    auto it = m_entries.find(player);
    if (it != m_entries.end()) {
      it->second.soundOn = false;
      engine = it->second.engine;
    }
  }
  if (engine >= 0) PlaybackEngine()->SetAudioPreview(engine, false);
  return 0;
}

// Returns 0 with a picture, 1 without an entry, kSnapshotNoPicture when the engine delivered none.
// A null path takes the picture but writes no file.
int CDecoder::Capture2File(CPlayer* player, int format, const char* path) {
  int engine;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    auto it = m_entries.find(player);
    if (it == m_entries.end()) {
      MVP_LOG("player:%d, Not found\n", player->GetId());
      return 1;
    }
    it->second.state1 = false;
    engine = it->second.engine;
  }
  // Held until the file is written, so snapshots of different players run one after another.
  // m_lock is already released here, which lets frames keep flowing meanwhile.
  std::lock_guard<std::mutex> g(SnapshotMutex());
  // Keeps an earlier player's picture from being taken for this one if the callback does not run.
  g_snapshot.valid = false;
  bool shot = PlaybackEngine()->Screenshot(engine, &CaptureProc);
  int result = 0;
  if (shot && g_snapshot.valid) {
    if (path) WriteSnapshotFile(format, path, g_snapshot.rgba.data(), g_snapshot.width,
                                g_snapshot.height);
  } else {
    MVP_LOG("player:%d, no decoded picture\n", player->GetId());
    result = kSnapshotNoPicture;
  }
  g_snapshot.rgba.clear();
  // clear alone keeps the capacity; a 1920x1080 picture would otherwise hold 8,294,400 bytes until
  // the next snapshot.
  g_snapshot.rgba.shrink_to_fit();
  g_snapshot.valid = false;
  return result;
}

void CDecoder::Refresh(CPlayer* player) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (!m_entries.count(player)) MVP_LOG("player:%p, Not found\n", static_cast<void*>(player));
}

void CDecoder::Run() {
  int64_t lastSecond = NowSeconds();
  uint32_t lastPass = GetTickMs();
  while (running) {
    int64_t now = NowSeconds();
    if (now != lastSecond) {
      lastSecond = now;
      // Counts observed changes of the clock second, so the line appears about once a minute; a
      // stall of several seconds counts as one.
      if (++m_seconds % 60 == 0) MVP_LOG("player_count:%d, living...\n", (int)EntryCount());
    }
    // Unsigned subtraction survives the tick wrap: from 0xFFFFFFF0 to 0x20 gives 48, so the pass
    // still runs.
    if (GetTickMs() - lastPass > 40) {
      lastPass = GetTickMs();
      std::vector<CPlayer*> players;
      {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        // Pointers are copied out so the lock is not held for the whole pass.
        for (auto& e : m_entries) players.push_back(e.first);
      }
      // Only looks them up again; a player gone in between is logged by its
      // address, never dereferenced.
      for (CPlayer* p : players) Refresh(p);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace mvp
