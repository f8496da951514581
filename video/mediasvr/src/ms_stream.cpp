#include "ms_stream.h"

#include <cmath>
#include <cstdio>
#include <chrono>
#include <cstring>

#include "ms_tuning.h"
#include "vkos/vkos.h"
#include "vkos/vkos_console.h"

namespace vkms {

namespace {

const uint8_t kStartCode[4] = {0, 0, 0, 1};
constexpr uint64_t kMsMask = (uint64_t(1) << 56) - 1;

}  // namespace

Tuning& Tune() {
  static Tuning* t = new Tuning();
  return *t;
}

namespace {
std::atomic<ClockFn> g_clock{nullptr};
}

int64_t NowMs() {
  ClockFn f = g_clock.load();
  if (f) return f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SetClock(ClockFn fn) { g_clock = fn; }

void CMediaDataFrame::Reserve(size_t length) {
  if (!buffer || capacity < length) {
    delete[] buffer;
    buffer = nullptr;
    capacity = 0;
    // Whole pages, so buffers of similar frames can stand in for each other.
    const size_t cap = ((kRecordRoom + length + 4095) & ~size_t(4095)) - kRecordRoom;
    buffer = new uint8_t[kRecordRoom + cap];
    capacity = cap;
  }
  payload = buffer + kRecordRoom;
}

namespace {

// The worker's hold on the record it assembles: back to the free list
// unless it went into a slot.
class RecordHold {
 public:
  RecordHold(media_stream_t* s, CMediaDataFrame* r) : m_s(s), m_r(r) {}
  ~RecordHold() {
    if (m_r) m_s->GiveBack(m_r);
  }
  RecordHold(const RecordHold&) = delete;
  RecordHold& operator=(const RecordHold&) = delete;
  CMediaDataFrame* get() const { return m_r; }
  CMediaDataFrame* release() {
    CMediaDataFrame* r = m_r;
    m_r = nullptr;
    return r;
  }
 private:
  media_stream_t* m_s;
  CMediaDataFrame* m_r;
};

}  // namespace

media_stream_t::media_stream_t(int h, const Descriptor& d)
    : handle(h),
      stream_id(d.stream_id),
      candidates(d.candidates),
      port(d.port) {
  // Room for the reception text of a keep-alive period, kept across
  // keep-alives, so appending to it costs no allocation per key frame.
  m_reception.reserve(256);
}

media_stream_t::~media_stream_t() {
  m_incoming.DeleteAll();
  m_workerList.DeleteAll();
  delete m_a.record;
  delete m_b.record;
  while (CMediaDataFrame* r = m_free) {
    m_free = r->next;
    delete r;
  }
}

CMediaDataFrame* media_stream_t::TakeRecord(size_t length) {
  CMediaDataFrame* r = nullptr;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // The smallest kept buffer that fits, else the largest (grown below),
    // so large buffers stay for large frames.
    CMediaDataFrame** fit = nullptr;
    CMediaDataFrame** largest = nullptr;
    for (CMediaDataFrame** p = &m_free; *p; p = &(*p)->next) {
      const size_t cap = (*p)->capacity;
      if (cap >= length && (!fit || cap < (*fit)->capacity)) fit = p;
      if (!largest || cap > (*largest)->capacity) largest = p;
    }
    CMediaDataFrame** pick = fit ? fit : largest;
    if (pick) {
      r = *pick;
      *pick = r->next;
      --m_freeCount;
      m_freeBytes -= r->capacity;
    }
  }
  if (r) {
    r->seq = 0;
    r->timestamp = 0;
    r->length = 0;
    r->header = r->key = 0;
    r->next = nullptr;
  } else {
    r = new CMediaDataFrame();
  }
  try {
    r->Reserve(length);
  } catch (...) {
    delete r;
    throw;
  }
  return r;
}

void media_stream_t::GiveBackLocked(CMediaDataFrame* r) {
  if (!r) return;
  if (r->buffer && m_freeCount < kFreeRecords && m_freeBytes + r->capacity <= kFreeRecordBytes) {
    r->next = m_free;
    m_free = r;
    ++m_freeCount;
    m_freeBytes += r->capacity;
    return;
  }
  delete r;
}

void media_stream_t::GiveBack(CMediaDataFrame* r) {
  std::lock_guard<std::mutex> g(m_lock);
  GiveBackLocked(r);
}

void media_stream_t::HandOver(CMediaDataFrame* record) {
  std::lock_guard<std::mutex> g(m_lock);
  if (record->header) {
    m_reception += "H";
  } else if (record->key) {
    m_reception += std::to_string(m_sinceKey) + "I";
    m_sinceKey = 0;
  } else {
    ++m_sinceKey;
  }
  if (m_lastRecordSeq != 0 && record->seq != m_lastRecordSeq + 1)
    vkos_console_printf(1, "lost %u\n", static_cast<unsigned>(record->seq - m_lastRecordSeq));
  m_lastRecordSeq = record->seq;
  if (!Admit(record)) return;
  ScheduleLocked();
}

size_t media_stream_t::GiveUpFramesLocked() {
  // The frames that follow are assembled with the newest stream header
  // alone: the one held for want of room, else the last one in the lists
  // (the worker's list holds the older records). It keeps its place, so it
  // still goes before the key frame queued next.
  const CMediaDataFrame* newest = nullptr;
  if (!m_heldHeader) {
    for (RecordList* list : {&m_workerList, &m_incoming})
      for (const CMediaDataFrame* f = list->head; f; f = f->next)
        if (f->header) newest = f;
  }
  size_t given = 0;
  for (RecordList* list : {&m_workerList, &m_incoming}) {
    RecordList kept;
    while (!list->empty()) {
      CMediaDataFrame* f = list->pop_front();
      if (f == newest) {
        kept.push_back(f);
        continue;
      }
      --m_queued;
      m_queuedBytes -= CostOf(f);
      if (!f->header) {
        ++m_dropped;
        ++given;
      }
      GiveBackLocked(f);
    }
    list->swap(kept);
  }
  return given;
}

size_t media_stream_t::CostOf(const CMediaDataFrame* r) {
  return sizeof(CMediaDataFrame) + (r->length > 0 ? static_cast<size_t>(r->length) : 0);
}

void media_stream_t::Enqueue(CMediaDataFrame* r) {
  m_incoming.push_back(r);
  ++m_queued;
  m_queuedBytes += CostOf(r);
}

bool media_stream_t::Admit(CMediaDataFrame* r) {
  const bool room =
      m_queued < kQueuedRecordsLimit && m_queuedBytes + CostOf(r) <= kQueuedBytesLimit;
  if (r->header) {
    if (room) {
      // A header held earlier is older than this one.
      GiveBackLocked(m_heldHeader.release());
      Enqueue(r);
      return true;
    }
    // Only the newest header matters to the frames that follow it.
    GiveBackLocked(m_heldHeader.release());
    m_heldHeader.reset(r);
    return false;
  }
  if (m_dropUntilKey && !r->key) {
    ++m_dropped;
    GiveBackLocked(r);
    return false;
  }
  if (!room && r->key) {
    // Nothing behind a key frame refers to the frames before it: give those
    // up rather than the key frame, so the picture resumes here and not a
    // picture group later.
    const size_t given = GiveUpFramesLocked();
    vkos_console_printf(1, "stream %d: %zu frames wait unread, %zu given up for a key frame\n",
                        handle, m_queued + given, given);
  }
  const bool roomNow =
      m_queued < kQueuedRecordsLimit && m_queuedBytes + CostOf(r) <= kQueuedBytesLimit;
  if (!roomNow) {
    if (!m_dropUntilKey)
      vkos_console_printf(
          1, "stream %d: %zu frames wait unread, dropping frames up to the next key frame\n",
          handle, m_queued);
    m_dropUntilKey = true;
    ++m_dropped;
    GiveBackLocked(r);
    return false;
  }
  m_dropUntilKey = false;
  if (m_heldHeader) Enqueue(m_heldHeader.release());
  Enqueue(r);
  return true;
}

std::string media_stream_t::TakeReceptionText() {
  std::lock_guard<std::mutex> g(m_lock);
  std::string t(m_reception);
  m_reception.clear();  // keeps its room
  return t;
}

size_t media_stream_t::IncomingCount() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_queued;
}

