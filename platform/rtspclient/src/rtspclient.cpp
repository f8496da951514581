// Connections of the RTSP client. Each handle owns a thread that connects,
// reads packets and calls the user back; RTSP_Close only raises the handle's
// close flag (which interrupts libavformat) and cuts the callbacks off, so it
// returns at once and the thread finishes on its own.
#include "rtspclient/rtspclient.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "rtsp_frames.h"
#include "rtsp_start.h"
#include "vkos/vkos.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_connectMs{10000};
std::atomic<int> g_readMs{10000};

struct Log {
  std::mutex lock;
  FILE* file = nullptr;
  int level = 0;
};
Log& L() {
  static Log* l = new Log();
  return *l;
}

void LogLine(const char* fmt, ...) {
  Log& l = L();
  std::lock_guard<std::mutex> g(l.lock);
  if (!l.file) return;
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  fprintf(l.file, "[%s] ", stamp);
  va_list ap;
  va_start(ap, fmt);
  vfprintf(l.file, fmt, ap);
  va_end(ap);
  fputc('\n', l.file);
  fflush(l.file);
}

struct Conn {
  uintptr_t id = 0;
  std::string address;   // with any credentials given at connect
  std::string shown;     // for the log: credentials and secret values masked
  std::atomic<bool> closing{false};

  // Callbacks; guarded by cbLock, which a callback in progress holds, so
  // Close waits for it and none runs afterwards.
  std::recursive_mutex cbLock;
  std::condition_variable_any registered;
  RtspEventProc eventProc = nullptr;
  RtspFrameProc frameProc = nullptr;
  void* user = nullptr;
  bool closed = false;
  std::thread::id worker;

  // Interrupt deadline for the current blocking call (ms since epoch of
  // the steady clock; 0 none).
  std::atomic<int64_t> deadline{0};
  std::atomic<bool> timedOut{false};
};

struct Registry {
  std::mutex lock;
  std::condition_variable done;
  std::map<uintptr_t, std::shared_ptr<Conn>> conns;
  uintptr_t nextId = 1;
  int workers = 0;
};
Registry& R() {
  static Registry* r = new Registry();
  return *r;
}

std::mutex g_observerLock;
rtspc::StartObserver g_observer = nullptr;
void* g_observerUser = nullptr;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

int Interrupt(void* opaque) {
  Conn* c = static_cast<Conn*>(opaque);
  if (c->closing.load()) return 1;
  int64_t d = c->deadline.load();
  if (d && NowMs() > d) {
    c->timedOut = true;
    return 1;
  }
  return 0;
}

// Waits for the registration (or the close), then reports under the
// callback lock. False once the handle is closed.
bool WaitRegistered(Conn* c) {
  std::unique_lock<std::recursive_mutex> g(c->cbLock);
  c->registered.wait(g, [&] { return c->closed || c->eventProc != nullptr; });
  return !c->closed;
}

void Event(Conn* c, int event) {
  if (!WaitRegistered(c)) return;
  std::lock_guard<std::recursive_mutex> g(c->cbLock);
  if (c->closed || !c->eventProc) return;
  c->eventProc(reinterpret_cast<RTSP_HANDLE>(c->id), event, c->user);
}

void Frame(Conn* c, int kind, const uint8_t* data, size_t size, int64_t ms,
           const QbmpStreamMeta* meta) {
  std::lock_guard<std::recursive_mutex> g(c->cbLock);
  if (c->closed || !c->frameProc) return;
  const uint64_t t = static_cast<uint64_t>(ms < 0 ? 0 : ms);
  c->frameProc(reinterpret_cast<RTSP_HANDLE>(c->id), kind, data, static_cast<int>(size),
               static_cast<uint32_t>(t & 0xFFFFFFFFu), static_cast<uint32_t>(t >> 32), meta,
               c->user);
}

int VideoCodecOf(AVCodecID id) {
  if (id == AV_CODEC_ID_H264) return rtspc::kVideoH264;
  if (id == AV_CODEC_ID_HEVC) return rtspc::kVideoH265;
  return rtspc::kVideoNone;
}

// 1 A-law, 2 mu-law as the stream information counts them; 0 for audio
// that is left out.
int AudioCodecOf(AVCodecID id) {
  if (id == AV_CODEC_ID_PCM_ALAW) return 1;
  if (id == AV_CODEC_ID_PCM_MULAW) return 2;
  return 0;
}

