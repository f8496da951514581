/*
 * Stands in for the cloud library inside one process: the pxnc_ functions at the end log each call
 * into a shared State and answer with a scripted result or a default. Tests work from the other
 * side, queueing results and lists beforehand and reading or awaiting the log afterwards. Injected
 * events and frames go through RunOnLibraryThread to a single worker thread, which calls the
 * procedure last registered, while the injecting thread blocks until it returns. A procedure
 * therefore has to be registered through its init or register function before an injection can
 * reach it; with none registered the injection does nothing.
 */
#include "pxn_client_double.h"

#include <string.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pxnc_double {

namespace {

// Two locks split this state: lock guards the log, the scripted answers, the ids and the
// procedures, while jobLock guards only the job queue and started. Neither is recursive, so code
// holding lock must not call Record, Result, Proc or UserKeyOf.
struct State {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Call> calls;
  // Scripted answers by function name, taken from the front; an absent or drained queue means the
  // default.
  std::map<std::string, std::deque<int>> results;
  // Ids the next open or connect call answers with when nothing is scripted.
  int nextConn = 1, nextStream = 0, nextVod = 50, nextChat = 50;
  std::map<int, int> userKeys;
  std::vector<pxnc_rec_file_t> files;
  // -1 reports the number of entries really copied; any other value, negative ones included, is
  // reported as it stands.
  int filesCount = -1;
  std::vector<pxnc_rec_date_t> dates;
  int datesCount = -1;

  // Procedures stay null until registered, and Reset leaves them in place.
  pxnc_connect_event_proc connect = nullptr;
  pxnc_stream_event_proc streamEvent = nullptr;
  pxnc_stream_frame_proc streamFrame = nullptr;
  pxnc_vod_event_proc vodEvent = nullptr;
  pxnc_frame_proc vodFrame = nullptr;
  pxnc_chat_event_proc chatEvent = nullptr;
  pxnc_chat_data_proc chatData = nullptr;
  pxnc_cmd_notify_proc cmd = nullptr;

  // The library thread.
  std::mutex jobLock;
  std::condition_variable jobWake;
  std::deque<std::function<void()>> jobs;
  // Set once the worker exists; it is started by the first injection and serves the rest of the
  // process.
  bool started = false;
};

// Allocated once and never deleted, because the detached worker may still be waiting on its mutex
// and condition while static objects are destroyed at exit.
State& S() {
  static State* s = new State();
  return *s;
}

// Appending and notifying under lock lets WaitForCall recount with the new entry already in the
// log.
void Record(Call c) {
  std::lock_guard<std::mutex> g(S().lock);
  S().calls.push_back(std::move(c));
  S().changed.notify_all();
}

Call Make(const char* fn, std::initializer_list<int64_t> args) {
  Call c;
  c.fn = fn;
  c.args = args;
  return c;
}

// The queued result of fn, or def.
int Result(const std::string& fn, int def) {
  std::lock_guard<std::mutex> g(S().lock);
  auto it = S().results.find(fn);
  if (it == S().results.end() || it->second.empty()) return def;
  int r = it->second.front();
  it->second.pop_front();
  return r;
}

// Runs jobs one at a time in queue order and never returns.
void Worker() {
  State& s = S();
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> g(s.jobLock);
      s.jobWake.wait(g, [&] { return !s.jobs.empty(); });
      job = std::move(s.jobs.front());
      s.jobs.pop_front();
    }
    // Runs with jobLock released, so other threads can queue further jobs while a procedure is
    // busy.
    job();
  }
}

// Copies the procedure pointer out under lock and releases it before the caller invokes it.
// Calling it with lock held would deadlock as soon as the procedure called a pxnc_ function, since
// those take the same lock.
template <typename F>
F Proc(F State::*member) {
  std::lock_guard<std::mutex> g(S().lock);
  return S().*member;
}

}  // namespace

