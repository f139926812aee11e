#include "convert_window.h"

#include "accessible_role.h"
#include "app/accessible_names.h"
#include "app/twips.h"
#include "dpi.h"
#include "fonts.h"
#include "message_boxes.h"
#include "picture_box.h"
#include "resource_ids.h"
#include "util/wide_text.h"

#include <oleacc.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

namespace app::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"TaviConvertWindow";
constexpr wchar_t kOwnerClass[] = L"TaviConvertOwner";

// A fixed dialog frame: caption, system menu and close box, no sizing border,
// no minimize or maximize box.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = 0;

// Control ids start above IDOK and IDCANCEL, which IsDialogMessageW sends for
// Enter and Escape in a window without a default button.
constexpr int kFirstControlId = 100;

// The icon at its design size, 32 x 32 at 96 dpi.
constexpr int kIconPixels = 32;

// Callers clear the thread's last error before the call that failed: a call
// that fails without setting one (CreateWindowExW when a window procedure
// refuses WM_CREATE) would otherwise be reported with the error of some
// earlier call.
[[noreturn]] void ThrowLastError(const char* what) {
  const DWORD error = GetLastError();
  if (error == ERROR_SUCCESS) throw std::runtime_error(std::string(what) + " failed");
  throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

// MulDiv rounds to the nearest pixel: 32 pixels become 40 at 120 dpi and 48 at 144 dpi.
int ScaledPixels(int pixels, UINT dpi) {
  return MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(kReferenceDpi));
}

void RegisterWindowClasses(HINSTANCE instance, WNDPROC window_proc) {
  WNDCLASSEXW window_class = {};
  if (!GetClassInfoExW(instance, kWindowClass, &window_class)) {
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    window_class.lpszClassName = kWindowClass;
    window_class.hIcon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDI_DIZUDEDEV), IMAGE_ICON,
                   GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    window_class.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDI_DIZUDEDEV), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    SetLastError(ERROR_SUCCESS);
    if (RegisterClassExW(&window_class) == 0) ThrowLastError("RegisterClassExW");
  }
  WNDCLASSEXW owner_class = {};
  if (!GetClassInfoExW(instance, kOwnerClass, &owner_class)) {
    owner_class.cbSize = sizeof owner_class;
    owner_class.lpfnWndProc = DefWindowProcW;
    owner_class.hInstance = instance;
    owner_class.lpszClassName = kOwnerClass;
    SetLastError(ERROR_SUCCESS);
    if (RegisterClassExW(&owner_class) == 0) ThrowLastError("RegisterClassExW");
  }
}

// The system menu of a fixed dialog: Move and Close only.
void TrimSystemMenu(HWND window) {
  // FALSE gives this window a menu copy of its own, so the deletions below do not touch other
  // windows' menus.
  HMENU menu = GetSystemMenu(window, FALSE);
  if (menu == nullptr) return;
  for (const UINT command : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) {
    DeleteMenu(menu, command, MF_BYCOMMAND);
  }
}

}  // namespace

ConvertWindow::ConvertWindow(schema::Provider& provider, HINSTANCE instance)
    : provider_(provider), instance_(instance) {
  RegisterWindowClasses(instance_, &ConvertWindow::WindowProc);
  SetLastError(ERROR_SUCCESS);
  owner_ = CreateWindowExW(0, kOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance_,
                           nullptr);
  if (owner_ == nullptr) ThrowLastError("CreateWindowExW (owner)");
  const std::wstring caption = util::ToWide(kWindowCaption);
  SetLastError(ERROR_SUCCESS);
  window_ = CreateWindowExW(kWindowExStyle, kWindowClass, caption.c_str(), kWindowStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, owner_, nullptr, instance_, this);
  if (window_ == nullptr) {
    DestroyWindow(owner_);
    ThrowLastError("CreateWindowExW");
  }
  TrimSystemMenu(window_);
  BuildControls();
  LayOut(WindowDpi(window_));
  ResizeFor(WindowDpi(window_));
  focus_ = Control(ControlRole::kCancelButton);
}