// True when the session description alone says what the stream needs: a
// video stream of a codec we play with its parameter sets (sprop), and every
// audio stream with codec, rate and channels (the rtpmap). Then nothing has
// to be analysed before the first frame; dimensions and frame rate come from
// the parameter sets the key frames carry.
bool SessionDescriptionSuffices(const AVFormatContext* ctx) {
  bool video = false;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVCodecParameters* p = ctx->streams[i]->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
      if (VideoCodecOf(p->codec_id) == rtspc::kVideoNone || !p->extradata ||
          p->extradata_size <= 0)
        return false;
      video = true;
    } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
      if (p->codec_id == AV_CODEC_ID_NONE || p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0)
        return false;
    }
  }
  return video;
}

// Reads size and frame rate from the parameter sets of key frames, which the
// session description alone does not give.
class VideoShape {
 public:
  ~VideoShape() {
    if (m_parser) av_parser_close(m_parser);
    avcodec_free_context(&m_ctx);
  }
  bool Open(AVCodecID id) {
    m_parser = av_parser_init(id);
    m_ctx = avcodec_alloc_context3(nullptr);
    if (!m_parser || !m_ctx) return false;
    m_parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    m_ctx->codec_type = AVMEDIA_TYPE_VIDEO;
    m_ctx->codec_id = id;
#if !defined(FF_API_TICKS_PER_FRAME)
    // Older H.264 parsers count the SPS time in fields per tick.
    if (id == AV_CODEC_ID_H264) m_ctx->ticks_per_frame = 2;
#endif
    return true;
  }
  // Annex-B access unit with its parameter sets.
  void Parse(const uint8_t* data, size_t size) {
    if (!m_parser || size > size_t(INT32_MAX)) return;
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(m_parser, m_ctx, &out, &outSize, data, int(size), AV_NOPTS_VALUE,
                     AV_NOPTS_VALUE, 0);
  }
  int Width() const { return m_parser && m_parser->width > 0 ? m_parser->width : 0; }
  int Height() const { return m_parser && m_parser->height > 0 ? m_parser->height : 0; }
  AVRational Rate() const { return m_ctx ? m_ctx->framerate : AVRational{0, 1}; }

 private:
  AVCodecParserContext* m_parser = nullptr;
  AVCodecContext* m_ctx = nullptr;
};

class Session {
 public:
  explicit Session(Conn* c) : m_c(c) {}
  ~Session() {
    if (m_ctx) avformat_close_input(&m_ctx);
  }

  void Run() {
    if (!Connect()) {
      if (!m_c->closing) {
        LogLine("connect failed: %s", m_c->shown.c_str());
        Event(m_c, RTSP_EVENT_CONNECT_FAILED);
      }
      return;
    }
    LogLine("connected: %s (video %d, audio %d)", m_c->shown.c_str(), m_videoCodec, m_audioCodec);
    Event(m_c, RTSP_EVENT_CONNECTED);
    Read();
  }

 private:
  bool Connect() {
    m_ctx = avformat_alloc_context();
    if (!m_ctx) return false;
    m_ctx->interrupt_callback.callback = &Interrupt;
    m_ctx->interrupt_callback.opaque = m_c;
    // Keep the start quick: the SDP and the first packets say enough.
    m_ctx->probesize = 512 * 1024;
    m_ctx->max_analyze_duration = 2 * AV_TIME_BASE;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "rtsp_transport", "tcp", 0);
    av_dict_set_int(&opts, "timeout", int64_t(g_readMs.load()) * 1000, 0);
    m_c->deadline = NowMs() + g_connectMs.load();
    int r = avformat_open_input(&m_ctx, m_c->address.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (r < 0) {
      m_ctx = nullptr;  // freed by avformat_open_input
      char err[128];
      av_strerror(r, err, sizeof err);
      LogLine("open: %s", err);
      return false;
    }
    // Analyse packets only for what the session description leaves out.
    m_analysed = !SessionDescriptionSuffices(m_ctx);
    if (m_analysed && (avformat_find_stream_info(m_ctx, nullptr) < 0 || m_c->closing)) return false;
    m_c->deadline = 0;
    m_video = av_find_best_stream(m_ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_video >= 0) m_videoCodec = VideoCodecOf(m_ctx->streams[m_video]->codecpar->codec_id);
    if (m_video < 0 || m_videoCodec == rtspc::kVideoNone) {
      LogLine("no H.264 or H.265 video in %s", m_c->shown.c_str());
      return false;
    }
    m_audio = av_find_best_stream(m_ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_audio >= 0) m_audioCodec = AudioCodecOf(m_ctx->streams[m_audio]->codecpar->codec_id);
    if (m_audio >= 0 && m_audioCodec == 0)
      LogLine("audio codec %d left out", int(m_ctx->streams[m_audio]->codecpar->codec_id));
    if (m_audioCodec == 0) m_audio = -1;
    m_shape.Open(m_ctx->streams[m_video]->codecpar->codec_id);
    Report();
    return true;
  }