// Must not be called from a job or procedure already on the worker: the new job would wait behind
// the current one, which in turn waits for it.
void RunOnLibraryThread(const std::function<void()>& job) {
  State& s = S();
  std::mutex doneLock;
  std::condition_variable doneWake;
  bool done = false;
  {
    std::lock_guard<std::mutex> g(s.jobLock);
    if (!s.started) {
      std::thread(Worker).detach();
      s.started = true;
    }
    // Capturing the caller's locals by reference works because this function does not return
    // before done is set.
    s.jobs.push_back([&] {
      job();
      // done is set and notified under doneLock, so the waiting caller cannot wake and destroy the
      // mutex and condition while they are still being notified.
      std::lock_guard<std::mutex> d(doneLock);
      done = true;
      doneWake.notify_all();
    });
    s.jobWake.notify_one();
  }
  std::unique_lock<std::mutex> d(doneLock);
  doneWake.wait(d, [&] { return done; });
}

// Registered procedures, the id counters and the worker thread survive, so a test that needs other
// procedures has to register them again.
void Reset() {
  std::lock_guard<std::mutex> g(S().lock);
  State& s = S();
  s.calls.clear();
  s.results.clear();
  s.userKeys.clear();
  s.files.clear();
  s.dates.clear();
  s.filesCount = s.datesCount = -1;
}

std::vector<Call> Calls() {
  std::lock_guard<std::mutex> g(S().lock);
  return S().calls;
}

// Filters a copy of the log, so lock is not held while comparing and the returned calls stay valid
// after a Reset.
std::vector<Call> CallsOf(const std::string& fn) {
  std::vector<Call> out;
  for (auto& c : Calls())
    if (c.fn == fn) out.push_back(c);
  return out;
}

int CountOf(const std::string& fn) { return static_cast<int>(CallsOf(fn).size()); }

// Counts from the last Reset, so calls made before the wait began count too: with two already
// logged, n = 2 returns at once. Returns false if the timeout passes first.
bool WaitForCall(const std::string& fn, int n, int timeout_ms) {
  std::unique_lock<std::mutex> g(S().lock);
  return S().changed.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] {
    int k = 0;
    for (auto& c : S().calls) k += c.fn == fn;
    return k >= n;
  });
}

void QueueResult(const std::string& fn, int result) {
  std::lock_guard<std::mutex> g(S().lock);
  S().results[fn].push_back(result);
}

void SetRecFiles(const std::vector<pxnc_rec_file_t>& files, int reported_count) {
  std::lock_guard<std::mutex> g(S().lock);
  S().files = files;
  S().filesCount = reported_count;
}

void SetRecDates(const std::vector<pxnc_rec_date_t>& dates, int reported_count) {
  std::lock_guard<std::mutex> g(S().lock);
  S().dates = dates;
  S().datesCount = reported_count;
}

// Entries outlive pxnc_stream_close and go only with Reset, so late events for a closed stream
// still carry its key.
int UserKeyOf(int cloud_stream) {
  std::lock_guard<std::mutex> g(S().lock);
  auto it = S().userKeys.find(cloud_stream);
  return it == S().userKeys.end() ? -1 : it->second;
}

void ConnectEvent(int conn, int type, int code, const char* text) {
  RunOnLibraryThread([=] {
    if (auto p = Proc(&State::connect)) p(conn, type, 0, code, text);
  });
}

void StreamEvent(int conn, int cloud_stream, int type, int code, const char* text) {
  // Looked up on the injecting thread before the job is queued; an unknown stream yields key -1
  // and the procedure is still called.
  int key = UserKeyOf(cloud_stream);
  RunOnLibraryThread([=] {
    if (auto p = Proc(&State::streamEvent)) p(conn, cloud_stream, type, code, text, key);
  });
}

// The procedure gets 0 in its reserved argument rather than the stream id, so the user key alone
// tells it which stream the frame belongs to.
void StreamFrame(int conn, int cloud_stream, int frame_type, void* record) {
  int key = UserKeyOf(cloud_stream);
  RunOnLibraryThread([=] {
    if (auto p = Proc(&State::streamFrame)) p(conn, 0, frame_type, record, key);
  });
}

void VodEvent(int conn, int vod, int type, int code) {
  RunOnLibraryThread([=] {
    if (auto p = Proc(&State::vodEvent)) p(conn, vod, type, code);
  });
}

