// The dots per inch of the screen a window is on. The program declares itself
// per-monitor aware, so each window follows its own monitor's density; on a
// Windows older than that, every window has the system's density.
#pragma once

#include <windows.h>

namespace app::win32 {

UINT SystemDpi();
UINT WindowDpi(HWND window);

// The outer size of a window whose client area is `client`, at `dpi`.
SIZE OuterSize(SIZE client, DWORD style, DWORD ex_style, UINT dpi);

}  // namespace app::win32