  void Report() {
    rtspc::StartReport r;
    r.analysed = m_analysed;
    r.video_codec = m_videoCodec;
    r.audio_codec = m_audioCodec;
    std::lock_guard<std::mutex> g(g_observerLock);
    if (g_observer) g_observer(reinterpret_cast<RTSP_HANDLE>(m_c->id), r, g_observerUser);
  }

  QbmpStreamMeta CurrentMeta() const {
    QbmpStreamMeta m;
    memset(&m, 0, sizeof m);
    const AVStream* v = m_ctx->streams[m_video];
    m.video_codec = m_videoCodec;
    // The key frame's own parameter sets first; the analysis's figures when
    // they say nothing.
    m.width = m_shape.Width() > 0 ? m_shape.Width() : v->codecpar->width;
    m.height = m_shape.Height() > 0 ? m_shape.Height() : v->codecpar->height;
    if (m_analysed) {
      m.fps = rtspc::PickFrameRate(v->avg_frame_rate.num, v->avg_frame_rate.den,
                                   v->r_frame_rate.num, v->r_frame_rate.den);
    } else {
      // Parameter sets without timing: the rate the first pictures'
      // timestamps showed.
      const AVRational r = m_shape.Rate();
      m.fps = r.num > 0 && r.den > 0 ? rtspc::PickFrameRate(r.num, r.den, 0, 0)
              : m_measuredFps > 0    ? m_measuredFps
                                     : rtspc::PickFrameRate(0, 0, v->r_frame_rate.num, v->r_frame_rate.den);
    }
    if (m_audio >= 0) {
      const AVCodecParameters* a = m_ctx->streams[m_audio]->codecpar;
      m.audio_codec = m_audioCodec;
      m.channels = a->ch_layout.nb_channels > 0 ? a->ch_layout.nb_channels : 1;
      m.sample_rate = a->sample_rate > 0 ? a->sample_rate : 8000;
      m.bits = 16;
    }
    return m;
  }