void VodFrame(int conn, int frame_type, void* record) {
  RunOnLibraryThread([=] {
    if (auto p = Proc(&State::vodFrame)) p(conn, 0, frame_type, record);
  });
}

// audio is passed on as a bare pointer; it stays valid for the procedure because the caller is
// blocked here meanwhile.
void ChatEvent(int conn, int chat, int type, int code, const pxnc_audio_param_t* audio) {
  RunOnLibraryThread([=] {
    if (auto p = Proc(&State::chatEvent)) p(conn, chat, type, code, audio);
  });
}

// Splits the timestamp into low and high halves: 0x100000005 arrives as low 5 and high 1.
void ChatData(int conn, const uint8_t* data, int length, uint64_t ts) {
  RunOnLibraryThread([=] {
    if (auto p = Proc(&State::chatData))
      p(conn, 0, data, length, static_cast<uint32_t>(ts), static_cast<uint32_t>(ts >> 32));
  });
}

void CmdNotify(int conn, int command, const uint8_t* data, int length) {
  RunOnLibraryThread([=] {
    if (auto p = Proc(&State::cmd)) p(conn, command, data, length);
  });
}

}  // namespace pxnc_double

using namespace pxnc_double;

namespace {
// Null becomes an empty string, since building a std::string from a null pointer is undefined.
std::string Text(const char* s) { return s ? s : ""; }
}  // namespace

