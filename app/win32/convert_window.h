// The window Convert drawn with the Win32 API: the tool's only window. It
// tells the operator what the tool is for, takes the database password and
// starts upgrade runs; it is also the run's operator, answering through modal
// message boxes. The controls are built from convert_layout.h.
//
// The window is an owned top-level window: its owner is a window that is
// never shown, which keeps it out of the taskbar without changing its frame.
// Keys are handled as a Windows form handles them: Tab and Shift+Tab walk the
// controls (IsDialogMessageW), Enter and Space press the focused button, and
// Escape does nothing; no button is the default or the cancel button.
#pragma once

#include "app/convert_layout.h"
#include "app/window_operator.h"

#include <windows.h>

#include <array>
#include <string>
#include <string_view>

namespace schema {
class Provider;
}

namespace app::win32 {

class ConvertWindow final : public WindowOperator {
 public:
  // Creates the window, hidden; every run goes to `provider`, which must
  // outlive the window. Throws std::system_error when Windows refuses.
  ConvertWindow(schema::Provider& provider, HINSTANCE instance);
  ~ConvertWindow() override;
  ConvertWindow(const ConvertWindow&) = delete;
  ConvertWindow& operator=(const ConvertWindow&) = delete;

  // Shows the window where Windows places a new window, with the focus on
  // the cancel button.
  void Show(int show_command);

  // Runs the thread's messages until the window is closed; returns the exit
  // code that the close posted: 0, or 1 when the window ended the program on
  // an error no box of a run covers (after its box).
  int RunMessageLoop();

  // The keyboard of the window, for every message the loop takes: Enter
  // presses the focused button, Enter elsewhere and Escape do nothing, Tab
  // and Shift+Tab move the focus. True when the message was handled here and
  // must not be dispatched.
  bool HandleDialogMessage(MSG& message);

  std::u16string CurrentPassword() override;

  HWND hwnd() const { return window_; }
  // The control of convert_layout.h with `role`, or nullptr.
  HWND Control(ControlRole role) const;
  bool running() const { return running_; }

 protected:
  bool ShowMessage(RunMessage message, std::u16string_view text) override;
  void RepaintNow() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  // Enter and Escape, looked at before IsDialogMessageW, which would turn
  // them into IDOK and IDCANCEL.
  bool HandleEnterAndEscape(const MSG& message);
  void BuildControls();
  // Sizes the window, places the controls and makes the fonts for `dpi`.
  void LayOut(UINT dpi);
  void ResizeFor(UINT dpi);
  void OnCommand(int id, int code);
  void RunUpgrade();

  schema::Provider& provider_;
  HINSTANCE instance_;
  HWND owner_ = nullptr;
  HWND window_ = nullptr;
  std::array<HWND, kControls.size()> controls_ = {};
  HFONT gothic_font_ = nullptr;
  HFONT gui_font_ = nullptr;
  HICON picture_icon_ = nullptr;
  // The control that had the focus when the window was last deactivated; it
  // gets the focus back when the window is activated again.
  HWND focus_ = nullptr;
  // A run holds the window from the click to its last message box.
  bool running_ = false;
};

}  // namespace app::win32
