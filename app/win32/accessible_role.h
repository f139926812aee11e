// A window's accessible object as Windows makes it, with another role: the
// window Convert is a dialog and the picture box a graphic, which the
// standard object of a window of their own classes reports as a plain client
// area. Everything else (the name from the window text, the children, the
// states) stays the standard object's.
#pragma once

#include <windows.h>

namespace app::win32 {

// The answer to WM_GETOBJECT for `window`: for OBJID_CLIENT, the standard
// client object reporting `role` (ROLE_SYSTEM_*) for itself; for any other
// object, what DefWindowProcW answers.
LRESULT AccessibleObjectWithRole(HWND window, WPARAM wparam, LPARAM lparam, LONG role);

}  // namespace app::win32