size_t media_stream_t::KeptRecords() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_freeCount;
}

size_t media_stream_t::KeptRecordBytes() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_freeBytes;
}

size_t media_stream_t::DroppedCount() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_dropped;
}

int media_stream_t::FilledSlots() {
  std::lock_guard<std::mutex> g(m_lock);
  return (m_a.data ? 1 : 0) + (m_b.data ? 1 : 0);
}

void media_stream_t::Schedule() {
  std::lock_guard<std::mutex> g(m_lock);
  ScheduleLocked();
}

bool media_stream_t::Scheduled() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_scheduled;
}

void media_stream_t::ScheduleLocked() {
  if (m_scheduled || (m_a.data && m_b.data) || !m_worker) return;
  m_scheduled = true;
  m_worker->Queue(this);
}

int media_stream_t::WindowOf(uint64_t timestamp) {
  int rate = static_cast<int>(timestamp >> 56);
  if (rate == 0 || rate > 30) rate = 25;
  return rate * 2;
}

void media_stream_t::PushStatistic(double value) {
  if (m_stats.size() >= kRecvRateValues) m_stats.pop_front();
  m_stats.push_back(value);
}

void media_stream_t::UpdateStatistics(uint32_t seq, uint64_t timestamp) {
  const uint32_t window = static_cast<uint32_t>(m_window);
  if (static_cast<uint64_t>(seq) > static_cast<uint64_t>(m_lastSeq) + window) {
    PushStatistic(double(m_lastSeq - m_windowStart) / window);
    m_windowStart += window;
    if (seq > m_windowStart) {
      // The sequence numbers come from the server: a jump past the list's
      // capacity leaves a list of empty windows only, whatever its size.
      uint32_t n = (seq - m_windowStart) / window;
      if (n >= kRecvRateValues) {
        m_stats.clear();
        n = static_cast<uint32_t>(kRecvRateValues);
      }
      for (; n > 0; --n) PushStatistic(0.0);
    }
  } else {
    PushStatistic(double(m_lastSeq - m_windowStart) / window);
  }
  m_windowStart = seq;
  m_lastSeq = seq;
  m_window = WindowOf(timestamp);
}

