// Stand-in for the cloud connection library: this machine has no cloud, so
// the library sets up, hands out connection ids and, once a connection has
// its relay list, reports from a thread of its own that the cloud cannot be
// reached (connection event 1, code -9). Everything that needs a live
// connection fails with the same code. It never pretends a cloud.
#include <pxnclient/pxn_client.h>
#include <vkos/vkos.h>
#include <vkos/vkos_console.h>
#include <stdarg.h>
#include <stdio.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

// One instance of this state serves the whole process. The lock guards every field except
// connectProc, which is atomic so that the worker can read it without taking the lock.
struct Standin {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool workerStarted = false;
  // Ids handed out and not yet closed. pxnc_reset_sdk empties the set but leaves nextConn alone,
  // so the next connection does not get the id of one just dropped.
  std::set<int> conns;
  int nextConn = 1;
  bool saidUnreachable = false;
  std::string logDir;
  std::atomic<pxnc_connect_event_proc> connectProc{nullptr};
};

Standin& S() {
  // Never destroyed: the worker may still run while the process ends.
  static Standin* s = new Standin();
  return *s;
}

// Declared apart from its definition so it can carry the format attribute, which lets the compiler
// check the arguments against fmt as it does for printf.
void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* fmt, ...) {
  std::string dir;
  {
    // The folder name is copied and the lock released before any file work. A caller must not hold
    // the lock here: std::mutex is not recursive, so Log would block on itself.
    std::lock_guard<std::mutex> g(S().lock);
    dir = S().logDir;
  }
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  // A longer message is cut to 511 characters plus the terminator.
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  FILE* f = dir.empty() ? nullptr : vkos::openLogFile(dir + "/pxnc.log");
  if (f) {
    fprintf(f, "pxn_client: %s\n", line);
    fclose(f);
  } else {
    vkos_console_printf(2, "pxn_client: %s\n", line);
  }
}

void Worker() {
  Standin& s = S();
  for (;;) {
    std::function<void()> job;
    {
      // The job is moved out under the lock but run after this block ends. The jobs posted here
      // call Known, which takes the same lock, so running them inside the block would deadlock.
      std::unique_lock<std::mutex> g(s.lock);
      s.wake.wait(g, [&] { return !s.jobs.empty(); });
      job = std::move(s.jobs.front());
      s.jobs.pop_front();
    }
    job();
  }
}

void Post(std::function<void()> job) {
  Standin& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  // The worker starts with the first job. Testing and setting the flag under the lock keeps two
  // posters from starting two threads. The new thread cannot look at the queue until this function
  // releases the lock, and by then the job is in it.
  if (!s.workerStarted) {
    std::thread(Worker).detach();
    s.workerStarted = true;
  }
  s.jobs.push_back(std::move(job));
  s.wake.notify_one();
}

bool Known(int conn) {
  std::lock_guard<std::mutex> g(S().lock);
  return S().conns.count(conn) != 0;
}

}  // namespace

