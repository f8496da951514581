// One stream of the media-server client: what the network thread keeps about
// its connection, and the frame side (records in, assembly by a worker, two
// finished slots, paced release to the caller).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ms_descriptor.h"

namespace vkms {

// The header store and each half of the output area (where a frame is put
// together) are sized so the largest header (2045 parameter-set bytes) and
// the largest key frame (header, start code and a 511983-byte payload) fit;
// the output area still holds two such frames.
constexpr size_t kHeaderStoreSize = 2048;
constexpr size_t kStagingSize = 514048;
constexpr size_t kOutputSize = 1048576;
static_assert(2 * kStagingSize <= kOutputSize, "the output area holds two frames");

// Reception statistics nobody takes keep only the newest values: enough
// windows for a caller that reads now and then, never more whatever the
// sequence numbers on the wire.
constexpr size_t kRecvRateValues = 128;

// Records waiting for the worker (incoming and worker lists together) when
// the caller stops polling: past either bound frames are dropped up to the
// next key frame that fits, so the decoder never gets a picture whose
// references are gone.
constexpr size_t kQueuedRecordsLimit = 500;
constexpr size_t kQueuedBytesLimit = size_t(8) << 20;

// Payload buffers are recycled: large frames freed on the worker and
// allocated again on the network thread would otherwise cost fresh, zeroed
// pages every time.
uint8_t* AllocPayload(size_t length, size_t* capacity);
// A buffer of capacity 0 came from plain new[] and is deleted.
void FreePayload(uint8_t* p, size_t capacity);

struct CMediaDataFrame {
  uint32_t seq = 0;
  uint64_t timestamp = 0;
  int32_t length = 0;
  uint8_t header = 0;
  uint8_t key = 0;
  uint8_t* payload = nullptr;
  size_t capacity = 0;  // of a recycled payload buffer, 0 for new[]

  CMediaDataFrame() = default;
  CMediaDataFrame(const CMediaDataFrame&) = delete;
  CMediaDataFrame& operator=(const CMediaDataFrame&) = delete;
  ~CMediaDataFrame() { FreePayload(payload, capacity); }
};

// Scoped owner of one record.
template <typename T>
class __AutoFree {
 public:
  explicit __AutoFree(T* p) : m_p(p) {}
  virtual ~__AutoFree() { delete m_p; }
  __AutoFree(const __AutoFree&) = delete;
  __AutoFree& operator=(const __AutoFree&) = delete;
  T* get() const { return m_p; }

 private:
  T* m_p;
};

class frame_worker_t;
struct data_conn_t;

enum StreamState { kStateConnected = 0, kStateFailed = 1, kStateBroken = 2, kStateConnecting = 3 };

struct Slot {
  uint8_t* data = nullptr;  // none = empty
  int32_t length = 0;
  int type = 0;             // 1 key frame, 2 other frame
  int codec = 0;            // of the header the frame was assembled with
  uint64_t timestamp = 0;   // milliseconds (56 bits)
};

struct MediaPoll {
  int length = 0;  // in: capacity; out: frame length or the length needed
  int codec = 0;
  int frame_type = 0;
  int timestamp = 0;
  int event = 0;
};

class media_stream_t {
 public:
  media_stream_t(int handle, const Descriptor& d);
  ~media_stream_t();
  media_stream_t(const media_stream_t&) = delete;
  media_stream_t& operator=(const media_stream_t&) = delete;

  // ---- connection side (network thread; state also read by callers) ----
  const int handle;
  const std::string stream_id;
  const std::vector<Candidate> candidates;
  const uint16_t port;
  int next_candidate = 1;
  std::set<int> pending;
  std::atomic<int> state{kStateConnecting};
  data_conn_t* data = nullptr;
  std::atomic<bool> released{false};

