// The JSON texts the callback carries: compact, members in a fixed order,
// every text with "method", "result" and "error".
#pragma once

#include <cstdint>
#include <string>

#include "player.h"

namespace mvp {

// The record-list entry handed to the callback's writer (164 bytes).
struct RecordFileInfo {
  char begin_time[32];
  char end_time[32];
  char file_name[64];
  uint32_t file_size;
  char type[32];
};
static_assert(sizeof(RecordFileInfo) == 164, "record entry is 164 bytes");

std::string JsonRecordDates(const char (*dates)[16], int count);
std::string JsonRecords(const RecordFileInfo* records, int count);
std::string JsonTimePos(const char* time_text);
std::string JsonFilePos(uint64_t duration, uint64_t past);
std::string JsonRecord(const PlayerRecordEvent& e);
// Callback code of a recording event; 0 for a kind outside 0..5.
int RecordEventCode(int kind, int result);

}  // namespace mvp