int media_stream_t::AssembleOne() {
  if (released) {
    std::lock_guard<std::mutex> g(m_lock);
    m_scheduled = false;
    return 1;
  }
  CMediaDataFrame* taken;
  {
    // The network thread may give up frames of either list, so both are
    // read under the stream lock.
    std::lock_guard<std::mutex> g(m_lock);
    if (m_workerList.empty()) {
      m_workerList.swap(m_incoming);
      if (m_workerList.empty()) {
        // Under the lock, so a record handed over meanwhile reschedules.
        m_scheduled = false;
        return 1;
      }
    }
    taken = m_workerList.pop_front();
    --m_queued;
    m_queuedBytes -= CostOf(taken);
  }
  RecordHold rec(this, taken);
  CMediaDataFrame* r = rec.get();
  // The codec is the worker's own: each finished frame carries the one it
  // was assembled under, so a later header cannot relabel it.
  if (r->header && r->length > 0) m_codec = r->payload[0];
  if (m_codec != 1 && m_codec != 2) return -1;
  if (r->header) {
    if (r->length > 1) {
      int n = r->length - 1;
      if (n > static_cast<int>(kHeaderStoreSize)) return 0;  // cannot come from the wire
      memcpy(m_headerStore, r->payload + 1, static_cast<size_t>(n));
      m_headerLength = n;
    }
    return 0;
  }
  if (m_headerLength == 0) return 0;
  const int64_t now = NowMs();
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_firstKey) {
      if (!r->key) return 0;
      m_firstKey = false;
      m_windowStart = r->seq;
      m_lastSeq = r->seq;
      m_prevTimestamp = static_cast<int64_t>(r->timestamp & kMsMask) - 40;
      m_lastRelease = now - 1000;
      m_window = WindowOf(r->timestamp);
      PushStatistic(1.0);
    } else if (r->key) {
      UpdateStatistics(r->seq, r->timestamp);
    } else {
      m_lastSeq = r->seq;
    }
  }
  const size_t need = (r->key ? static_cast<size_t>(m_headerLength) : 0) + 4 + static_cast<size_t>(r->length);
  if (r->length <= 0 || need > kStagingSize) return 0;  // cannot come from the wire
  // Put together in place: the room in front of the payload takes the
  // start code and, for a key frame, the header; the slot then refers to
  // the record itself.
  uint8_t* dst = r->payload - 4 - (r->key ? static_cast<size_t>(m_headerLength) : 0);
  if (r->key) memcpy(dst, m_headerStore, static_cast<size_t>(m_headerLength));
  memcpy(r->payload - 4, kStartCode, 4);

  std::lock_guard<std::mutex> g(m_lock);
  Slot s;
  s.data = dst;
  s.length = static_cast<int32_t>(need);
  s.type = r->key ? 1 : 2;
  s.codec = m_codec;
  s.timestamp = r->timestamp & kMsMask;
  s.record = rec.release();
  if (!m_a.data) {
    m_a = s;
    return 0;
  }
  m_b = s;
  m_scheduled = false;
  return 1;
}

