// The facade's own daily log, its folder, and small date/time and text helpers.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace mvp {

// 1 while the facade log is on; callers test it before formatting.
extern std::atomic<int> g_logEnable;

void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sets the configured log folder ("" or null leaves it as it is).
void SetLogFolder(const char* dir);
// The folder lines currently go to.
std::string CurrentLogFolder();
// The folder set by miravant_player_log_config ("" when none): the cloud and
// RTMP libraries get it as their log folder when they are set up.
std::string ConfiguredLogFolder();
// Test hook: forget the current folder so the next line recomputes it.
void ResetLogFolderForTest();

int GetModulePath(char folder[260], char name[260]);
std::string ModuleFolder();
int CreateDirs(const char* path);
int CreateDirsMb(const char* path);
int GetMountPointSpace(const char* folder, uint64_t* free_bytes, uint64_t* total_bytes);

void DateTimeString2Int(const char* text, int* year, int* month, int* day, int* hour, int* minute,
                        int* second);
void DateTimeString2Int_RFC3339(const char* text, int* year, int* month, int* day, int* hour,
                                int* minute, int* second, int* msec, int* zone);
int64_t DateTimeString2Time(const char* text);
void Time2DateTimeString(int64_t seconds, char out[20]);
void Time2DateTimeString_RFC3339(int64_t seconds, char out[32]);
void Time2CompactString(int64_t seconds, char out[15]);
void Time2CompactStringUtc(int64_t seconds, char out[15]);
int GetTimeZoneHours();
void GetLocalTimeUs(int64_t* seconds, int64_t* micro);
std::vector<std::string> SplitString(const std::string& text, const std::string& sep);

// Masks credentials in a stream address before it is logged: the
// "user:pass@" of "scheme://user:pass@host" and the value of every query
// item whose name says it is secret (the stream libraries' one rule).
std::string RedactAddress(const char* address);
// True when the text begins with "scheme://": a stream address rather than a
// cloud description, which is never logged (only its size).
bool LooksLikeAddress(const char* text);

}  // namespace mvp

// Every facade line begins with the function and line and ends with "\n".
#define MVP_LOG(fmt, ...)                                                        \
  do {                                                                           \
    if (::mvp::g_logEnable.load(std::memory_order_relaxed) > 0)                  \
      ::mvp::WriteLog("[%s:%d], " fmt, __FUNCTION__, __LINE__, ##__VA_ARGS__);   \
  } while (0)