  void Read() {
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return;
    while (!m_c->closing) {
      m_c->timedOut = false;
      m_c->deadline = NowMs() + g_readMs.load();
      int r = av_read_frame(m_ctx, pkt);
      m_c->deadline = 0;
      if (m_c->closing) break;
      if (r < 0) {
        int event = RTSP_EVENT_READ_ERROR;
        if (r == AVERROR_EOF) event = RTSP_EVENT_PEER_ENDED;
        if (m_c->timedOut || r == AVERROR(ETIMEDOUT)) event = RTSP_EVENT_READ_TIMEOUT;
        char err[128];
        av_strerror(r, err, sizeof err);
        LogLine("read ended (%s), event %d: %s", err, event, m_c->shown.c_str());
        Event(m_c, event);
        break;
      }
      if (pkt->stream_index == m_video)
        OnVideo(pkt);
      else if (pkt->stream_index == m_audio)
        OnAudio(pkt);
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
  }

  int64_t Ms(const AVPacket* pkt) const {
    int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (t == AV_NOPTS_VALUE) return 0;
    return av_rescale_q(t, m_ctx->streams[pkt->stream_index]->time_base, AVRational{1, 1000});
  }

  void OnVideo(const AVPacket* pkt) {
    if (!pkt->data || pkt->size <= 0) return;
    m_buf.clear();
    rtspc::AppendAnnexB4(pkt->data, size_t(pkt->size), &m_buf);
    rtspc::AccessUnitInfo info = rtspc::InspectAccessUnit(m_videoCodec, m_buf.data(), m_buf.size());
    const bool key = info.key || (pkt->flags & AV_PKT_FLAG_KEY);
    // Nothing decodes before the first key frame.
    if (!key && !m_sentKey && m_held.empty()) return;
    if (key && !info.parameter_sets) {
      const AVCodecParameters* par = m_ctx->streams[m_video]->codecpar;
      std::vector<uint8_t> ps;
      if (par->extradata && par->extradata_size > 0)
        rtspc::AppendAnnexB4(par->extradata, size_t(par->extradata_size), &ps);
      m_buf.insert(m_buf.begin(), ps.begin(), ps.end());
    }
    if (key) m_shape.Parse(m_buf.data(), m_buf.size());
    if (!m_sentKey && (!m_held.empty() || RateUnknown())) {
      HoldForRate(key, pkt);
      return;
    }
    SendVideo(key, m_buf, Ms(pkt));
  }

  void SendVideo(bool key, const std::vector<uint8_t>& buf, int64_t ms) {
    const QbmpStreamMeta* meta = nullptr;
    if (key) {
      const QbmpStreamMeta now = CurrentMeta();
      if (!m_sentKey || !rtspc::SameMeta(now, m_meta)) {
        m_meta = now;
        meta = &m_meta;
      }
      m_sentKey = true;
    }
    Frame(m_c, key ? QBMP_DATA_VIDEO_KEY : QBMP_DATA_VIDEO_P, buf.data(), buf.size(), ms, meta);
  }

  // Parameter sets without timing and no analysis: the rate would be a
  // guess. The first key frame and the pictures behind it wait, a few, and
  // go out with the rate their timestamps show. They come in decode order
  // (the first often without a timestamp), so the rate is taken from all of
  // them at once, not from the first two: with B-frames those can be
  // pictures apart.
  bool RateUnknown() const {
    const AVRational r = m_shape.Rate();
    return !m_analysed && !(r.num > 0 && r.den > 0);
  }
  void HoldForRate(bool key, const AVPacket* pkt) {
    static constexpr size_t kMaxHeld = 8;
    const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    m_held.push_back(Held{key, m_buf, Ms(pkt)});
    if (t != AV_NOPTS_VALUE) m_heldTicks.push_back(t);
    if (m_held.size() < kMaxHeld) return;
    const AVRational tb = m_ctx->streams[m_video]->time_base;
    m_measuredFps = rtspc::MeasuredFrameRate(m_heldTicks, tb.num, tb.den);
    if (m_measuredFps <= 0) LogLine("no frame rate in the first pictures of %s", m_c->shown.c_str());
    std::vector<Held> held;
    held.swap(m_held);
    m_heldTicks.clear();
    for (const Held& h : held) SendVideo(h.key, h.data, h.ms);
  }

  void OnAudio(const AVPacket* pkt) {
    if (!m_sentKey || !pkt->data || pkt->size <= 0) return;
    int64_t ms = Ms(pkt) - int64_t(m_cutter.Pending()) / 8;  // the carried bytes started earlier
    for (auto& block : m_cutter.Push(pkt->data, size_t(pkt->size))) {
      Frame(m_c, QBMP_DATA_AUDIO, block.data(), block.size(), ms, nullptr);
      ms += int64_t(block.size()) / 8;  // 8000 one-byte samples a second
    }
  }

  Conn* m_c;
  AVFormatContext* m_ctx = nullptr;
  int m_video = -1, m_audio = -1;
  int m_videoCodec = 0, m_audioCodec = 0;
  bool m_sentKey = false;
  bool m_analysed = false;
  VideoShape m_shape;
  struct Held {
    bool key;
    std::vector<uint8_t> data;
    int64_t ms;
  };
  std::vector<Held> m_held;         // pictures waiting for the rate to be measured
  std::vector<int64_t> m_heldTicks;  // and the timestamps of those that have one
  double m_measuredFps = 0;
  QbmpStreamMeta m_meta{};
  std::vector<uint8_t> m_buf;
  rtspc::BlockCutter m_cutter{320};
};

void Worker(std::shared_ptr<Conn> c) {
  {
    Session s(c.get());
    s.Run();
  }
  std::lock_guard<std::mutex> g(R().lock);
  if (--R().workers == 0) R().done.notify_all();
}

std::shared_ptr<Conn> Find(RTSP_HANDLE h) {
  std::lock_guard<std::mutex> g(R().lock);
  auto it = R().conns.find(reinterpret_cast<uintptr_t>(h));
  return it == R().conns.end() ? nullptr : it->second;
}

// Drops the connection from the registry and cuts its callbacks off.
void Shut(const std::shared_ptr<Conn>& c) {
  c->closing = true;
  std::lock_guard<std::recursive_mutex> g(c->cbLock);
  c->closed = true;
  c->registered.notify_all();
}

}  // namespace

