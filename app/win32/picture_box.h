// A picture box as a form has it: a child window that draws an icon at its
// top-left corner, unscaled, and takes the focus in its turn without drawing
// a focus frame.
#pragma once

#include <windows.h>

namespace app::win32 {

// The window class name; registered once per program.
const wchar_t* PictureBoxClass(HINSTANCE instance);

// The icon the box draws; the caller keeps ownership of it.
void SetPictureIcon(HWND picture_box, HICON icon);

}  // namespace app::win32
