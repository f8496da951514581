/*
 * Hands out stream ids of its own and carries each stream over either the cloud library or a QBMP
 * connection, so a caller keeps one id when the carrier changes. Callbacks of both libraries
 * arrive on library threads, look the id up in the shared record map, decrypt where settings exist
 * and pass the result to the two registered procs. The procs are set by the init call, which comes
 * before any open. The map is touched under the manager's lock; work outside it uses copies of a
 * record.
 */
#include "pxnc_streamex.h"

#ifdef MVP_HAVE_QBMP_SDK
#include <qbmp_sdk/qbmp_sdk.h>
#endif
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "facade_log.h"
#ifdef MVP_HAVE_QBMP_SDK
#include "qbmp_player.h"
#endif

namespace mvp {

// The name is kept as a pointer, not copied, so it must outlive the scope; the callers here pass
// string literals. The destructor logs the same numbers on every way out, early returns included.
EnterLog::EnterLog(const char* name, int a, int b, int c, int d) : m_name(name), m_v{a, b, c, d} {
  MVP_LOG("====> [%s] enter [%d, %d, %d, %d]\n", m_name, a, b, c, d);
}

EnterLog::~EnterLog() {
  MVP_LOG("====> [%s] leave [%d, %d, %d, %d]\n", m_name, m_v[0], m_v[1], m_v[2], m_v[3]);
}

QbmpManager& QbmpManager::Instance() {
  // Never destroyed: library threads may still look streams up at exit.
  static QbmpManager* m = new QbmpManager();
  return *m;
}

// The counter is moved past ids in use right after one is taken, so the next call can hand it out
// without searching. With 5 and 6 in use, taking 4 leaves the counter at 7.
int QbmpManager::NextId() {
  QCMutex g(m_lock);
  int id = m_nextId++;
  // Ids stay positive; a wrapped counter skips ids still in use.
  if (m_nextId <= 0) m_nextId = 1;
  while (m_streams.count(m_nextId)) ++m_nextId;
  return id;
}

// The copy lets callers work without holding the lock, but it is a snapshot: a close or a move to
// QBMP may follow at once. With a null out it only tells whether the stream exists.
bool QbmpManager::Get(int stream, StreamRecord* out) {
  QCMutex g(m_lock);
  auto it = m_streams.find(stream);
  if (it == m_streams.end()) return false;
  if (out) *out = it->second;
  return true;
}

// The negated test also turns NaN away, which a plain fps <= 0 would let through. The upper bound
// keeps the product inside an int: 200000 gives 2000000000, just below 2147483647. As an example,
// 29.97 becomes 299700.
int FpsX10000(double fps) {
  if (!(fps > 0.0) || fps > 200000.0) return 0;
  return static_cast<int>(lround(fps * 10000.0));
}

namespace {

// The proc is loaded once into a local, so the pointer tested is the pointer called even if it is
// replaced meanwhile. A null text goes out as an empty string, so receivers need no null check.
void ForwardEvent(int conn, int stream, int type, int code, const char* text) {
  if (pxnc_streamex_event_proc p = QbmpManager::Instance().eventProc.load())
    p(conn, stream, type, code, text ? text : "");
}

void ForwardFrame(int conn, int stream, int frame_type, void* record) {
  if (pxnc_streamex_frame_proc p = QbmpManager::Instance().frameProc.load())
    p(conn, stream, frame_type, record);
}

// Decrypts the head of a key frame or an audio frame of a configured stream
// in the caller's copy.
void DecryptHead(const StreamRecord& r, uint8_t* data, int size, bool audio) {
  // Without parsed settings, or with encryption switched off in them, the data stays as it is.
  // Decryption works in place, so data must be a buffer the shim may write to, which is why
  // callers pass the Scratch copy.
  if (!r.configured || r.settings.encrypt_enable == 0 || !data || size <= 0) return;
  int setting = audio ? r.settings.aframe_len : r.settings.iframe_len;
  DecryptFrameHead(data, size, data, r.settings.key, r.settings.iv, setting);
}

// Frames are decrypted in a copy: the library's buffer stays as it came.
thread_local std::vector<uint8_t> t_scratch;

// Each thread has one buffer, so the pointer holds only until the next Scratch call on that
// thread. A receiver that wants the frame after its proc returns has to copy it.
uint8_t* Scratch(const uint8_t* data, int size) {
  t_scratch.assign(data, data + size);
  return t_scratch.data();
}

#ifdef MVP_HAVE_QBMP_SDK
void _onEvent(QBMP_HANDLE, int code, int value, void* user);
void _onCmd(QBMP_HANDLE, int, int, int, int, int, int, int, void*) {}
void _onData(QBMP_HANDLE, int kind, const void* data, int length, uint32_t ts_low,
             uint32_t ts_high, int attribute, const QbmpStreamMeta* meta, void* user);
#endif

// Connects the stream's QBMP address; under the shim lock. 0, or -1.
int QbmpConnectLocked(StreamRecord& r) {
#ifdef MVP_HAVE_QBMP_SDK
  // The user value is the stream id, not a pointer to the record. A callback that comes after the
  // record was erased then just fails its lookup instead of touching freed memory.
  QBMP_HANDLE h = QBMP_Connect(QBMP_ROLE_RECEIVER, r.qbmpUrl.c_str(),
                               reinterpret_cast<void*>(static_cast<intptr_t>(r.streamId)));
  if (!h) {
    MVP_LOG("Failed qbmp connect\n");
    return -1;
  }
  QBMP_RegisteCallback(h, &_onEvent, &_onCmd, &_onData);
  r.qbmp = h;
  return 0;
#else
  (void)r;
  MVP_LOG("Failed qbmp connect\n");
  return -1;
#endif
}

// Moves the cloud stream of (conn, cloud stream) to QBMP: 0, -1 the connect
// failed, -2 no such stream or no QBMP address.
int MoveToQbmp(int conn, int cloud_stream) {
  // The record is looked for by connection and cloud stream among those not yet on QBMP. The lock
  // is held from the search through the connect, so the record found cannot be erased in between.
  QbmpManager& m = QbmpManager::Instance();
  QCMutex g(m.Lock());
  StreamRecord* found = nullptr;
  for (auto& e : m.Streams())
    if (e.second.conn == conn && e.second.cloudStream == cloud_stream && !e.second.qbmp)
      found = &e.second;
  if (!found || found->qbmpUrl.empty()) {
    MVP_LOG("Failed get QBMP with conn and stream\n");
    return -2;
  }
  // The cloud stream is left to the library: it already ended it.
  found->cloudStream = -1;
  return QbmpConnectLocked(*found);
}

void _pxnc_streamex_event_proc(int conn, int cloud_stream, int type, int code, const char* text,
                               int stream) {
  // Order matters here. Events of a moved stream go first, so a repeated over-limit cannot start a
  // second move. An over-limit is then passed on before the move is tried, and if the move fails
  // it is sent again as PXN_ERRORCODE_OVER_LIMIT. A receiver can thus see it twice for one stream.
  // Other events pass only while the stream has a record.
  EnterLog log("_pxnc_streamex_event_proc", conn, cloud_stream, type, code);
  if (stream < 0) return;
  StreamRecord r;
  // Events of a stream that moved to QBMP are the old cloud stream's, the
  // over-limit ones included: dropped.
  if (QbmpManager::Instance().Get(stream, &r) && r.qbmp) return;
  if (code == PXN_ERRORCODE_STREAM_OVER_LIMIT || code == PXN_ERRORCODE_OVER_LIMIT) {
    ForwardEvent(conn, stream, type, code, text);
    MVP_LOG("%s: %d PXN_ERRORCODE_STREAM_OVER_LIMIT or PXN_ERRORCODE_OVER_LIMIT, Change to qbmp\n",
            __FILE__, __LINE__);
    if (MoveToQbmp(conn, cloud_stream) != 0) {
      MVP_LOG("%s: %d qbmp connect failed\n", __FILE__, __LINE__);
      ForwardEvent(conn, stream, type, PXN_ERRORCODE_OVER_LIMIT, text);
    }
    return;
  }
  if (!QbmpManager::Instance().Get(stream, &r)) return;
  ForwardEvent(conn, stream, type, code, text);
}

void _pxnc_streamex_frame_proc(int conn, int, int frame_type, void* record, int stream) {
  if (frame_type == 0 || stream < 0 || !record || !QbmpManager::Instance().frameProc.load())
    return;
  StreamRecord r;
  // An unknown stream is not dropped here, unlike in the event proc: its frames go on untouched,
  // since there are no settings to decrypt them with.
  bool known = QbmpManager::Instance().Get(stream, &r);
  if (known && r.qbmp) return;  // the old cloud stream's frames
  if (known && frame_type == PXNC_FRAME_VIDEO) {
    auto* v = static_cast<pxnc_video_frame_t*>(record);
    if (v->kind == PXNC_VIDEO_KEY && r.configured && v->data && v->size > 0) {
      // The copy is shallow: size, timestamp and the other fields stay, and only the data pointer
      // is turned to the scratch buffer. Both live just for the length of the forward call.
      pxnc_video_frame_t copy = *v;
      copy.data = Scratch(v->data, v->size);
      DecryptHead(r, copy.data, copy.size, false);
      ForwardFrame(conn, stream, frame_type, &copy);
      return;
    }
  } else if (known && frame_type == PXNC_FRAME_AUDIO) {
    auto* a = static_cast<pxnc_audio_frame_t*>(record);
    if (r.configured && a->data && a->size > 0) {
      pxnc_audio_frame_t copy = *a;
      copy.data = Scratch(a->data, a->size);
      DecryptHead(r, copy.data, copy.size, true);
      ForwardFrame(conn, stream, frame_type, &copy);
      return;
    }
  }
  ForwardFrame(conn, stream, frame_type, record);
}

#ifdef MVP_HAVE_QBMP_SDK
struct QbmpEventWord {
  int code;
  const char* text;
};

// Code 1, the connected event, is handled by the caller and never gets here. Several QBMP codes
// share one error number, so only the text tells them apart; 10, 16 and 17 all give -9.
QbmpEventWord QbmpEvent(int code) {
  switch (code) {
    case 2: return {-28, "qbmp disconnected"};
    case 3: return {-28, "qbmp connect failed"};
    case 4: return {-28, "qbmp server error"};
    case 5: return {-28, "qbmp server not ready"};
    case 6: return {-28, "qbmp user close"};
    case 7: case 8: return {-28, "qbmp server stopped"};
    case 9: return {-28, "qbmp server stream stopped"};
    case 10: return {-9, "qbmp device connect failed"};
    case 11: return {-28, "qbmp order device stream failed"};
    case 12: return {-28, "qbmp context error"};
    case 13: return {-8, "qbmp device timeout"};
    case 14: return {-8, "qbmp client timeout"};
    case 15: return {-34, "qbmp over limited"};
    case 16: return {-9, "qbmp no permission"};
    case 17: return {-9, "qbmp data timeout"};
    case 18: return {-28, "qbmp device closed"};
    default: return {3, "unknown event"};
  }
}

// The rate is compared exactly, so even a slight change of fps counts as new and makes the shim
// send the stream information again.
bool SameMeta(const StreamMeta& a, const StreamMeta& b) {
  return a.video_codec == b.video_codec && a.audio_codec == b.audio_codec && a.width == b.width &&
         a.height == b.height && a.channels == b.channels && a.sample_rate == b.sample_rate &&
         a.bits == b.bits && a.fps == b.fps;
}

int StreamOf(void* user) { return static_cast<int>(reinterpret_cast<intptr_t>(user)); }

void _onEvent(QBMP_HANDLE, int code, int value, void* user) {
  int stream = StreamOf(user);
  StreamRecord r;
  if (!QbmpManager::Instance().Get(stream, &r) || !QbmpManager::Instance().eventProc.load()) return;
  // Connected goes out as type 0 with code 0, everything else as type 1 with the mapped code, so
  // receivers see the same callback form as for cloud streams.
  if (code == 1) {
    ForwardEvent(r.conn, stream, 0, 0, "qbmp ok");
    return;
  }
  QbmpEventWord w = QbmpEvent(code);
  MVP_LOG("%s qbmp connect failed: eventtype: %d, value: %d, err: %d, msg: %s\n", "_onEvent", code,
          value, w.code, w.text);
  ForwardEvent(r.conn, stream, 1, w.code, w.text);
}

void _onData(QBMP_HANDLE, int kind, const void* data, int length, uint32_t ts_low,
             uint32_t ts_high, int, const QbmpStreamMeta* meta, void* user) {
  if (!QbmpManager::Instance().frameProc.load() || kind < 0 || kind > 3) return;
  int stream = StreamOf(user);
  StreamRecord r;
  if (!QbmpManager::Instance().Get(stream, &r)) return;
  if (!data || length <= 0) return;
  // The high half is widened before the shift, or its bits would be lost. High 1 and low 5 give
  // 4294967301.
  uint64_t ts = (static_cast<uint64_t>(ts_high) << 32) | ts_low;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (kind == QBMP_DATA_AUDIO) {
    pxnc_audio_frame_t a{};
    a.data = Scratch(bytes, length);
    a.size = length;
    a.timestamp_low = ts_low;
    a.timestamp_high = ts_high;
    DecryptHead(r, a.data, a.size, true);
    ForwardFrame(r.conn, stream, PXNC_FRAME_AUDIO, &a);
    return;
  }
  if (kind == QBMP_DATA_VIDEO_KEY) {
    if (meta) {
      // The comparison and the update happen under one lock, so a change is announced once. The
      // information is sent after the lock is released but before the key frame it belongs to, so
      // a receiver can set its decoder up first.
      StreamMeta info = StreamMetaOf(*meta);
      bool changed = false;
      {
        QbmpManager& m = QbmpManager::Instance();
        QCMutex g(m.Lock());
        auto it = m.Streams().find(stream);
        if (it != m.Streams().end() && (!it->second.haveInfo || !SameMeta(it->second.lastInfo, info))) {
          it->second.lastInfo = info;
          it->second.haveInfo = true;
          changed = true;
        }
      }
      if (changed) {
        pxnc_stream_info_t s{};
        // Codec numbers outside the expected ones fall back to 1: video keeps only 2, audio keeps
        // 2 to 6. An audio codec of 9 is announced as 1, while lastInfo still holds the 9 for the
        // next comparison.
        s.video_codec = info.video_codec == 2 ? 2 : 1;
        s.width = info.width;
        s.height = info.height;
        s.fps_x10000 = FpsX10000(info.fps);
        s.audio_codec = (info.audio_codec >= 2 && info.audio_codec <= 6) ? info.audio_codec : 1;
        s.channels = info.channels;
        s.sample_rate = info.sample_rate;
        s.bits = info.bits;
        ForwardFrame(r.conn, stream, PXNC_FRAME_STREAM_INFO, &s);
      }
    }
    pxnc_video_frame_t v{};
    v.kind = PXNC_VIDEO_KEY;
    v.data = Scratch(bytes, length);
    v.size = length;
    v.timestamp = ts;
    DecryptHead(r, v.data, v.size, false);
    ForwardFrame(r.conn, stream, PXNC_FRAME_VIDEO, &v);
    return;
  }
  // The remaining kinds all go out as P frames. No copy is made, so the pointer is the library's
  // own buffer and the receiver must not write to it.
  pxnc_video_frame_t v{};
  v.kind = PXNC_VIDEO_P;
  v.data = const_cast<uint8_t*>(bytes);  // handed on unchanged
  v.size = length;
  v.timestamp = ts;
  ForwardFrame(r.conn, stream, PXNC_FRAME_VIDEO, &v);
}
#endif

void CloseQbmp(void* h) {
#ifdef MVP_HAVE_QBMP_SDK
  if (h) QBMP_Close(static_cast<QBMP_HANDLE>(h));
#else
  (void)h;
#endif
}

}  // namespace
}  // namespace mvp