bool media_stream_t::GetMediaData(uint8_t* buf, MediaPoll* out) {
  const int capacity = out->length;
  out->event = 0;
  std::unique_lock<std::mutex> g(m_lock);
  if (!m_a.data) {
    if (state == kStateBroken) out->event = 2;
    return false;
  }
  const int64_t now = NowMs();
  if (!Tune().pacingOff) {
    const size_t n = m_queued + 1;
    const int64_t cur = static_cast<int64_t>(m_a.timestamp);
    int64_t prev = m_prevTimestamp;
    if (prev >= cur) prev = cur - 40;
    if (cur - prev < 10) prev = cur - 40;
    if (cur - prev >= 300) prev = cur - 40;
    const int64_t gap = cur - prev;
    int rate = static_cast<int>(std::floor(1000.0 / static_cast<double>(gap) + 0.5));
    if (rate < 15) rate = 15;
    const double s = static_cast<double>(n) / rate;
    PrintRateLine(s, gap, cur, prev, now);
    const double factor = s < 1 ? 1.4 : s < 2 ? 1.2 : s < 3 ? 1.0 : s < 4 ? 0.9 : s < 5 ? 0.8 : 0.7;
    const double threshold = static_cast<double>(gap) * factor;
    if (static_cast<double>(now - m_lastRelease) < threshold) return false;
  }
  m_lastRelease = now;
  m_prevTimestamp = static_cast<int64_t>(m_a.timestamp);
  if (m_a.length > capacity) {
    out->event = 1;
    out->length = m_a.length;
    return false;
  }
  const Slot taken = m_a;
  if (m_b.data) {
    m_a = m_b;
    m_b = Slot();
  } else {
    m_a = Slot();
  }
  ScheduleLocked();
  // The frame's record is the caller's alone now: it is copied out without
  // the stream lock, so the worker can fill the free slot meanwhile and the
  // network thread is not held up by the copy. (Callers are serialised by
  // the client lock, which also keeps the stream alive.)
  g.unlock();
  memcpy(buf, taken.data, static_cast<size_t>(taken.length));
  out->length = taken.length;
  out->codec = taken.codec;
  out->frame_type = taken.type;
  out->timestamp = static_cast<int>(static_cast<uint32_t>(taken.timestamp));
  g.lock();
  GiveBackLocked(taken.record);
  return true;
}

// The caller polls about every millisecond: the line goes out when its
// figures changed, and at most once a second for each stream.
void media_stream_t::PrintRateLine(double s, int64_t gap, int64_t cur, int64_t prev, int64_t now) {
  const double figures[4] = {s, static_cast<double>(gap), static_cast<double>(cur),
                             static_cast<double>(prev)};
  if (m_ratePrinted) {
    if (memcmp(figures, m_rateFigures, sizeof figures) == 0) return;
    if (now - m_rateLineAt < 1000) return;
  }
  m_ratePrinted = true;
  m_rateLineAt = now;
  memcpy(m_rateFigures, figures, sizeof figures);
  vkos_console_printf(1, "framerate: %f, %f, %lld, %lld\n", s, static_cast<double>(gap),
                      static_cast<long long>(cur), static_cast<long long>(prev));
}

void media_stream_t::GetRecvRate(double* values, int* count) {
  if (!values || !count || *count <= 0) return;
  std::lock_guard<std::mutex> g(m_lock);
  int n = 0;
  while (n < *count && !m_stats.empty()) {
    values[n++] = m_stats.front();
    m_stats.pop_front();
  }
  *count = n;
}

bool frame_worker_t::Start() {
  try {
    std::thread([this] { Loop(); }).detach();
  } catch (...) {
    return false;
  }
  return true;
}

void frame_worker_t::Queue(media_stream_t* s) {
  {
    std::lock_guard<std::mutex> g(m_queueLock);
    m_queue.push_back(s);
  }
  m_wake.notify_one();
}

bool frame_worker_t::Pass() {
  {
    std::lock_guard<std::mutex> g(m_queueLock);
    for (auto* s : m_queue) m_own.push_back(s);
    m_queue.clear();
  }
  if (m_own.empty()) return false;
  for (size_t i = 0; i < m_own.size();) {
    if (m_own[i]->AssembleOne() == 1)
      m_own.erase(m_own.begin() + static_cast<long>(i));
    else
      ++i;
  }
  return true;
}

void frame_worker_t::Loop() {
  vkos::setCurrentThreadName("vkms-worker");
  for (;;) {
    if (Pass()) continue;
    std::unique_lock<std::mutex> g(m_queueLock);
    if (m_queue.empty())
      m_wake.wait_for(g, std::chrono::milliseconds(Tune().workerIdleMs.load()));
  }
}

worker_pool_t::worker_pool_t(int size) {
  for (int i = 0; i < size; ++i) m_workers.emplace_back(new frame_worker_t());
}

bool worker_pool_t::Start() {
  for (auto& w : m_workers)
    if (!w->Start()) return false;
  return true;
}

frame_worker_t* worker_pool_t::Assign() {
  std::lock_guard<std::mutex> g(m_lock);
  // Below the cap of 100 the least loaded worker wins; when every worker is
  // full the least loaded one still takes the stream rather than refusing it.
  frame_worker_t* best = nullptr;
  for (auto& w : m_workers)
    if (!best || w->count < best->count) best = w.get();
  if (best) ++best->count;
  return best;
}

void worker_pool_t::GiveBack(frame_worker_t* w) {
  if (!w) return;
  std::lock_guard<std::mutex> g(m_lock);
  --w->count;
}

}  // namespace vkms
