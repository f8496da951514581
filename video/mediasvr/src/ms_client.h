// The media-server client object: the handle table the exported functions
// use, and the one network thread that serves every socket with poll.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <vector>

#include "ms_protocol.h"
#include "ms_stream.h"
#include "vkos/vkos.h"

namespace vkms {

struct event_t {
  explicit event_t(int t, media_stream_t* s) : type(t), stream(s) {}
  virtual ~event_t() = default;
  const int type;  // 0 connect, 1 disconnect
  media_stream_t* stream;
};
struct connect_event_t : event_t {
  explicit connect_event_t(media_stream_t* s) : event_t(0, s) {}
};
struct disconnect_event_t : event_t {
  explicit disconnect_event_t(media_stream_t* s) : event_t(1, s) {}
};

class media_client_t;

struct candidate_conn_t {
  enum { kNew = 0, kConnecting = 1, kConnected = 2, kClosed = 3 };
  int id = 0;
  std::string address;
  uint8_t flags = 0;
  uint16_t port = 0;
  int handle = 0;
  int mode = 1;
  std::string stream_id;
  bool report_on_close = true;
  int state = kNew;
  int fd = -1;
  bool want_write = false;
  int64_t connect_start = 0;
  int64_t retry_deadline = 0;
  // Closes a candidate that never answers its open request, or that stays
  // open after refusing.
  int64_t reply_deadline = 0;
  std::unique_ptr<uint8_t[]> buf{new uint8_t[kCandidateBufferSize]};
  size_t fill = 0;
};

struct data_conn_t {
  int fd = -1;
  media_stream_t* stream = nullptr;
  std::unique_ptr<uint8_t[]> rbuf{new uint8_t[kDataBufferSize]};
  size_t start = 0;  // unread bytes are rbuf[start, fill)
  size_t fill = 0;
  // A large frame is received straight into its record once its fixed
  // fields are in: the record, and how many payload bytes it still lacks.
  std::unique_ptr<CMediaDataFrame> partial;
  size_t partial_missing = 0;
  bool after_large = false;  // the last frame was large: read short next
  uint8_t sbuf[kSendBufferSize];
  size_t pending = 0;
  size_t sent = 0;
  bool blocked = false;
  bool armed = true;
  int64_t ref = 0;
  int64_t last_send = 0;
  int64_t last_recv = 0;
};

class media_client_t {
 public:
  media_client_t(const std::string& user_id, const std::string& version);
  // Worker pool and network thread; false when the worker cannot start.
  bool Start();

  int Connect(const char* descriptor);
  void Disconnect(int handle);
  int GetConnectResult(int handle);
  bool GetMediaData(int handle, uint8_t* buf, MediaPoll* out);
  void GetRecvRate(int handle, double* values, int* count);

  // Sockets the network thread holds open (tests check nothing is left).
  int OpenSockets() const { return m_openSockets.load(); }
  // Records waiting in a stream's incoming list (benchmarks watch growth);
  // 0 for an unknown handle.
  size_t IncomingCount(int handle);
  // Finished frames of a stream waiting for the caller.
  int FilledSlots(int handle);
  // Frames of a stream dropped for want of room; 0 for an unknown handle.
  size_t DroppedCount(int handle);

 private:
  // Tests and fuzz targets drive single connections over socket pairs
  // through it, without the network thread.
  friend struct ClientProbe;

  void Loop();
  void Pass();
  void StartStream(media_stream_t* s);
  void CloseStream(media_stream_t* s);

  void CandPrepare(candidate_conn_t& c);
  void CandReady(candidate_conn_t& c, bool readable, bool writable);
  void CandReceive(candidate_conn_t& c);
  bool CandHandle(candidate_conn_t& c, const uint8_t* msg, size_t len);
  void CandSendOpen(candidate_conn_t& c, int mode);
  void CandClose(candidate_conn_t& c);
  void ReportFailed(candidate_conn_t& c);
  bool ReportChosen(candidate_conn_t& c);
  bool ReportAccepted(candidate_conn_t& c);
  media_stream_t* Pending(candidate_conn_t& c);

  void DataReady(data_conn_t& d, bool readable, bool writable);
  void DataReceive(data_conn_t& d);
  void DataProcess(data_conn_t& d);
  bool DataHandle(data_conn_t& d, const uint8_t* msg, size_t len);
  void DataSend(data_conn_t& d);
  void DataClose(data_conn_t& d);

  int OpenSocket();
  void CloseSocket(int& fd);

  const std::string m_userId;
  const std::string m_version;
  std::mutex m_lock;  // client lock
  int m_counter = 1048576;
  std::map<int, media_stream_t*> m_handles;
  std::vector<event_t*> m_events;
  vkos::Waker m_waker;

  // Network thread only.
  std::map<int, std::unique_ptr<media_stream_t>> m_own;
  std::vector<std::unique_ptr<candidate_conn_t>> m_cands;
  std::vector<std::unique_ptr<data_conn_t>> m_datas;
  std::vector<std::unique_ptr<media_stream_t>> m_closing;
  int64_t m_loop = 0;
  std::vector<pollfd> m_fds;
  std::atomic<int> m_openSockets{0};

  worker_pool_t m_pool{1};
};

// The library's client once init succeeded, else null.
media_client_t* Client();

}  // namespace vkms
