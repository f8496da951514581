/*
 * Writes log lines to one file per day and to the console, and holds the path, date and text
 * helpers the facade shares. WriteLog does its work under one lock in a process-wide LogState: it
 * formats the text, settles the folder, prepares it if it changed, then writes the line.
 * SetLogFolder only records the folder, which the next written line takes up. The date conversions
 * use local time, except Time2CompactStringUtc.
 */
#include "facade_log.h"

#include <ctype.h>
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "vkos/vkos.h"
#include "vkos/vkos_console.h"
#include "vkos/vkos_logtext.h"

namespace mvp {

std::atomic<int> g_logEnable{1};

namespace {

constexpr size_t kLogBufSize = 524288;
constexpr size_t kPathMax = 260;

struct LogState {
  // Recursive, so a thread that already holds it can take it again without a deadlock.
  std::recursive_mutex lock;
  std::unique_ptr<char[]> message;
  std::unique_ptr<char[]> line;
  // The folder asked for, while current is the one lines go to and stays empty until the first
  // line.
  char configured[kPathMax] = {0};
  char current[kPathMax] = {0};
  std::string prepared;  // the folder last made or narrowed
};

// Never destroyed: other libraries' callback threads may still log while the
// process unloads us.
LogState& State() {
  static LogState* s = new LogState();
  return *s;
}

bool Exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

void LocalTm(int64_t seconds, struct tm* out) {
  time_t t = static_cast<time_t>(seconds);
  localtime_r(&t, out);
}

}  // namespace

void SetLogFolder(const char* dir) {
  if (!dir) return;
  LogState& s = State();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // A folder that does not fit is refused; the previous one stays in force.
  if (strlen(dir) >= kPathMax) return;
  snprintf(s.configured, sizeof s.configured, "%s", dir);
}

std::string CurrentLogFolder() {
  LogState& s = State();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return s.current;
}

std::string ConfiguredLogFolder() {
  LogState& s = State();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return s.configured;
}

void ResetLogFolderForTest() {
  LogState& s = State();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.current[0] = 0;
  s.configured[0] = 0;
}

void WriteLog(const char* format, ...) {
  LogState& s = State();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // Made on the first line and then kept. If either allocation fails, both are given up and the
  // line is dropped, so the next call tries again from the start.
  if (!s.message) {
    s.message.reset(new (std::nothrow) char[kLogBufSize]);
    // The extra room is for the time prefix, which takes 14 characters: 12:34:56.789 with a comma
    // and a space.
    s.line.reset(new (std::nothrow) char[kLogBufSize + 32]);
    if (!s.message || !s.line) {
      s.message.reset();
      s.line.reset();
      return;
    }
  }
  va_list ap;
  va_start(ap, format);
  vsnprintf(s.message.get(), kLogBufSize, format, ap);
  va_end(ap);

  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm tmv;
  LocalTm(tv.tv_sec, &tmv);

  // Default until a folder is set: a library at /opt/app/libx.so logs to the folder
  // "/opt/app/libx.so Logs".
  if (s.current[0] == 0) {
    char folder[kPathMax] = {0}, name[kPathMax] = {0};
    GetModulePath(folder, name);
    snprintf(s.current, sizeof s.current, "%s/%s Logs", folder, name);
  }
  // Copied for each line, so a folder set while running takes effect with the next one. Both
  // arrays have the same size, and an empty setting keeps the previous folder.
  if (s.configured[0] != 0) memcpy(s.current, s.configured, sizeof s.current);

  char file[kPathMax + 32];
  snprintf(file, sizeof file, "%s/%.4d-%.2d-%.2d.log", s.current, tmv.tm_year + 1900,
           tmv.tm_mon + 1, tmv.tm_mday);
  // Made owner-only, or narrowed with its files when an earlier run left it
  // open, once for each folder the lines go to.
  if (s.prepared != s.current) {
    vkos::makeLogFolder(s.current);
    s.prepared = s.current;
  }

  snprintf(s.line.get(), kLogBufSize + 32, "%.2d:%.2d:%.2d.%.3d, %s", tmv.tm_hour, tmv.tm_min,
           tmv.tm_sec, static_cast<int>(tv.tv_usec / 1000), s.message.get());
  // Opened and closed per line, so no text waits in stdio's buffer between calls. If the file
  // cannot be opened, the line still goes to the console.
  if (FILE* f = vkos::openLogFile(file)) {
    fputs(s.line.get(), f);
    fclose(f);
  }
  // Queued for the console, never waited on: callers hold their own locks.
  vkos_console_write(1, s.line.get(), strlen(s.line.get()));
}

// Looks up its own address, so the result is the module that contains this code, which for a
// shared library is not the host program. If that fails it falls back to the running executable.
// Either output may be null.
int GetModulePath(char folder[260], char name[260]) {
  Dl_info info;
  char full[PATH_MAX] = {0};
  if (dladdr(reinterpret_cast<void*>(&GetModulePath), &info) && info.dli_fname) {
    if (!realpath(info.dli_fname, full)) snprintf(full, sizeof full, "%s", info.dli_fname);
  } else {
    ssize_t n = readlink("/proc/self/exe", full, sizeof full - 1);
    if (n < 0) n = 0;
    // readlink does not terminate its result; one byte was kept back for this.
    full[n] = 0;
  }
  const char* slash = strrchr(full, '/');
  size_t dirLen = slash ? static_cast<size_t>(slash - full) : 0;
  if (folder) {
    size_t n = dirLen < kPathMax - 1 ? dirLen : kPathMax - 1;
    memcpy(folder, full, n);
    folder[n] = 0;
  }
  if (name) snprintf(name, kPathMax, "%s", slash ? slash + 1 : full);
  return 0;
}

std::string ModuleFolder() {
  char folder[kPathMax] = {0};
  GetModulePath(folder, nullptr);
  return folder;
}

// Makes each missing parent on the way: for /a/b/c first /a, then /a/b, then the whole path. The
// last mkdir is not checked, so an existing folder also returns 0, which vouches for the parents
// only.
int CreateDirs(const char* path) {
  if (!path) return -1;
  size_t len = strlen(path);
  if (len > kPathMax - 1) return -1;
  char buf[kPathMax];
  for (size_t i = 0; i + 1 < len; ++i) {
    if (path[i] != '/' && path[i] != '\\') continue;
    if (i == 0) continue;
    memcpy(buf, path, i);
    buf[i] = 0;
    if (!Exists(buf) && mkdir(buf, 0755) != 0) return -1;
  }
  mkdir(path, 0755);
  return 0;
}

// Same walk as CreateDirs with a different result convention: 1 means the last folder was newly
// made, and 0 covers failure as well as a folder that already exists.
int CreateDirsMb(const char* path) {
  if (!path) return 0;
  size_t len = strlen(path);
  if (len > kPathMax - 1) return 0;
  // Paths are byte strings here; a separator byte never occurs inside a
  // UTF-8 multi-byte character, so a byte walk respects them.
  char buf[kPathMax];
  for (size_t i = 1; i + 1 < len; ++i) {
    if (path[i] != '/' && path[i] != '\\') continue;
    memcpy(buf, path, i);
    buf[i] = 0;
    if (!Exists(buf) && mkdir(buf, 0755) != 0) return 0;
  }
  return mkdir(path, 0755) == 0 ? 1 : 0;
}

int GetMountPointSpace(const char* folder, uint64_t* free_bytes, uint64_t* total_bytes) {
  struct statvfs st;
  if (!folder || statvfs(folder, &st) != 0) {
    MVP_LOG("errno=%d\n", errno);
    return -1;
  }
  // f_bavail counts the blocks open to unprivileged users. The cast comes first so that the
  // product is computed in 64 bits.
  if (free_bytes) *free_bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  if (total_bytes) *total_bytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
  return 0;
}

// The length alone picks the format: 14 for 20240131235959, 19 with dashes and colons, 25 with a T
// and an offset, which is not read. Null or another length leaves the outputs alone.
void DateTimeString2Int(const char* text, int* year, int* month, int* day, int* hour, int* minute,
                        int* second) {
  if (!text) return;
  const char* form = nullptr;
  switch (strlen(text)) {
    case 14: form = "%4d%2d%2d%2d%2d%2d"; break;
    case 19: form = "%4d-%2d-%2d %2d:%2d:%2d"; break;
    case 25: form = "%4d-%2d-%2dT%2d:%2d:%2d"; break;
    default: MVP_LOG("not support, %s\n", text); return;
  }
  // Starts from the caller's values, so fields that sscanf does not reach keep them.
  int v[6] = {*year, *month, *day, *hour, *minute, *second};
  sscanf(text, form, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  *year = v[0]; *month = v[1]; *day = v[2]; *hour = v[3]; *minute = v[4]; *second = v[5];
}

void DateTimeString2Int_RFC3339(const char* text, int* year, int* month, int* day, int* hour,
                                int* minute, int* second, int* msec, int* zone) {
  if (!text) return;
  size_t len = strlen(text);
  if (len == 14 || len == 19) {
    sscanf(text, len == 14 ? "%4d%2d%2d%2d%2d%2d" : "%4d-%2d-%2d %2d:%2d:%2d", year, month, day,
           hour, minute, second);
    *msec = 0;
    *zone = GetTimeZoneHours();
    return;
  }
  sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d", year, month, day, hour, minute, second);
  *msec = 0;
  // Starts past the date, whose dashes would otherwise be taken for a minus sign.
  const char* tail = len > 12 ? text + 12 : text + len;
  if (const char* dot = strchr(tail, '.')) {
    char num[4] = {0};
    strncpy(num, dot + 1, 3);
    *msec = atoi(num);
    return;
  }
  const char* sign = strchr(tail, '+');
  if (!sign) sign = strchr(tail, '-');
  if (sign) {
    char num[4] = {0};
    // Takes the sign and two digits: +08:00 gives 8 and -05:00 gives -5.
    strncpy(num, sign, 3);
    *zone = atoi(num);
  } else {
    MVP_LOG("not support, %s\n", text);
  }
}

int64_t DateTimeString2Time(const char* text) {
  int y = 1900, mo = 1, d = 0, h = 0, mi = 0, s = 0;
  DateTimeString2Int(text, &y, &mo, &d, &h, &mi, &s);
  struct tm t = {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = 0;
  return static_cast<int64_t>(mktime(&t));
}

void Time2DateTimeString(int64_t seconds, char out[20]) {
  if (!out) return;
  struct tm t;
  LocalTm(seconds, &t);
  snprintf(out, 20, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min, t.tm_sec);
}

void Time2DateTimeString_RFC3339(int64_t seconds, char out[32]) {
  if (!out) return;
  struct tm t;
  LocalTm(seconds, &t);
  // In summer time the clock is set back an hour, because GetTimeZoneHours gives the offset
  // without it and the two must agree.
  if (t.tm_isdst > 0) LocalTm(seconds - 3600, &t);
  int zone = GetTimeZoneHours();
  snprintf(out, 32, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.000%s%.2d:00", t.tm_year + 1900, t.tm_mon + 1,
           t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, zone < 0 ? "-" : "+", zone < 0 ? -zone : zone);
}

void Time2CompactString(int64_t seconds, char out[15]) {
  if (!out) return;
  struct tm t;
  LocalTm(seconds, &t);
  snprintf(out, 15, "%.4d%.2d%.2d%.2d%.2d%.2d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min, t.tm_sec);
}

void Time2CompactStringUtc(int64_t seconds, char out[15]) {
  if (!out) return;
  struct tm t;
  time_t tt = static_cast<time_t>(seconds);
  gmtime_r(&tt, &t);
  snprintf(out, 15, "%.4d%.2d%.2d%.2d%.2d%.2d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min, t.tm_sec);
}

int GetTimeZoneHours() {
  time_t now = time(nullptr);
  struct tm lt, ut;
  localtime_r(&now, &lt);
  gmtime_r(&now, &ut);
  // Local 01:00 on the 11th against UTC 17:00 on the 10th: 1 - 17 = -16, and the day step below
  // adds 24, giving 8.
  int h = lt.tm_hour - ut.tm_hour;
  if (lt.tm_yday > ut.tm_yday) h += 24;
  if (lt.tm_yday < ut.tm_yday) h -= 24;
  // Summer time is taken out, so the result is the standard offset.
  if (lt.tm_isdst > 0) h -= 1;
  return h;
}

void GetLocalTimeUs(int64_t* seconds, int64_t* micro) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm t;
  LocalTm(tv.tv_sec, &t);
  // Clearing the flag makes mktime treat the local reading as standard time, so in summer time
  // seconds comes out 3600 above the system clock's value.
  t.tm_isdst = 0;
  if (seconds) *seconds = static_cast<int64_t>(mktime(&t));
  // Cut to whole milliseconds: 123456 becomes 123000.
  if (micro) *micro = (tv.tv_usec / 1000) * 1000;
}

// Splitting a,,b at a comma gives a, an empty string and b; a separator at the very end adds
// nothing.
std::vector<std::string> SplitString(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  if (text.empty() || sep.empty()) return out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t at = text.find(sep, pos);
    if (at == std::string::npos) {
      out.push_back(text.substr(pos));
      break;
    }
    out.push_back(text.substr(pos, at - pos));
    pos = at + sep.size();
  }
  return out;
}

bool LooksLikeAddress(const char* text) {
  if (!text) return false;
  const char* p = text;
  if (!isalpha(static_cast<unsigned char>(*p))) return false;
  while (isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-' || *p == '.') ++p;
  return strncmp(p, "://", 3) == 0;
}

std::string RedactAddress(const char* address) {
  return address ? vkos::maskAddress(address) : std::string();
}

}  // namespace mvp
