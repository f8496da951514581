// The engine's own log: callers queue entries, one thread writes the file.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace QBSDKP {

enum LogLevel { kAll = 0, kDebug = 1, kInfo = 2, kNotify = 3, kWarning = 4, kError = 5, kNone = 6 };

class Logger {
 public:
  static constexpr size_t kMaxText = 2047;

  Logger();
  ~Logger();

  // Queues the text as it stands (not a format), cut to 2047 characters.
  void Push(int level, const std::string& text);
  // Reopens the file as directory + "/QBSDKP.log" when the directory is not
  // empty; the threshold becomes level.
  void Config(int level, const char* directory);
  void Start();
  // Writes what is still queued, then ends the thread.
  void Stop();
  // Flushes, closes and drops the file; later entries go nowhere.
  void CloseFile();
  void OpenDefaultFile();
  int Threshold() const { return _threshold; }

  // Test seam: every queued entry is also handed here on the caller's thread.
  void SetSink(std::function<void(int, const std::string&)> sink);

  static const char* Tag(int level);
  static std::string FormatLine(int level, const std::string& text);

 private:
  void Run();

  std::mutex _lock;
  std::condition_variable _cv;
  std::deque<std::pair<int, std::string>> _queue;
  std::thread _thread;
  bool _stop = false;
  std::atomic<int> _threshold{0};
  std::mutex _fileLock;  // the file is swapped by QBSP_ConfigLog
  std::unique_ptr<std::ofstream> _file;
  std::mutex _sinkLock;
  std::function<void(int, const std::string&)> _sink;
};

Logger& EngineLog();

// Formats into a 1024-byte buffer (cut at 1023 characters) and queues it.
void Log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void LogText(int level, const std::string& text);

}  // namespace QBSDKP
