// Scriptable double of the cloud connection library, for tests only. It
// implements pxn_client.h, records every call with its arguments and
// payloads, answers with results the test sets, and injects connection,
// stream, vod and chat events, stream information, frames, command notices
// and query lists on a thread of its own (as the real library calls back on
// its threads). Each injection returns once the procedure has returned.
#pragma once

#include <pxnclient/pxn_client.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pxnc_double {

struct Call {
  std::string fn;
  std::vector<int64_t> args;        // integer arguments in order
  std::vector<std::string> texts;   // text arguments in order ("" for null)
  std::vector<uint8_t> payload;     // data of notify and chat writes
  std::vector<pxnc_mts_node_t> nodes;               // pointers cleared
  std::vector<std::vector<std::string>> nodeAddrs;  // each node's addresses
  pxnc_datetime_t when{};           // vod open and skip
  pxnc_rec_query_t query{};         // record queries
  int result = 0;                   // what the call answered
};

// Forgets calls, scripted results and lists. Ids keep rising across resets
// (connections from 1, cloud streams from 0, vods and chats from 50), so a
// connection of an earlier test never meets a new one; every other call
// answers 0 by default.
void Reset();

std::vector<Call> Calls();
std::vector<Call> CallsOf(const std::string& fn);
int CountOf(const std::string& fn);
// Waits (bounded) until fn was called at least n times.
bool WaitForCall(const std::string& fn, int n = 1, int timeout_ms = 5000);

// The next result of fn (once per call, in order); when none is queued a
// call of fn gets its default.
void QueueResult(const std::string& fn, int result);
void SetRecFiles(const std::vector<pxnc_rec_file_t>& files, int reported_count = -1);
void SetRecDates(const std::vector<pxnc_rec_date_t>& dates, int reported_count = -1);

// The user key pxnc_stream_open was given for a cloud stream id (-1 none).
int UserKeyOf(int cloud_stream);

// Injections: run on the double's thread and wait for the procedure.
void ConnectEvent(int conn, int type, int code, const char* text = "");
void StreamEvent(int conn, int cloud_stream, int type, int code, const char* text = "");
void StreamFrame(int conn, int cloud_stream, int frame_type, void* record);
void VodEvent(int conn, int vod, int type, int code);
void VodFrame(int conn, int frame_type, void* record);
void ChatEvent(int conn, int chat, int type, int code, const pxnc_audio_param_t* audio);
void ChatData(int conn, const uint8_t* data, int length, uint64_t timestamp);
void CmdNotify(int conn, int command, const uint8_t* data, int length);
// Runs any job on the double's thread and waits for it.
void RunOnLibraryThread(const std::function<void()>& job);

}  // namespace pxnc_double
