// The host's windows seen from the engine: X11 window ids on Linux.
#pragma once

struct SDL_Window;

namespace QBSDKP {

// Destroys the SDL window made from a host window and shows the host window
// again (SDL hides it on the way out), as ShowWindow(SW_SHOWNORMAL) does.
void ShowHostWindow(SDL_Window* w, void* hwnd);

// Keeps X errors about windows the host has already destroyed (a picture
// drawn just before its view is released) from ending the process; other
// errors go to the handler installed before. Render thread, at each start.
void InstallHostWindowErrorGuard();

}  // namespace QBSDKP
