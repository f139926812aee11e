#include "picture_box.h"

#include <oleacc.h>

#include "accessible_role.h"

namespace app::win32 {
namespace {

constexpr wchar_t kClassName[] = L"TaviConvertPictureBox";

LRESULT CALLBACK PictureBoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      auto icon = reinterpret_cast<HICON>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (icon != nullptr) DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_GETOBJECT:
      // Its name is its window text; what it is, a picture.
      return AccessibleObjectWithRole(window, wparam, lparam, ROLE_SYSTEM_GRAPHIC);
    case WM_LBUTTONDOWN:
      // A click gives the box the focus, as it gives it to any control of a form.
      SetFocus(window);
      return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

const wchar_t* PictureBoxClass(HINSTANCE instance) {
  WNDCLASSEXW window_class = {};
  if (GetClassInfoExW(instance, kClassName, &window_class)) return kClassName;
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = PictureBoxProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);
  return kClassName;
}

void SetPictureIcon(HWND picture_box, HICON icon) {
  // Only the handle is stored, so a replaced icon must outlive this call, as it does in LayOut.
  SetWindowLongPtrW(picture_box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(icon));
  InvalidateRect(picture_box, nullptr, TRUE);
}

}  // namespace app::win32
