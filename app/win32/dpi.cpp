/*
 * Answers density questions with the newest USER32 function present and falls back step by step:
 * window, then system, then the screen's device context. OuterSize falls back in the same way.
 */
#include "dpi.h"

namespace app::win32 {
namespace {

// The per-monitor functions came with Windows 10; taken from USER32 at run
// time so the program still starts where they are missing.
template <typename Function>
Function User32Function(const char* name) {
  // GetModuleHandleW adds no reference, so there is nothing to free.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

UINT ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

}  // namespace

UINT SystemDpi() {
  using GetDpiForSystemFn = UINT(WINAPI*)();
  // The static keeps the lookup's result, even a null one, so USER32 is searched once.
  static const auto get_dpi_for_system = User32Function<GetDpiForSystemFn>("GetDpiForSystem");
  return get_dpi_for_system != nullptr ? get_dpi_for_system() : ScreenDpi();
}

UINT WindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get_dpi_for_window = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  if (get_dpi_for_window != nullptr) {
    const UINT dpi = get_dpi_for_window(window);
    // GetDpiForWindow returns 0 for an invalid handle.
    if (dpi != 0) return dpi;
  }
  return SystemDpi();
}

SIZE OuterSize(SIZE client, DWORD style, DWORD ex_style, UINT dpi) {
  using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjust_for_dpi = User32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  RECT rect = {0, 0, client.cx, client.cy};
  if (adjust_for_dpi == nullptr || !adjust_for_dpi(&rect, style, FALSE, ex_style, dpi)) {
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
  // The adjusted rectangle has negative left and top edges: -3 to 303 is an outer width of 306.
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace app::win32
