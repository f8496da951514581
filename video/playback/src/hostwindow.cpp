/*
 * Hands a host's X11 window back when its SDL window goes, and swallows X errors about vanished
 * windows. Without SDL's X11 driver the guard does nothing and the SDL window is simply destroyed.
 */
#include "hostwindow.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

#include <atomic>
#include <cstdint>

#include "log.h"

namespace QBSDKP {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {
std::atomic<XErrorHandler> g_previous{nullptr};

int guard(Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) {
    Log(kDebug, "X error %d on a window already gone, ignored", e->error_code);
    return 0;
  }
  XErrorHandler prev = g_previous.load();
  return prev ? prev(d, e) : 0;
}
}  // namespace

void InstallHostWindowErrorGuard() {
  // SDL puts its own handler back when it quits, so this runs at every start.
  XErrorHandler prev = XSetErrorHandler(&guard);
  // A repeated install gets guard back as the previous handler; storing it would make guard call
  // itself endlessly.
  if (prev != &guard) g_previous = prev;
}

void ShowHostWindow(SDL_Window* w, void* hwnd) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  Display* display = nullptr;
  // The display is fetched first, because w cannot be queried once destroyed.
  if (SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11)
    display = info.info.x11.display;
  SDL_DestroyWindow(w);
  if (display) {
    XMapWindow(display, static_cast<Window>(reinterpret_cast<uintptr_t>(hwnd)));
    // Sends the map request and waits until the server has handled it.
    XSync(display, False);
  }
}
#else
void InstallHostWindowErrorGuard() {}
void ShowHostWindow(SDL_Window* w, void*) { SDL_DestroyWindow(w); }
#endif

}  // namespace QBSDKP