extern "C" {

int pxnc_init_sdk(const char*, int, const char*, int, int) { return PXN_ERRORCODE_OK; }

int pxnc_reset_sdk(void) {
  std::lock_guard<std::mutex> g(S().lock);
  S().conns.clear();
  return PXN_ERRORCODE_OK;
}

int pxnc_enable_log(int, const char* dir, int) {
  std::lock_guard<std::mutex> g(S().lock);
  // A null folder becomes an empty one, which sends later messages to the console instead of a
  // file.
  S().logDir = dir ? dir : "";
  if (!S().logDir.empty()) vkos::makeLogFolder(S().logDir);
  return PXN_ERRORCODE_OK;
}

int pxnc_register_callbacks(pxnc_connect_event_proc proc) {
  S().connectProc = proc;
  return PXN_ERRORCODE_OK;
}

int pxnc_connect_by_skyvault(const char*, const char*, const char*, int, int) {
  bool say = false;
  int conn;
  {
    std::lock_guard<std::mutex> g(S().lock);
    conn = S().nextConn++;
    if (S().nextConn < 0) S().nextConn = 1;
    S().conns.insert(conn);
    // Decided under the lock, so of several threads connecting at once only one logs. The message
    // itself waits until the block has ended, because Log takes the lock too. pxnc_reset_sdk does
    // not clear the flag.
    say = !S().saidUnreachable;
    S().saidUnreachable = true;
  }
  if (say) Log("the cloud is not reachable from this machine; cloud cameras cannot connect");
  return conn;
}

int pxnc_set_conn_mts_list(int conn, int, const pxnc_mts_node_t*, int, const char*, int) {
  // An id that was never given out, or is already closed, is refused here and no event follows.
  if (!Known(conn)) return PXN_ERRORCODE_FAILED;
  // The id is checked again when the job runs, since the connection may be closed between the post
  // and the worker reaching it; then no event is sent. The callback is called with the lock
  // released, so it can itself call pxnc_close_conn. With no callback registered the event is
  // dropped.
  Post([conn] {
    if (!Known(conn)) return;
    if (pxnc_connect_event_proc p = S().connectProc.load())
      p(conn, PXNC_EVENT_CONNECT, 0, PXN_ERRORCODE_CONNECT_FAILED, "cloud not reachable");
  });
  return PXN_ERRORCODE_OK;
}

int pxnc_close_conn(int conn, int) {
  std::lock_guard<std::mutex> g(S().lock);
  // erase returns how many ids it removed, so the first close of an id gives OK and a second one
  // gives FAILED.
  return S().conns.erase(conn) ? PXN_ERRORCODE_OK : PXN_ERRORCODE_FAILED;
}

int pxnc_stream_init_module(pxnc_stream_event_proc, pxnc_stream_frame_proc) { return 0; }
int pxnc_stream_release_module(void) { return 0; }
int pxnc_stream_open(int, int, int, int, int, int) { return PXN_ERRORCODE_CONNECT_FAILED; }
int pxnc_stream_close(int, int) { return PXN_ERRORCODE_FAILED; }
int pxnc_stream_insert_keyframe(int, int) { return PXN_ERRORCODE_CONNECT_FAILED; }
int pxnc_stream_set_mode(int, int, int) { return PXN_ERRORCODE_CONNECT_FAILED; }

int pxnc_vod2_init_module(pxnc_vod_event_proc, pxnc_frame_proc) { return 0; }
int pxnc_vod2_open(int, int, int, const pxnc_datetime_t*) { return PXN_ERRORCODE_CONNECT_FAILED; }
int pxnc_vod2_close(int, int) { return PXN_ERRORCODE_FAILED; }
int pxnc_vod2_set_speed(int, int, int) { return PXN_ERRORCODE_CONNECT_FAILED; }
int pxnc_vod2_skip_to(int, int, const pxnc_datetime_t*) { return PXN_ERRORCODE_CONNECT_FAILED; }

int pxnc_chat_init_module(pxnc_chat_event_proc, pxnc_chat_data_proc) { return 0; }
int pxnc_chat_release_module(void) { return 0; }
int pxnc_chat_open(int, int) { return PXN_ERRORCODE_CONNECT_FAILED; }
int pxnc_chat_close(int, int) { return PXN_ERRORCODE_FAILED; }
int pxnc_chat_write(int, int, const uint8_t*, int, uint32_t, uint32_t) {
  return PXN_ERRORCODE_CONNECT_FAILED;
}

int pxnc_cmd_init_module(pxnc_cmd_notify_proc) { return 0; }
int pxnc_cmd_release_module(void) { return 0; }
int pxnc_cmd_send_notify(int, int, const void*, int, int, int) {
  return PXN_ERRORCODE_CONNECT_FAILED;
}
int pxnc_cmd_get_rec_file_list(int, int, const pxnc_rec_query_t*, pxnc_rec_file_list_t* result) {
  // The count is cleared even though the call fails, so a caller that walks the list anyway finds
  // no entries.
  if (result) result->count = 0;
  return PXN_ERRORCODE_CONNECT_FAILED;
}
int pxnc_cmd_get_rec_file_date_list(int, const pxnc_rec_query_t*, pxnc_rec_date_list_t* result) {
  if (result) result->count = 0;
  return PXN_ERRORCODE_CONNECT_FAILED;
}

}  // extern "C"
