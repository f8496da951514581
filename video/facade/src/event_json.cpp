/*
 * Builds the JSON texts for the event callback with a rapidjson writer. Each Json function passes
 * a lambda to Build, which writes the common envelope and calls the lambda to fill the result
 * object. RecordEventCode stands apart and maps a recording event to its callback code.
 */
#include "event_json.h"

#include <string.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace mvp {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Texts from fixed fields stop at their terminator or the field's end.
void Str(Writer& w, const char* s, size_t field) {
  // A 16-byte field filled to the end without a terminator yields 16 characters; null is written
  // as an empty string.
  size_t n = s ? strnlen(s, field) : 0;
  w.String(s ? s : "", static_cast<rapidjson::SizeType>(n));
}

// The lambda runs inside an open object, so it must write whole key and value pairs and close each
// array or object it opens.
template <typename F>
std::string Build(const char* method, F&& result) {
  rapidjson::StringBuffer buf;
  Writer w(buf);
  w.StartObject();
  w.Key("method");
  w.String(method);
  w.Key("result");
  w.StartObject();
  result(w);
  w.EndObject();
  w.Key("error");
  w.StartObject();
  w.Key("errorcode");
  // Constant, because the result procs in facade_api.cpp report a failure through the callback
  // code with an empty text instead.
  w.Int(0);
  w.EndObject();
  w.EndObject();
  return std::string(buf.GetString(), buf.GetSize());
}

}  // namespace

std::string JsonRecordDates(const char (*dates)[16], int count) {
  return Build("player_record_dates_query", [&](Writer& w) {
    w.Key("dates");
    w.StartArray();
    for (int i = 0; dates && i < count; ++i) Str(w, dates[i], 16);
    w.EndArray();
  });
}

std::string JsonRecords(const RecordFileInfo* records, int count) {
  return Build("player_records_query", [&](Writer& w) {
    w.Key("records");
    w.StartArray();
    // A null list or a count of zero or less gives an empty array.
    for (int i = 0; records && i < count; ++i) {
      const RecordFileInfo& r = records[i];
      w.StartObject();
      w.Key("begin_time");
      Str(w, r.begin_time, sizeof r.begin_time);
      w.Key("end_time");
      Str(w, r.end_time, sizeof r.end_time);
      w.Key("file_size");
      w.Uint(r.file_size);
      w.Key("file_name");
      Str(w, r.file_name, sizeof r.file_name);
      w.Key("type");
      Str(w, r.type, sizeof r.type);
      w.EndObject();
    }
    w.EndArray();
  });
}

std::string JsonTimePos(const char* time_text) {
  return Build("player_play_time_pos", [&](Writer& w) {
    w.Key("time_pos");
    // A bare pointer has no size to take, so the bound is written out: at most 32 bytes are read.
    Str(w, time_text, 32);
  });
}

std::string JsonFilePos(uint64_t duration, uint64_t past) {
  return Build("player_play_file_pos", [&](Writer& w) {
    w.Key("duration_time");
    w.Uint64(duration);
    w.Key("past_time");
    w.Uint64(past);
  });
}

std::string JsonRecord(const PlayerRecordEvent& e) {
  return Build("player_record", [&](Writer& w) {
    w.Key("time");
    Str(w, e.time, sizeof e.time);
    w.Key("file_name");
    Str(w, e.file_name, sizeof e.file_name);
  });
}

// Only kinds 1 and 2 look at result: kind 1 with result 0 gives 2, with any other result 3. A
// returned 0 makes inner_record_proc drop the event.
int RecordEventCode(int kind, int result) {
  switch (kind) {
    case 0: return 1;
    case 1: return result == 0 ? 2 : 3;
    case 2: return result == 0 ? 4 : 5;
    case 3: return 8;
    case 4: return 6;
    case 5: return 7;
    default: return 0;
  }
}

}  // namespace mvp
