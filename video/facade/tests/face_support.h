// Test helper for end-to-end tests through the shared library on an X
// display: the callback's record, bounded waits, and what a window shows.
#pragma once

#include <string.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "miravant_player_sdk/miravant_player_sdk.h"

// Last: Xlib defines short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace face {

constexpr int kWait = 30000;

struct Call {
  int player, type, code;
};
inline std::mutex& Lock() {
  static std::mutex m;
  return m;
}
inline std::vector<Call>& Calls() {
  static std::vector<Call> c;
  return c;
}

inline void Callback(int player, int type, int code, const char*) {
  std::lock_guard<std::mutex> g(Lock());
  Calls().push_back({player, type, code});
}

inline bool Has(int player, int type, int code) {
  std::lock_guard<std::mutex> g(Lock());
  for (auto& c : Calls())
    if (c.player == player && c.type == type && c.code == code) return true;
  return false;
}

inline size_t CallsOf(int player) {
  std::lock_guard<std::mutex> g(Lock());
  size_t n = 0;
  for (auto& c : Calls()) n += c.player == player;
  return n;
}

inline size_t ConnectCallsOf(int player) {
  std::lock_guard<std::mutex> g(Lock());
  size_t n = 0;
  for (auto& c : Calls()) n += c.player == player && c.type == 0;
  return n;
}

template <typename F>
bool WaitUntil(F f, int ms = kWait) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return f();
}

// Distinct colours in the window as the screen shows it: the test pattern
// has many, black or a single fill has one.
inline size_t Colours(Display* dpy, Window w, int width, int height) {
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, width, height, AllPlanes, ZPixmap);
  if (!img) return 0;
  std::set<unsigned long> seen;
  for (int y = 0; y < height; y += 4)
    for (int x = 0; x < width; x += 4) seen.insert(XGetPixel(img, x, y));
  XDestroyImage(img);
  return seen.size();
}

// Sets the facade up with its log in ./logs and the recording callback.
inline void InitFacade() {
  char dir[4096];
  if (!getcwd(dir, sizeof dir - 8)) dir[0] = 0;
  strcat(dir, "/logs");
  miravant_player_log_config(dir, 1);
  EXPECT_EQ(miravant_player_init(), 0);
  miravant_player_register_callback(Callback);
}

// Milliseconds a call takes.
template <typename F>
int64_t TimedMs(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
      .count();
}

}  // namespace face
