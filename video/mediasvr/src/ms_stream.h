// One stream of the media-server client: what the network thread keeps about
// its connection, and the frame side (records in, assembly by a worker, two
// finished slots, paced release to the caller).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <utility>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ms_descriptor.h"

namespace vkms {

// The header store is sized for the largest header (2045 parameter-set
// bytes); a frame put together (header, start code and a 511983-byte
// payload) is at most the staging size.
constexpr size_t kHeaderStoreSize = 2048;
constexpr size_t kStagingSize = 514048;

// Reception statistics nobody takes keep only the newest values: enough
// windows for a caller that reads now and then, never more whatever the
// sequence numbers on the wire.
constexpr size_t kRecvRateValues = 128;

// Records waiting for the worker (incoming and worker lists together) when
// the caller stops polling: past either bound frames are dropped up to the
// next key frame, so the decoder never gets a picture whose references are
// gone. That key frame is kept: the frames still waiting before it are
// given up to make room.
constexpr size_t kQueuedRecordsLimit = 500;
constexpr size_t kQueuedBytesLimit = size_t(8) << 20;

// Every record's buffer keeps this much room in front of its payload: a
// frame is put together in place (the start code, and the header in front
// of a key frame) and handed to the caller from there, without a copy.
constexpr size_t kRecordRoom = kHeaderStoreSize + 4;

// Records done with go back to their stream's free list with their buffers,
// so a stream in its steady state allocates nothing per frame. Kept up to
// these bounds; past them a record is freed.
constexpr size_t kFreeRecords = 16;
constexpr size_t kFreeRecordBytes = size_t(2) << 20;

struct CMediaDataFrame {
  uint32_t seq = 0;
  uint64_t timestamp = 0;
  int32_t length = 0;
  uint8_t header = 0;
  uint8_t key = 0;
  uint8_t* payload = nullptr;  // inside buffer, behind kRecordRoom bytes
  uint8_t* buffer = nullptr;
  size_t capacity = 0;  // payload bytes the buffer holds
  CMediaDataFrame* next = nullptr;  // in a list of records

  CMediaDataFrame() = default;
  CMediaDataFrame(const CMediaDataFrame&) = delete;
  CMediaDataFrame& operator=(const CMediaDataFrame&) = delete;
  ~CMediaDataFrame() { delete[] buffer; }
  // Room for a payload of length bytes (the buffer is kept when it is large
  // enough); payload points at it.
  void Reserve(size_t length);
};

// Records in order, linked through their own next pointers (so a list never
// allocates).
struct RecordList {
  CMediaDataFrame* head = nullptr;
  CMediaDataFrame* tail = nullptr;
  bool empty() const { return head == nullptr; }
  void push_back(CMediaDataFrame* r) {
    r->next = nullptr;
    if (tail)
      tail->next = r;
    else
      head = r;
    tail = r;
  }
  CMediaDataFrame* pop_front() {
    CMediaDataFrame* r = head;
    head = r->next;
    if (!head) tail = nullptr;
    r->next = nullptr;
    return r;
  }
  void swap(RecordList& o) {
    std::swap(head, o.head);
    std::swap(tail, o.tail);
  }
  void DeleteAll() {
    while (head) delete pop_front();
  }
};

class frame_worker_t;
struct data_conn_t;

enum StreamState { kStateConnected = 0, kStateFailed = 1, kStateBroken = 2, kStateConnecting = 3 };

struct Slot {
  uint8_t* data = nullptr;  // none = empty; inside record's buffer
  CMediaDataFrame* record = nullptr;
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
  // Network thread: a record with room for a payload of length bytes, from
  // the free list when one is kept there.
  CMediaDataFrame* TakeRecord(size_t length);
  // A record done with goes back to the free list (or is freed).
  void GiveBack(CMediaDataFrame* record);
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
  // Records kept for reuse, and their payload bytes (tests check the bound).
  size_t KeptRecords();
  size_t KeptRecordBytes();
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
  // Under the stream lock: every frame waiting in the lists goes back to the
  // free list, and every stream header but the newest; returns how many
  // frames.
  size_t GiveUpFramesLocked();
  // Under the stream lock: a record done with goes to the free list.
  void GiveBackLocked(CMediaDataFrame* record);
  static size_t CostOf(const CMediaDataFrame* record);
  void PrintRateLine(double s, int64_t gap, int64_t cur, int64_t prev, int64_t now);

  std::mutex m_lock;
  RecordList m_incoming;
  RecordList m_workerList;  // the worker's, under the stream lock
  CMediaDataFrame* m_free = nullptr;  // records kept for reuse
  size_t m_freeCount = 0;
  size_t m_freeBytes = 0;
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