extern "C" {

int pxnc_init_sdk(const char* dir, int flags, const char* app, int r1, int r2) {
  Call c = Make("pxnc_init_sdk", {flags, r1, r2});
  c.texts = {Text(dir), Text(app)};
  Record(c);
  return Result("pxnc_init_sdk", 0);
}

int pxnc_reset_sdk(void) {
  Record(Make("pxnc_reset_sdk", {}));
  return Result("pxnc_reset_sdk", 0);
}

int pxnc_enable_log(int level, const char* dir, int output) {
  Call c = Make("pxnc_enable_log", {level, output});
  c.texts = {Text(dir)};
  Record(c);
  return Result("pxnc_enable_log", 0);
}

// The lock scope ends before Record, which takes the same lock. The answer is fixed at 0, so a
// result queued for this name is never used.
int pxnc_register_callbacks(pxnc_connect_event_proc proc) {
  {
    std::lock_guard<std::mutex> g(S().lock);
    S().connect = proc;
  }
  Record(Make("pxnc_register_callbacks", {}));
  return 0;
}

// Answers the next connection id unless a result is queued. With nextConn at 1, a queued -9 is
// returned and the counter stays, so the following unscripted call still gets 1 and the one after
// it 2.
int pxnc_connect_by_skyvault(const char* dev, const char* user, const char* pw, int mode,
                             int flags) {
  Call c = Make("pxnc_connect_by_skyvault", {mode, flags});
  c.texts = {Text(dev), Text(user), Text(pw)};
  int def;
  {
    std::lock_guard<std::mutex> g(S().lock);
    def = S().nextConn;
  }
  int r = Result("pxnc_connect_by_skyvault", def);
  // A queued result equal to the default also uses up the id, so it is not handed out twice.
  if (r == def) {
    std::lock_guard<std::mutex> g(S().lock);
    ++S().nextConn;
  }
  c.result = r;
  // Logged only now, unlike calls that record first, because the entry carries the result.
  Record(c);
  return r;
}

int pxnc_set_conn_mts_list(int conn, int kind, const pxnc_mts_node_t* nodes, int count,
                           const char* token, int token_length) {
  Call c = Make("pxnc_set_conn_mts_list", {conn, kind, count, token_length});
  // The token is taken by length, not up to a terminator; a zero or negative length gives an empty
  // text.
  c.texts = {token ? std::string(token, token_length > 0 ? token_length : 0) : ""};
  for (int i = 0; nodes && i < count; ++i) {
    pxnc_mts_node_t n = nodes[i];
    std::vector<std::string> addrs;
    for (int k = 0; n.addrs && k < n.addr_count; ++k) addrs.push_back(Text(n.addrs[k]));
    // The address array belongs to the caller and may be gone when a test reads the log, so the
    // texts are copied to nodeAddrs at the same index and the pointer is cleared.
    n.addrs = nullptr;
    c.nodes.push_back(n);
    c.nodeAddrs.push_back(addrs);
  }
  Record(c);
  return Result("pxnc_set_conn_mts_list", 0);
}

int pxnc_close_conn(int conn, int flags) {
  Record(Make("pxnc_close_conn", {conn, flags}));
  return Result("pxnc_close_conn", 0);
}

int pxnc_stream_init_module(pxnc_stream_event_proc e, pxnc_stream_frame_proc f) {
  {
    std::lock_guard<std::mutex> g(S().lock);
    S().streamEvent = e;
    S().streamFrame = f;
  }
  Record(Make("pxnc_stream_init_module", {}));
  return Result("pxnc_stream_init_module", 0);
}

// Only logged: the procedures stay registered, so injections after a release still reach them.
int pxnc_stream_release_module(void) {
  Record(Make("pxnc_stream_release_module", {}));
  return 0;
}

int pxnc_stream_open(int conn, int channel, int type, int flag, int audio, int key) {
  Call c = Make("pxnc_stream_open", {conn, channel, type, flag, audio, key});
  int def;
  {
    std::lock_guard<std::mutex> g(S().lock);
    def = S().nextStream;
  }
  int r = Result("pxnc_stream_open", def);
  {
    std::lock_guard<std::mutex> g(S().lock);
    if (r == def) ++S().nextStream;
    // Failed opens store no key. The key is stored before Record, so a test woken by WaitForCall
    // already finds it through UserKeyOf.
    if (r >= 0) S().userKeys[r] = key;
  }
  c.result = r;
  Record(c);
  return r;
}

int pxnc_stream_close(int conn, int stream) {
  Record(Make("pxnc_stream_close", {conn, stream}));
  return Result("pxnc_stream_close", 0);
}

int pxnc_stream_insert_keyframe(int conn, int stream) {
  Record(Make("pxnc_stream_insert_keyframe", {conn, stream}));
  return Result("pxnc_stream_insert_keyframe", 0);
}

int pxnc_stream_set_mode(int conn, int stream, int mode) {
  Record(Make("pxnc_stream_set_mode", {conn, stream, mode}));
  return Result("pxnc_stream_set_mode", 0);
}

int pxnc_vod2_init_module(pxnc_vod_event_proc e, pxnc_frame_proc f) {
  {
    std::lock_guard<std::mutex> g(S().lock);
    S().vodEvent = e;
    S().vodFrame = f;
  }
  Record(Make("pxnc_vod2_init_module", {}));
  return 0;
}

int pxnc_vod2_open(int conn, int channel, int kind, const pxnc_datetime_t* start) {
  Call c = Make("pxnc_vod2_open", {conn, channel, kind});
  // With a null start the logged time keeps its zero fields.
  if (start) c.when = *start;
  int def;
  {
    std::lock_guard<std::mutex> g(S().lock);
    def = S().nextVod;
  }
  int r = Result("pxnc_vod2_open", def);
  if (r == def) {
    std::lock_guard<std::mutex> g(S().lock);
    ++S().nextVod;
  }
  c.result = r;
  Record(c);
  return r;
}

int pxnc_vod2_close(int conn, int vod) {
  Record(Make("pxnc_vod2_close", {conn, vod}));
  return 0;
}

int pxnc_vod2_set_speed(int conn, int vod, int speed) {
  Record(Make("pxnc_vod2_set_speed", {conn, vod, speed}));
  return Result("pxnc_vod2_set_speed", 0);
}

int pxnc_vod2_skip_to(int conn, int vod, const pxnc_datetime_t* when) {
  Call c = Make("pxnc_vod2_skip_to", {conn, vod});
  if (when) c.when = *when;
  Record(c);
  return Result("pxnc_vod2_skip_to", 0);
}

int pxnc_chat_init_module(pxnc_chat_event_proc e, pxnc_chat_data_proc d) {
  {
    std::lock_guard<std::mutex> g(S().lock);
    S().chatEvent = e;
    S().chatData = d;
  }
  Record(Make("pxnc_chat_init_module", {}));
  return 0;
}

int pxnc_chat_release_module(void) {
  Record(Make("pxnc_chat_release_module", {}));
  return 0;
}

int pxnc_chat_open(int conn, int channel) {
  Call c = Make("pxnc_chat_open", {conn, channel});
  int def;
  {
    std::lock_guard<std::mutex> g(S().lock);
    def = S().nextChat;
  }
  int r = Result("pxnc_chat_open", def);
  if (r == def) {
    std::lock_guard<std::mutex> g(S().lock);
    ++S().nextChat;
  }
  c.result = r;
  Record(c);
  return r;
}

int pxnc_chat_close(int conn, int chat) {
  Record(Make("pxnc_chat_close", {conn, chat}));
  return 0;
}

int pxnc_chat_write(int conn, int chat, const uint8_t* data, int length, uint32_t lo,
                    uint32_t hi) {
  // The length is logged as given, even when null data or a length of zero or less leaves the
  // payload empty.
  Call c = Make("pxnc_chat_write", {conn, chat, length, lo, hi});
  if (data && length > 0) c.payload.assign(data, data + length);
  Record(c);
  return Result("pxnc_chat_write", 0);
}

int pxnc_cmd_init_module(pxnc_cmd_notify_proc p) {
  {
    std::lock_guard<std::mutex> g(S().lock);
    S().cmd = p;
  }
  Record(Make("pxnc_cmd_init_module", {}));
  return 0;
}

int pxnc_cmd_release_module(void) {
  Record(Make("pxnc_cmd_release_module", {}));
  return 0;
}

int pxnc_cmd_send_notify(int conn, int command, const void* data, int length, int r1, int r2) {
  Call c = Make("pxnc_cmd_send_notify", {conn, command, length, r1, r2});
  if (data && length > 0)
    c.payload.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  Record(c);
  return Result("pxnc_cmd_send_notify", 0);
}

// The list is filled even when the scripted result is an error, so a test can combine a failure
// with entries.
int pxnc_cmd_get_rec_file_list(int conn, int kind, const pxnc_rec_query_t* query,
                               pxnc_rec_file_list_t* result) {
  Call c = Make("pxnc_cmd_get_rec_file_list", {conn, kind});
  if (query) c.query = *query;
  Record(c);
  int r = Result("pxnc_cmd_get_rec_file_list", 0);
  if (result) {
    std::lock_guard<std::mutex> g(S().lock);
    // Copies no more than the caller's fixed array holds, whatever count is reported.
    size_t n = S().files.size() < PXNC_MAX_REC_FILES ? S().files.size() : PXNC_MAX_REC_FILES;
    for (size_t i = 0; i < n; ++i) result->files[i] = S().files[i];
    // With 3 files set, a reported count of -1 gives 3, 300 gives 300 and -5 gives -5; the last
    // two let a test present a count that disagrees with the entries.
    result->count = S().filesCount >= 0 || S().filesCount < -1 ? S().filesCount
                                                               : static_cast<int>(n);
  }
  return r;
}

// Works as the file list does, with its own script, entries and capacity.
int pxnc_cmd_get_rec_file_date_list(int conn, const pxnc_rec_query_t* query,
                                    pxnc_rec_date_list_t* result) {
  Call c = Make("pxnc_cmd_get_rec_file_date_list", {conn});
  if (query) c.query = *query;
  Record(c);
  int r = Result("pxnc_cmd_get_rec_file_date_list", 0);
  if (result) {
    std::lock_guard<std::mutex> g(S().lock);
    size_t n = S().dates.size() < PXNC_MAX_REC_DATES ? S().dates.size() : PXNC_MAX_REC_DATES;
    for (size_t i = 0; i < n; ++i) result->dates[i] = S().dates[i];
    result->count = S().datesCount >= 0 || S().datesCount < -1 ? S().datesCount
                                                               : static_cast<int>(n);
  }
  return r;
}

}  // extern "C"