// The window goes first because its controls still use the fonts and the icon. After a normal
// close window_ is already null, cleared by WM_NCDESTROY, and is not destroyed a second time.
ConvertWindow::~ConvertWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
  if (owner_ != nullptr) DestroyWindow(owner_);
  if (gothic_font_ != nullptr) DeleteObject(gothic_font_);
  if (gui_font_ != nullptr) DeleteObject(gui_font_);
  if (picture_icon_ != nullptr) DestroyIcon(picture_icon_);
}

void ConvertWindow::BuildControls() {
  // Controls are made in tab-index order: the order of creation is the order
  // in which Tab walks them.
  for (size_t i = 0; i < kControls.size(); ++i) {
    const ControlSpec& control_spec = kControls[i];
    std::wstring text = util::ToWide(control_spec.text);
    const wchar_t* window_class = nullptr;
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD ex_style = 0;
    switch (control_spec.kind) {
      case ControlKind::kCommandButton:
        window_class = L"BUTTON";
        style |= BS_PUSHBUTTON;
        break;
      case ControlKind::kLabel:
        // SS_LEFT breaks the text into lines within the label's width.
        window_class = L"STATIC";
        style |= SS_LEFT | SS_NOPREFIX;
        break;
      case ControlKind::kPictureBox:
        // The window text, which the box does not draw, is its accessible name.
        window_class = PictureBoxClass(instance_);
        text = util::ToWide(kPictureBoxName);
        break;
      case ControlKind::kTextBox:
        window_class = L"EDIT";
        style |= ES_LEFT | ES_AUTOHSCROLL | ES_PASSWORD;
        ex_style |= WS_EX_CLIENTEDGE;
        break;
    }
    if (TakesFocus(control_spec.kind)) style |= WS_TABSTOP;
    const INT_PTR id = kFirstControlId + static_cast<INT_PTR>(i);
    SetLastError(ERROR_SUCCESS);
    HWND control = CreateWindowExW(ex_style, window_class, text.c_str(), style, 0, 0, 0, 0, window_,
                                   reinterpret_cast<HMENU>(id), instance_, nullptr);
    if (control == nullptr) ThrowLastError("CreateWindowExW (control)");
    controls_[i] = control;
    if (control_spec.kind == ControlKind::kTextBox) {
      // One "*" per character (the themed edit box would show dots) and no
      // limit on the length: 0 lifts the default limit of 32767 characters.
      SendMessageW(control, EM_SETPASSWORDCHAR, L'*', 0);
      SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
    }
  }
}

void ConvertWindow::LayOut(UINT dpi) {
  HFONT old_gothic = gothic_font_;
  HFONT old_gui = gui_font_;
  HICON old_icon = picture_icon_;
  gothic_font_ = CreateDesignFont(kGothicFont, dpi);
  gui_font_ = CreateDefaultGuiFont(dpi);
  const int icon_pixels = ScaledPixels(kIconPixels, dpi);
  picture_icon_ =
      static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_DIZUDEDEV), IMAGE_ICON,
                                    icon_pixels, icon_pixels, LR_DEFAULTCOLOR));
  for (size_t i = 0; i < kControls.size(); ++i) {
    const ControlSpec& control_spec = kControls[i];
    const PixelRect place = TwipsToPixels(control_spec.place, dpi);
    MoveWindow(controls_[i], place.left, place.top, place.width, place.height, TRUE);
    if (control_spec.kind == ControlKind::kPictureBox) {
      SetPictureIcon(controls_[i], picture_icon_);
      continue;
    }
    HFONT font = control_spec.font == ControlFont::kGothic ? gothic_font_ : gui_font_;
    SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  if (old_gothic != nullptr) DeleteObject(old_gothic);
  if (old_gui != nullptr) DeleteObject(old_gui);
  if (old_icon != nullptr) DestroyIcon(old_icon);
}