namespace rtspc {
void SetStartObserver(StartObserver observer, void* user) {
  std::lock_guard<std::mutex> g(g_observerLock);
  g_observer = observer;
  g_observerUser = user;
}
}  // namespace rtspc

extern "C" {

int RTSP_Init(int level, const char* log_folder, const char* log_file) {
  avformat_network_init();
  Log& l = L();
  std::lock_guard<std::mutex> g(l.lock);
  l.level = level;
  if (l.file) return 0;
  if (!log_folder || !*log_folder || !log_file || !*log_file || strchr(log_file, '/')) return -1;
  vkos::makeLogFolder(log_folder);
  std::string path = std::string(log_folder);
  if (path.back() != '/') path += '/';
  path += log_file;
  l.file = vkos::openLogFile(path);
  return l.file ? 0 : -1;
}

int RTSP_UnInit(void) {
  std::vector<std::shared_ptr<Conn>> all;
  {
    std::lock_guard<std::mutex> g(R().lock);
    for (auto& kv : R().conns) all.push_back(kv.second);
    R().conns.clear();
  }
  for (auto& c : all) Shut(c);
  {
    std::unique_lock<std::mutex> g(R().lock);
    R().done.wait(g, [] { return R().workers == 0; });
  }
  Log& l = L();
  std::lock_guard<std::mutex> g(l.lock);
  if (l.file) fclose(l.file);
  l.file = nullptr;
  return 0;
}

RTSP_HANDLE RTSP_Connect(const char* address, const char* user, const char* password,
                         const char* transport) {
  if (!address || strncmp(address, "rtsp://", 7) != 0) {
    LogLine("not an rtsp address");
    return nullptr;
  }
  if (transport && *transport && strcmp(transport, "tcp") != 0)
    LogLine("transport %s not offered, using tcp", transport);
  auto c = std::make_shared<Conn>();
  c->address = address;
  if (user && *user) {
    // Credentials given apart replace any in the address.
    c->address = rtspc::AddressWithCredentials(address, user, password ? password : "");
  }
  c->shown = rtspc::RedactAddress(address);
  {
    std::lock_guard<std::mutex> g(R().lock);
    c->id = R().nextId++;
    R().conns[c->id] = c;
    ++R().workers;
  }
  try {
    std::thread(Worker, c).detach();
  } catch (...) {
    std::lock_guard<std::mutex> g(R().lock);
    R().conns.erase(c->id);
    if (--R().workers == 0) R().done.notify_all();
    return nullptr;
  }
  LogLine("connect %s", c->shown.c_str());
  return reinterpret_cast<RTSP_HANDLE>(c->id);
}

int RTSP_RegisteCallback(RTSP_HANDLE handle, RtspEventProc event_proc, RtspFrameProc frame_proc,
                         void* user) {
  auto c = Find(handle);
  if (!c || !event_proc) return -1;
  std::lock_guard<std::recursive_mutex> g(c->cbLock);
  if (c->closed || c->eventProc) return -1;
  c->eventProc = event_proc;
  c->frameProc = frame_proc;
  c->user = user;
  c->registered.notify_all();
  return 0;
}

int RTSP_Close(RTSP_HANDLE handle) {
  std::shared_ptr<Conn> c;
  {
    std::lock_guard<std::mutex> g(R().lock);
    auto it = R().conns.find(reinterpret_cast<uintptr_t>(handle));
    if (it == R().conns.end()) return -1;
    c = it->second;
    R().conns.erase(it);
  }
  Shut(c);
  LogLine("close %s", c->shown.c_str());
  return 0;
}

void RTSP_SetTimeLimits(int connect_ms, int read_ms) {
  if (connect_ms > 0) g_connectMs = connect_ms;
  if (read_ms > 0) g_readMs = read_ms;
}

}  // extern "C"