using namespace mvp;

extern "C" {

int pxnc_streamex_init_module(pxnc_streamex_event_proc event_proc,
                              pxnc_streamex_frame_proc frame_proc, const char* log_dir) {
  EnterLog log("pxnc_streamex_init_module");
#ifdef MVP_HAVE_QBMP_SDK
  QBMP_Init(0x10000);
  QBMP_EnableLog(log_dir, 2, 3, nullptr);
#else
  (void)log_dir;
#endif
  // The procs are stored before the cloud module starts, so its first callbacks already find them.
  // The result is the cloud library's alone.
  QbmpManager::Instance().eventProc = event_proc;
  QbmpManager::Instance().frameProc = frame_proc;
  return pxnc_stream_init_module(&_pxnc_streamex_event_proc, &_pxnc_streamex_frame_proc);
}

void pxnc_streamex_release_module(void) {
  EnterLog log("pxnc_streamex_release_module");
#ifdef MVP_HAVE_QBMP_SDK
  QBMP_UnInit();
#endif
  pxnc_stream_release_module();
  // The QBMP connections went with the library: forget their handles.
  QbmpManager& m = QbmpManager::Instance();
  // With the handles cleared, a later close of such a stream does not hand a dead handle to the
  // QBMP library. The records themselves stay until they are closed.
  QCMutex g(m.Lock());
  for (auto& e : m.Streams()) e.second.qbmp = nullptr;
}

int pxnc_streamex_set_decrypt(int, int stream, const char* config) {
  EnterLog log("pxnc_streamex_set_decrypt", stream);
  if (!config) return 0;
  // Parsing goes into a local first, so a text that does not parse leaves earlier settings in
  // force. The result is 0 in every case, for a null text or an unknown stream too, and tells the
  // caller nothing.
  MediaDecryptSettings s;
  if (ParseDecryptConfig(config, &s) != 0) return 0;
  QbmpManager& m = QbmpManager::Instance();
  QCMutex g(m.Lock());
  auto it = m.Streams().find(stream);
  if (it != m.Streams().end()) {
    it->second.settings = s;
    it->second.configured = true;
  }
  return 0;
}

int pxnc_streamex_open(int conn, int channel, int stream_type, int flag, int,
                       const char* qbmp_url, int use_qbmp) {
  EnterLog log("pxnc_streamex_open", conn, channel, stream_type, use_qbmp);
  QbmpManager& m = QbmpManager::Instance();
  int id = m.NextId();
  {
    QCMutex g(m.Lock());
    StreamRecord r;
    r.conn = conn;
    r.channel = channel;
    r.streamType = stream_type;
    r.flag = flag ? 1 : 0;
    r.streamId = id;
    if (qbmp_url) r.qbmpUrl = qbmp_url;
    // The record goes into the map before the carrier is opened, because callbacks bring this id
    // and may come before the open returns.
    m.Streams()[id] = r;
    if (use_qbmp) {
      if (QbmpConnectLocked(m.Streams()[id]) != 0) {
        MVP_LOG("%s: %d qbmp connect failed\n", __FILE__, __LINE__);
        return -1;
      }
      return id;
    }
  }
  // Opened without the lock, so callbacks on library threads can look up streams meanwhile. The id
  // goes along and comes back as the last argument of the cloud procs.
  int cloud = pxnc_stream_open(conn, channel, stream_type, flag ? 1 : 0, 1, id);
  QCMutex g(m.Lock());
  if (cloud < 0) {
    m.Streams().erase(id);
    return cloud;
  }
  // Searched again because the lock was released during the open and the record may have gone in
  // between.
  auto it = m.Streams().find(id);
  if (it != m.Streams().end()) it->second.cloudStream = cloud;
  return id;
}

int pxnc_streamex_close(int conn, int stream) {
  EnterLog log("pxnc_streamex_close", conn, stream);
  QbmpManager& m = QbmpManager::Instance();
  StreamRecord r;
  {
    QCMutex g(m.Lock());
    auto it = m.Streams().find(stream);
    if (it == m.Streams().end()) return -1;
    // Copying and erasing in one locked step means that only one of two closing threads gets the
    // handle; the other finds nothing and returns -1.
    r = it->second;
    m.Streams().erase(it);
  }
  // Closed outside the lock: the QBMP library's last event may be on its way
  // and looks the stream up.
  if (r.qbmp)
    CloseQbmp(r.qbmp);
  else if (r.cloudStream >= 0)
    pxnc_stream_close(conn, r.cloudStream);
  return 0;
}

int pxnc_streamex_insert_keyframe(int conn, int stream) {
  EnterLog log("pxnc_streamex_insert_keyframe", conn, stream);
  StreamRecord r;
  if (!QbmpManager::Instance().Get(stream, &r)) {
    MVP_LOG("Failed req iframe because vl is null\n");
    return -1;
  }
#ifdef MVP_HAVE_QBMP_SDK
  if (r.qbmp) return QBMP_ReqIFrame(static_cast<QBMP_HANDLE>(r.qbmp));
#endif
  return pxnc_stream_insert_keyframe(conn, r.cloudStream);
}

int pxnc_streamex_set_mode(int, int stream, int mode) {
  StreamRecord r;
  if (!QbmpManager::Instance().Get(stream, &r)) {
    MVP_LOG("Failed IFrameOnly because vl is null\n");
    return -1;
  }
  if (r.qbmp) {
    MVP_LOG("QBMP not support Iframe Only\n");
    return -1;
  }
  return pxnc_stream_set_mode(r.conn, r.cloudStream, mode);
}

int pxnc_streamex_change_stream(int conn, int stream, int stream_type) {
  EnterLog log("pxnc_streamex_change_stream", conn, stream, stream_type);
  StreamRecord r;
  if (!QbmpManager::Instance().Get(stream, &r)) {
    MVP_LOG("Faild change sub stream because not found connection\n");
    return -1;
  }
  if (r.qbmp) {
#ifdef MVP_HAVE_QBMP_SDK
    // QBMP gets a number one lower than the shim's: stream type 1 is sent as 0, and 2 as 1.
    int ret = QBMP_ReqStreamTypeChange(static_cast<QBMP_HANDLE>(r.qbmp), stream_type - 1);
    if (ret != 0) MVP_LOG("%s qbmp streamchange failed: %d\n", "ChangeSubStream", ret);
    return ret;
#else
    return -1;
#endif
  }
  if (r.conn < 0 || r.cloudStream < 0) return -1;
  // The old cloud stream is closed before the new one is opened, under the same shim id, so the
  // caller's id stays valid. The value returned on this path is the cloud library's stream number,
  // not the shim's id.
  pxnc_stream_close(r.conn, r.cloudStream);
  int cloud = pxnc_stream_open(r.conn, r.channel, stream_type, r.flag, 1, stream);
  if (cloud < 0) MVP_LOG("%s pxnc_stream_open streamchange failed: %d\n", "ChangeSubStream", cloud);
  QbmpManager& m = QbmpManager::Instance();
  QCMutex g(m.Lock());
  auto it = m.Streams().find(stream);
  if (it != m.Streams().end()) {
    it->second.cloudStream = cloud;
    it->second.streamType = stream_type;
  }
  return cloud;
}

}  // extern "C"