// The design fixes the client area, so the frame and caption are added on top of it. SWP_NOMOVE
// makes the zero position ignored and keeps the place Windows chose.
void ConvertWindow::ResizeFor(UINT dpi) {
  const SIZE client = {TwipsToPixels(kClientWidthTwips, dpi),
                       TwipsToPixels(kClientHeightTwips, dpi)};
  const SIZE outer = OuterSize(client, kWindowStyle, kWindowExStyle, dpi);
  SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ConvertWindow::Show(int show_command) {
  ShowWindow(window_, show_command);
  UpdateWindow(window_);
  SetFocus(Control(ControlRole::kCancelButton));
}

int ConvertWindow::RunMessageLoop() {
  MSG message;
  // GetMessageW returns 0 for WM_QUIT and -1 on an error; the comparison with 0 ends the loop for
  // both.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (HandleDialogMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

bool ConvertWindow::HandleDialogMessage(MSG& message) {
  // Once the window is destroyed, messages still queued ahead of WM_QUIT take the ordinary
  // dispatch path.
  if (window_ == nullptr) return false;
  return HandleEnterAndEscape(message) || IsDialogMessageW(window_, &message);
}

bool ConvertWindow::HandleEnterAndEscape(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  if (message.wParam != VK_RETURN && message.wParam != VK_ESCAPE) return false;
  if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) return false;
  if (message.wParam == VK_RETURN) {
    HWND focus = GetFocus();
    for (size_t i = 0; i < kControls.size(); ++i) {
      if (controls_[i] != focus || kControls[i].kind != ControlKind::kCommandButton) continue;
      const int id = kFirstControlId + static_cast<int>(i);
      SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(focus));
    }
  }
  return true;
}

HWND ConvertWindow::Control(ControlRole role) const {
  const size_t index = ControlIndex(role);
  return index < controls_.size() ? controls_[index] : nullptr;
}

std::u16string ConvertWindow::CurrentPassword() {
  HWND password = Control(ControlRole::kPasswordBox);
  const int length = GetWindowTextLengthW(password);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(password, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied));
  return std::u16string(text.begin(), text.end());
}

bool ConvertWindow::ShowMessage(RunMessage message, std::u16string_view text) {
  return AskOperator(message, text, window_);
}

void ConvertWindow::RepaintNow() {
  // RDW_UPDATENOW sends WM_PAINT straight to the windows with invalid areas, without taking
  // messages from the queue, so no click or key gets in.
  RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void ConvertWindow::RunUpgrade() {
  running_ = true;
  const bool goes_on = RunUpgradeShowingFailure(provider_);
  running_ = false;
  if (goes_on) return;
  DestroyWindow(window_);
  PostQuitMessage(1);
}

void ConvertWindow::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return;
  const int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(kControls.size())) return;
  const ControlRole role = kControls[static_cast<size_t>(index)].role;
  if (role == ControlRole::kRunButton) {
    RunUpgrade();
  } else if (role == ControlRole::kCancelButton) {
    SendMessageW(window_, WM_CLOSE, 0, 0);
  }
}

LRESULT CALLBACK ConvertWindow::WindowProc(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<ConvertWindow*>(create->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<ConvertWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Windows can send messages before WM_NCCREATE has stored the pointer, and WM_NCDESTROY clears
  // it; such messages get default handling.
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->HandleMessage(message, wparam, lparam);
}

LRESULT ConvertWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND: OnCommand(LOWORD(wparam), HIWORD(wparam)); return 0;
    case WM_ACTIVATE:
      // A plain window does not keep its focused control over a message box
      // or a switch to another program, as a dialog does: keep it here.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus)) focus_ = focus;
      } else if (focus_ != nullptr) {
        SetFocus(focus_);
      }
      return 0;
    case WM_CLOSE:
      // A close request that arrives while a run shows its message boxes
      // waits in vain: a run, once confirmed, goes on to its last message.
      // Closing the window ends the program.
      if (!running_) {
        DestroyWindow(window_);
        PostQuitMessage(0);
      }
      return 0;
    case WM_NCDESTROY: {
      HWND window = window_;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      window_ = nullptr;
      return DefWindowProcW(window, message, wparam, lparam);
    }
    case WM_GETOBJECT:
      // A window of its own class is a plain client area to assistive
      // technology; this one is a dialog.
      return AccessibleObjectWithRole(window_, wparam, lparam, ROLE_SYSTEM_DIALOG);
    case WM_DPICHANGED: {
      // Moved to a monitor of another density: Windows suggests the new outer
      // rectangle; the controls and fonts follow.
      LayOut(HIWORD(wparam));
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    default: return DefWindowProcW(window_, message, wparam, lparam);
  }
}

}  // namespace app::win32