  // ---- frame side ----
  // Network thread: one record per stream header, key frame or frame.
  void HandOver(CMediaDataFrame* record);
  // Network thread: the reception text since the last call, emptied.
  std::string TakeReceptionText();
  // Caller thread: at most one paced frame into buf.
  bool GetMediaData(uint8_t* buf, MediaPoll* out);
  // Caller thread: moves the oldest statistics values out.
  void GetRecvRate(double* values, int* count);
  // Worker: 1 when the stream leaves the worker's set, 0 or -1 when it stays.
  int AssembleOne();
  // Schedules at the worker when a record waits and a slot is free.
  void Schedule();
  bool Scheduled();
  void SetWorker(frame_worker_t* w) {
    std::lock_guard<std::mutex> g(m_lock);
    m_worker = w;
  }
  frame_worker_t* Worker() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_worker;
  }
  // Records waiting for the worker, in the incoming and worker lists
  // (benchmarks and tests watch their growth).
  size_t IncomingCount();
  // Finished frames waiting for the caller (0 to 2; tests wait on it).
  int FilledSlots();
  // Frames dropped so far for want of room in the lists (benchmarks
  // account for every frame sent).
  size_t DroppedCount();

 private:
  void ScheduleLocked();
  void UpdateStatistics(uint32_t seq, uint64_t timestamp);
  void PushStatistic(double value);
  static int WindowOf(uint64_t timestamp);
  // Under the stream lock: whether a record fits the bounds of the lists,
  // and the bookkeeping of one taken in or handed to the worker.
  bool Admit(CMediaDataFrame* record);
  void Enqueue(CMediaDataFrame* record);
  static size_t CostOf(const CMediaDataFrame* record);
  void PrintRateLine(double s, int64_t gap, int64_t cur, int64_t prev, int64_t now);

  std::mutex m_lock;
  std::deque<CMediaDataFrame*> m_incoming;
  std::deque<CMediaDataFrame*> m_workerList;  // worker only
  // Records and bytes in both lists; the worker takes a record out of its
  // list under the stream lock so the poll path can read these.
  size_t m_queued = 0;
  size_t m_queuedBytes = 0;
  // Set once a frame was dropped for want of room: later frames are dropped
  // up to a key frame that fits. A stream header that found no room waits
  // here (the newest one) and goes in front of that key frame.
  bool m_dropUntilKey = false;
  size_t m_dropped = 0;
  std::unique_ptr<CMediaDataFrame> m_heldHeader;
  bool m_scheduled = false;
  frame_worker_t* m_worker = nullptr;
  int m_codec = -1;
  uint8_t m_headerStore[kHeaderStoreSize];
  int m_headerLength = 0;
  bool m_firstKey = true;
  std::unique_ptr<uint8_t[]> m_output;
  Slot m_a, m_b;
  int64_t m_lastRelease = 0;
  int64_t m_prevTimestamp = 0;
  int m_window = 50;
  uint32_t m_lastSeq = 0;
  uint32_t m_windowStart = 0;
  std::deque<double> m_stats;
  std::string m_reception = "init";
  uint32_t m_sinceKey = 0;
  uint32_t m_lastRecordSeq = 0;
  // The last "framerate:" line printed: its figures and when.
  bool m_ratePrinted = false;
  int64_t m_rateLineAt = 0;
  double m_rateFigures[4] = {0, 0, 0, 0};
};

// A thread that assembles the streams queued at it, one record per stream
// per pass.
class frame_worker_t {
 public:
  frame_worker_t() = default;
  // Starts the thread (detached: it runs as long as the process).
  bool Start();
  void Queue(media_stream_t* s);
  // One pass over the queued streams; false when there was nothing to do.
  bool Pass();
  int count = 0;  // streams assigned (guarded by the pool)

 private:
  void Loop();
  std::mutex m_queueLock;
  std::condition_variable m_wake;
  std::vector<media_stream_t*> m_queue;
  std::vector<media_stream_t*> m_own;
};

class worker_pool_t {
 public:
  explicit worker_pool_t(int size);
  bool Start();
  frame_worker_t* Assign();
  void GiveBack(frame_worker_t* w);

 private:
  std::mutex m_lock;
  std::vector<std::unique_ptr<frame_worker_t>> m_workers;
};

}  // namespace vkms
