/*
 * Queues log entries from any thread and lets one worker write them to the file. Push needs no
 * running worker: entries wait until Start, and Stop drains them before the thread ends, so
 * CloseFile belongs after Stop. The queue, the file and the sink each have their own mutex, which
 * keeps file writes from blocking callers.
 */
#include "log.h"

#include "vkos/vkos.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace QBSDKP {

Logger::Logger() { OpenDefaultFile(); }

Logger::~Logger() {
  Stop();
  CloseFile();
}

void Logger::OpenDefaultFile() {
  std::lock_guard<std::mutex> g(_fileLock);
  vkos::prepareLogFile("QBSDKP.log");
  // Truncation drops whatever an earlier run left in the file.
  _file.reset(new std::ofstream("QBSDKP.log", std::ios::out | std::ios::trunc));
}

const char* Logger::Tag(int level) {
  switch (level) {
    case 0: return " [all] ";
    case 1: return " [debug] ";
    case 2: return " [info] ";
    case 3: return " [notify] ";
    case 4: return " [warning] ";
    case 5: return " [error] ";
    case 6: return " [none] ";
    default: return "";
  }
}

std::string Logger::FormatLine(int level, const std::string& text) {
  char when[64];
  std::time_t now = std::time(nullptr);
  std::tm tmv;
  localtime_r(&now, &tmv);
  std::strftime(when, sizeof when, "%Y-%m-%d %X", &tmv);
  return std::string(when) + Tag(level) + text;
}

void Logger::Push(int level, const std::string& text) {
  std::string t = text.size() > kMaxText ? text.substr(0, kMaxText) : text;
  {
    // The sink runs under this lock, so it must not log or call SetSink itself. It sees entries of
    // every level, before the threshold is applied.
    std::lock_guard<std::mutex> g(_sinkLock);
    if (_sink) _sink(level, t);
  }
  {
    std::lock_guard<std::mutex> g(_lock);
    _queue.emplace_back(level, std::move(t));
  }
  _cv.notify_one();
}

void Logger::SetSink(std::function<void(int, const std::string&)> sink) {
  std::lock_guard<std::mutex> g(_sinkLock);
  _sink = std::move(sink);
}

void Logger::Config(int level, const char* directory) {
  if (directory && *directory) {
    std::lock_guard<std::mutex> g(_fileLock);
    if (_file) _file->flush();
    vkos::prepareLogFile(std::string(directory) + "/QBSDKP.log");
    _file.reset(new std::ofstream(std::string(directory) + "/QBSDKP.log",
                                  std::ios::out | std::ios::trunc));
  }
  _threshold = level;
}

void Logger::Start() {
  // A second Start while the thread runs changes nothing; after a Stop, _stop is reset so the new
  // thread does not end at once.
  if (_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> g(_lock);
    _stop = false;
  }
  _thread = std::thread(&Logger::Run, this);
}

void Logger::Stop() {
  {
    // Set under the queue lock so the worker cannot miss it between testing its condition and
    // going to sleep.
    std::lock_guard<std::mutex> g(_lock);
    _stop = true;
  }
  _cv.notify_all();
  if (!_thread.joinable()) return;
  if (_thread.get_id() == std::this_thread::get_id())
    _thread.detach();  // stopped from its own thread at process exit
  else
    _thread.join();
}

void Logger::CloseFile() {
  std::lock_guard<std::mutex> g(_fileLock);
  if (_file) _file->flush();
  _file.reset();
}

void Logger::Run() {
  std::unique_lock<std::mutex> lk(_lock);
  for (;;) {
    _cv.wait(lk, [this] { return !_queue.empty() || _stop; });
    // The queue is emptied before _stop is looked at, which is how Stop gets the remaining entries
    // written.
    while (!_queue.empty()) {
      auto e = std::move(_queue.front());
      _queue.pop_front();
      // Unlocked during the write, so Push does not wait for the disk.
      lk.unlock();
      // The threshold is tested at writing time, so a Config call also affects entries already
      // queued.
      if (!e.second.empty() && e.first >= _threshold) {
        std::string line = FormatLine(e.first, e.second);
        std::lock_guard<std::mutex> g(_fileLock);
        if (_file && _file->is_open()) {
          *_file << line << '\n';
          _file->flush();
        }
      }
      lk.lock();
    }
    if (_stop) break;
  }
}

Logger& EngineLog() {
  static Logger logger;
  return logger;
}

// Takes finished text, so percent signs in it are harmless, unlike in Log's fmt.
void LogText(int level, const std::string& text) { EngineLog().Push(level, text); }

void Log(int level, const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  EngineLog().Push(level, buf);
}

}  // namespace QBSDKP
