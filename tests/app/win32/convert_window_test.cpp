// The Win32 window Convert as the operator meets it: frame, size, every
// control's place, text, style and font, the focus order, the keys, the
// message boxes of a run and what a run reaches, on the in-memory platform.
#include "app/win32/convert_window.h"
#include "app/convert_layout.h"
#include "app/twips.h"
#include "app/win32/dpi.h"
#include "box_answerer.h"
#include "schema/fake_provider.h"
#include "tests/app/throwing_provider.h"
#include "tests/upgrade/old_database.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <memory>
#include <string>
#include <string_view>

namespace {

using app::win32::ConvertWindow;
using app_test::Answer;
using app_test::BoxAnswerer;
using schema::fake::FakeProvider;

// Copies unit by unit. A wchar_t holds 16 bits on Windows, so UTF-16 text comes through unchanged,
// surrogate pairs included.
std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// Texts of 512 units or more come back cut to 511, because the call keeps one place for the
// terminator. The long password test reads through CurrentPassword instead.
std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return name;
}

// WM_GETFONT answers null for a control that was never given a font, so the expectation catches a
// missed WM_SETFONT. The handle is only borrowed from the control and must not be deleted here.
LOGFONTW FontOf(HWND control) {
  LOGFONTW logfont = {};
  auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  EXPECT_NE(font, nullptr);
  GetObjectW(font, sizeof logfont, &logfont);
  return logfont;
}

// Takes and handles every waiting message, as the program's loop does.
void Pump(ConvertWindow& window) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // PM_REMOVE has already taken WM_QUIT off the queue. Posting it again lets a later
      // QuitPosted find it; without this, the tests that expect the program to end would see no
      // quit.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    // The window gets the first look at each message, which is how Tab and the other dialog keys
    // work. A message it has handled must not be dispatched a second time.
    if (window.HandleDialogMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The filter looks for WM_QUIT alone and removes it, so a second call returns false unless another
// quit was posted. TearDown relies on the removal.
bool QuitPosted() {
  MSG message;
  return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

// One key press and release on the control that has the focus, through the
// queue as a keyboard delivers it.
void PressKey(ConvertWindow& window, WORD key) {
  // The target is fixed before anything is posted, so the release goes to the control that got the
  // press even when the press moves the focus, as Tab does.
  HWND target = GetFocus();
  PostMessageW(target, WM_KEYDOWN, key, 1);
  // The low word is a repeat count of 1. The two top bits say that the key was down before and is
  // now being released, as Windows reports a real key-up.
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
  Pump(window);
}

class Win32WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    upgrade::testing::MakeOldDatabase(provider_.database());
    window_ = std::make_unique<ConvertWindow>(provider_, GetModuleHandleW(nullptr));
    window_->Show(SW_SHOWNORMAL);
    SetForegroundWindow(window_->hwnd());
    Pump(*window_);
  }
  void TearDown() override {
    window_.reset();
    QuitPosted();
  }

  // The control the form names `name`: the tests speak of the controls by
  // their names, the window knows them by their roles.
  HWND Control(std::string_view name) {
    for (const app::ControlSpec& control_spec : app::kControls) {
      if (control_spec.name == name) return window_->Control(control_spec.role);
    }
    return nullptr;
  }

  // As the operator does it: focus on the button, then Space.
  void PressUpdateButton() {
    // A push button clicks when Space is released, so the whole run, message boxes included,
    // happens inside this Pump. A test must therefore create its BoxAnswerer before calling this,
    // and can read the results as soon as it returns.
    SetFocus(Control("Update_Button"));
    PressKey(*window_, VK_SPACE);
  }

  // Declared before window_, so it is destroyed after the window that was built on it.
  FakeProvider provider_;
  std::unique_ptr<ConvertWindow> window_;
};

// What a screen reader hears of the window and of each control that takes
// the focus, read as it reads them, through the accessible objects Windows
// hands out: a dialog with its caption, the buttons by their captions, the
// password box by the label above it, and the picture box, a graphic, by a
// name of its own. (The roles of the buttons and of the edit box are the
// system's own; Wine's accessible objects do not know those classes.)
TEST_F(Win32WindowTest, AssistiveTechnologyHearsANameAndRoleForEveryStop) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  const struct {
    const char* control;  // nullptr: the window
    LONG role;            // 0: the system's
    std::wstring name;
  } stops[] = {
      {nullptr, ROLE_SYSTEM_DIALOG, L"TAVIServer.mdb_Update"},
      {"CancelButton", 0, L"キャンセル"},
      {"Picture1", ROLE_SYSTEM_GRAPHIC, L"TAVIConvertのアイコン"},
      {"Update_Button", 0, L"TAVIServer更新"},
      {"dbPasswd", 0, L"データベースパスワード"},
  };
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.control ? stop.control : "window");
    HWND window = stop.control ? Control(stop.control) : window_->hwnd();
    IAccessible* object = nullptr;
    ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                                     __uuidof(IAccessible),
                                                     reinterpret_cast<void**>(&object))));
    VARIANT self = {};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    if (stop.role != 0) {
      VARIANT role = {};
      EXPECT_TRUE(SUCCEEDED(object->get_accRole(self, &role)));
      EXPECT_EQ(role.vt, VT_I4);
      EXPECT_EQ(role.lVal, stop.role);
    }
    BSTR name = nullptr;
    EXPECT_TRUE(SUCCEEDED(object->get_accName(self, &name)));
    EXPECT_EQ(std::wstring(name ? name : L""), stop.name);
    SysFreeString(name);
    object->Release();
  }
  CoUninitialize();
}

TEST_F(Win32WindowTest, HasAFixedDialogFrameAndNoTaskbarButton) {
  HWND window = window_->hwnd();
  EXPECT_EQ(TextOf(window), L"TAVIServer.mdb_Update");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Comparing the whole mask fails a
  // window that has only one of them, which a plain non-zero test would let through.
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  // A tool window would change the frame; an owned window without
  // WS_EX_APPWINDOW has no taskbar button.
  EXPECT_FALSE(ex_style & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(ex_style & WS_EX_APPWINDOW);
  HWND owner = GetWindow(window, GW_OWNER);
  ASSERT_NE(owner, nullptr);
  EXPECT_FALSE(IsWindowVisible(owner));
  EXPECT_TRUE(IsWindowVisible(window));
  // The system menu of a fixed dialog offers moving and closing only.
  HMENU menu = GetSystemMenu(window, FALSE);
  // GetMenuState returns -1 for a command that is not in the menu, so the items must be gone and
  // not merely greyed.
  EXPECT_EQ(GetMenuState(menu, SC_SIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_NE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_NE(GetClassLongPtrW(window, GCLP_HICON), 0);
  EXPECT_NE(GetClassLongPtrW(window, GCLP_HICONSM), 0);
}

TEST_F(Win32WindowTest, ClientAreaIs6660By3090TwipsAtTheWindowsDensity) {
  const UINT dpi = app::win32::WindowDpi(window_->hwnd());
  RECT client;
  GetClientRect(window_->hwnd(), &client);
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  EXPECT_EQ(client.right, app::TwipsToPixels(app::kClientWidthTwips, dpi));
  EXPECT_EQ(client.bottom, app::TwipsToPixels(app::kClientHeightTwips, dpi));
  // An inch has 1440 twips, so one pixel is 15 twips at 96 dpi: 6660 / 15 = 444 and 3090 / 15 =
  // 206. The literal numbers check the conversion itself, which the two comparisons above also
  // use.
  if (dpi == 96) {
    EXPECT_EQ(client.right, 444);
    EXPECT_EQ(client.bottom, 206);
  }
}

TEST_F(Win32WindowTest, EveryControlIsBuiltFromTheLayout) {
  const UINT dpi = app::win32::WindowDpi(window_->hwnd());
  for (const app::ControlSpec& control_spec : app::kControls) {
    SCOPED_TRACE(std::string(control_spec.name));
    HWND control = window_->Control(control_spec.role);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetParent(control), window_->hwnd());
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, window_->hwnd(), reinterpret_cast<POINT*>(&rect), 2);
    const app::PixelRect place = app::TwipsToPixels(control_spec.place, dpi);
    EXPECT_EQ(rect.left, place.left);
    EXPECT_EQ(rect.top, place.top);
    EXPECT_EQ(rect.right - rect.left, place.width);
    EXPECT_EQ(rect.bottom - rect.top, place.height);
    EXPECT_TRUE(IsWindowVisible(control));
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
    EXPECT_EQ((style & WS_TABSTOP) != 0, app::TakesFocus(control_spec.kind));
    if (control_spec.kind != app::ControlKind::kPictureBox) {
      EXPECT_EQ(TextOf(control), Wide(control_spec.text));
    }
    switch (control_spec.kind) {
      case app::ControlKind::kLabel:
        EXPECT_EQ(ClassOf(control), L"Static");
        EXPECT_EQ(style & SS_TYPEMASK, static_cast<DWORD>(SS_LEFT));
        EXPECT_TRUE(style & SS_NOPREFIX);
        break;
      case app::ControlKind::kCommandButton:
        EXPECT_EQ(ClassOf(control), L"Button");
        // Neither button is the default button.
        EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON));
        break;
      case app::ControlKind::kTextBox: EXPECT_EQ(ClassOf(control), L"Edit"); break;
      case app::ControlKind::kPictureBox: break;
    }
  }
}

TEST_F(Win32WindowTest, TextsAreSetInTheGothicFontAndThePasswordInTheGuiFont) {
  const UINT dpi = app::win32::WindowDpi(window_->hwnd());
  for (const app::ControlSpec& control_spec : app::kControls) {
    if (control_spec.kind == app::ControlKind::kPictureBox) continue;
    SCOPED_TRACE(std::string(control_spec.name));
    const LOGFONTW font = FontOf(window_->Control(control_spec.role));
    if (control_spec.font == app::ControlFont::kGothic) {
      EXPECT_EQ(std::wstring(font.lfFaceName), L"ＭＳ ゴシック");
      EXPECT_EQ(font.lfHeight, -MulDiv(9, static_cast<int>(dpi), 72));
      EXPECT_EQ(font.lfWeight, 400);
      EXPECT_EQ(font.lfCharSet, SHIFTJIS_CHARSET);
      EXPECT_FALSE(font.lfItalic || font.lfUnderline || font.lfStrikeOut);
    } else {
      LOGFONTW gui = {};
      GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
      EXPECT_EQ(std::wstring(font.lfFaceName), std::wstring(gui.lfFaceName));
    }
  }
}

TEST_F(Win32WindowTest, PictureBoxShowsTheIcon) {
  HWND picture = Control("Picture1");
  // Checks only that the control's user data is set, not what is drawn.
  EXPECT_NE(GetWindowLongPtrW(picture, GWLP_USERDATA), 0);
}

TEST_F(Win32WindowTest, PasswordBoxMasksWithStarsAndHasNoLengthLimit) {
  HWND password = Control("dbPasswd");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(password, GWL_STYLE));
  EXPECT_TRUE(style & ES_PASSWORD);
  EXPECT_EQ(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0), L'*');
  // An edit control starts with a limit of about 32K characters, so one whose limit was never
  // raised fails here.
  EXPECT_GE(static_cast<LONG_PTR>(SendMessageW(password, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFE);
  EXPECT_TRUE(window_->CurrentPassword().empty());
  // The semicolon, space and quote have a meaning in connection strings, and the Japanese letters
  // lie outside ASCII. All of them must come back exactly as typed.
  const std::u16string typed = u"ab c;1\"パスワード";
  for (const char16_t ch : typed) PostMessageW(password, WM_CHAR, ch, 1);
  Pump(*window_);
  EXPECT_EQ(window_->CurrentPassword(), typed);
  // Reading through a fixed buffer shorter than 40000 units would cut the text and fail the
  // comparison.
  const std::wstring long_text(40000, L'x');
  SetWindowTextW(password, long_text.c_str());
  EXPECT_EQ(window_->CurrentPassword(), std::u16string(40000, u'x'));
}

TEST_F(Win32WindowTest, FocusStartsOnCancelAndTabWalksTheOrder) {
  EXPECT_EQ(GetFocus(), Control("CancelButton"));
  // There are four controls but five steps: the last one shows that Tab wraps from CancelButton to
  // Picture1 again.
  for (const char* next : {"Picture1", "Update_Button", "dbPasswd", "CancelButton", "Picture1"}) {
    PressKey(*window_, VK_TAB);
    EXPECT_EQ(GetFocus(), Control(next)) << next;
  }
}

TEST_F(Win32WindowTest, EscapeAndEnterOutsideAButtonDoNothing) {
  for (const char* name : {"CancelButton", "Picture1", "Update_Button", "dbPasswd"}) {
    SCOPED_TRACE(name);
    SetFocus(Control(name));
    PressKey(*window_, VK_ESCAPE);
    EXPECT_TRUE(IsWindowVisible(window_->hwnd()));
    EXPECT_EQ(GetFocus(), Control(name));
  }
  for (const char* name : {"Picture1", "dbPasswd"}) {
    SCOPED_TRACE(name);
    SetFocus(Control(name));
    // No answers are scripted because no box may appear. Enter on the two buttons is left out
    // here, as it presses them; other tests cover that.
    BoxAnswerer answerer({});
    PressKey(*window_, VK_RETURN);
    EXPECT_TRUE(answerer.seen().empty());
    EXPECT_TRUE(IsWindowVisible(window_->hwnd()));
  }
  EXPECT_FALSE(QuitPosted());
  EXPECT_TRUE(provider_.calls().empty());
}

// Each key gets its own fixture and so a fresh window, which is needed because the press destroys
// it.
class Win32CancelKeyTest : public Win32WindowTest, public testing::WithParamInterface<WORD> {};

TEST_P(Win32CancelKeyTest, CancelButtonEndsTheProgram) {
  // Right after start the focus is on CancelButton.
  PressKey(*window_, GetParam());
  // The window reports a null handle once destroyed. The quit message is still there for the next
  // line because Pump posts it again.
  EXPECT_EQ(window_->hwnd(), nullptr);
  EXPECT_TRUE(QuitPosted());
}

INSTANTIATE_TEST_SUITE_P(Keys, Win32CancelKeyTest, testing::Values(VK_RETURN, VK_SPACE));

TEST_F(Win32WindowTest, CloseBoxEndsTheProgram) {
  // This is the command the close box and the system menu send. SendMessageW returns after it has
  // been handled, so no Pump is needed.
  SendMessageW(window_->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(window_->hwnd(), nullptr);
  EXPECT_TRUE(QuitPosted());
}

TEST_F(Win32WindowTest, EnterOnUpdateStartsARunThatCancelLeavesUntouched) {
  // Both rounds use the same window, so the second also shows that a cancelled run leaves the
  // button ready to start another.
  for (const Answer answer : {Answer::kEscape, Answer::kCloseBox}) {
    BoxAnswerer answerer({answer});
    SetFocus(Control("Update_Button"));
    PressKey(*window_, VK_RETURN);
    const auto seen = answerer.seen();
    // ASSERT stops the test here when no box came up, so that seen[0] is not read from an empty
    // list.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].answered);
    EXPECT_TRUE(provider_.calls().empty());
    EXPECT_TRUE(IsWindowVisible(window_->hwnd()));
  }
}

TEST_F(Win32WindowTest, ConfirmedRunAsksThenReportsCompletion) {
  SetWindowTextW(Control("dbPasswd"), L"typed;\"before");
  BoxAnswerer answerer({Answer::kReturn, Answer::kReturn});
  PressUpdateButton();
  const auto seen = answerer.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(
      seen[0].text,
      L"TAVIServer.mdbのバックアップは行いましたか？\r\n"
      L"バックアップを行っていない場合は処理をキャンセルして先にバックアップを行ってください。");
  EXPECT_EQ(seen[0].button_ids, (std::vector<int>{IDOK, IDCANCEL}));
  EXPECT_EQ(seen[0].default_id, IDOK);
  EXPECT_EQ(seen[0].icon, LoadIconW(nullptr, IDI_QUESTION));
  EXPECT_EQ(seen[1].text, L"処理を終了しました。");
  EXPECT_EQ(seen[1].button_ids, std::vector<int>{IDOK});
  EXPECT_EQ(seen[1].icon, LoadIconW(nullptr, IDI_INFORMATION));
  for (const auto& box : seen) {
    EXPECT_TRUE(box.answered);
    EXPECT_EQ(box.owner, window_->hwnd());
    EXPECT_TRUE(box.owner_disabled);
  }
  // The run reached the file, and the window is as it was.
  EXPECT_FALSE(provider_.Trace("Table.Columns.Append").empty());
  EXPECT_EQ(provider_.open_accesses(), 0);
  EXPECT_TRUE(IsWindowEnabled(window_->hwnd()));
  EXPECT_EQ(window_->CurrentPassword(), u"typed;\"before");
  EXPECT_EQ(GetFocus(), Control("Update_Button"));
}

TEST_F(Win32WindowTest, ADatabaseInUseEndsWithTheWarningBoxThatSaysWhatToClose) {
  provider_.database().hold_refusal = schema::AccessRefusal::kInUse;
  BoxAnswerer answerer({Answer::kReturn, Answer::kReturn});
  PressUpdateButton();
  const auto seen = answerer.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].text,
            L"TAVIServer.mdbはほかのプログラムが使用中のため、変更できませんでした。\r\n"
            L"受注サーバーなどTAVIServer."
            L"mdbを使うプログラムをすべて終了してから、もう一度実行してください。");
  EXPECT_EQ(seen[1].icon, LoadIconW(nullptr, IDI_WARNING));
  EXPECT_TRUE(provider_.Trace("Catalog.ActiveConnection").empty());
}

// Changes the file could not take are named in a warning box, not the
// completion message.
TEST_F(Win32WindowTest, ChangesNotMadeEndWithTheWarningBoxThatNamesThem) {
  std::erase_if(provider_.database().tables, [](const auto& t) { return t.name == u"Master"; });
  BoxAnswerer answerer({Answer::kReturn, Answer::kReturn});
  PressUpdateButton();
  const auto seen = answerer.seen();
  ASSERT_EQ(seen.size(), 2u);
  const std::wstring& text = seen[1].text;
  EXPECT_EQ(text.rfind(L"TAVIServer.mdbの更新の一部を行えませんでした。", 0), 0u) << text.size();
  EXPECT_NE(text.find(L"・Masterテーブルへのフィールド「消費税区分」「税率」"), std::wstring::npos);
  EXPECT_EQ(text.find(L"処理を終了しました。"), std::wstring::npos);
  EXPECT_EQ(seen[1].button_ids, std::vector<int>{IDOK});
  EXPECT_EQ(seen[1].icon, LoadIconW(nullptr, IDI_WARNING));
  EXPECT_EQ(seen[1].owner, window_->hwnd());
}

TEST_F(Win32WindowTest, EveryPasswordAccessReadsTheBox) {
  // The file's password contains a semicolon and a quote. If the run passed it on cut or badly
  // quoted it would not match, and the second box would not report completion.
  provider_.database().password = u"pa;ss\"word";
  SetWindowTextW(Control("dbPasswd"), L"pa;ss\"word");
  BoxAnswerer answerer({Answer::kReturn, Answer::kReturn});
  PressUpdateButton();
  const auto seen = answerer.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].text, L"処理を終了しました。");
  EXPECT_FALSE(provider_.Trace("Table.Columns.Append").empty());
}

TEST_F(Win32WindowTest, AMissingDatabaseEndsWithTheWarningBoxThatSaysSo) {
  provider_.database().file_present = false;
  BoxAnswerer answerer({Answer::kReturn, Answer::kReturn});
  PressUpdateButton();
  const auto seen = answerer.seen();
  ASSERT_EQ(seen.size(), 2u);
  // The folder it looked in, the current one, named between the two lines.
  wchar_t folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  EXPECT_EQ(seen[1].text, std::wstring(L"このフォルダにTAVIServer.mdbが見つかりませんでした。\r\n"
                                       L"探したフォルダ：") +
                              folder +
                              L"\r\nTAVIServer.mdbと同じフォルダでプログラムを起動してください。");
  EXPECT_EQ(seen[1].button_ids, std::vector<int>{IDOK});
  EXPECT_EQ(seen[1].icon, LoadIconW(nullptr, IDI_WARNING));
  EXPECT_TRUE(IsWindowVisible(window_->hwnd()));
}

// An error that is no refusal of the database ends the program, never
// without a box that says so, with the error's own text on its last line.
TEST(Win32WindowFailureTest, AnUnexpectedErrorEndsTheProgramWithABoxSayingWhy) {
  app_test::ThrowingProvider throwing;
  ConvertWindow window(throwing, GetModuleHandleW(nullptr));
  window.Show(SW_SHOWNORMAL);
  SetForegroundWindow(window.hwnd());
  Pump(window);
  BoxAnswerer answerer({Answer::kReturn, Answer::kReturn});
  SetFocus(window.Control(app::ControlRole::kRunButton));
  PressKey(window, VK_SPACE);
  const auto seen = answerer.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].text.rfind(L"予期しないエラーが起きたため、DizUdedevを終了します。\r\n", 0), 0u)
      << seen[1].text.size();
  const std::wstring detail = L"\r\n詳細：unexpected failure for the test";
  EXPECT_TRUE(seen[1].text.ends_with(detail));
  EXPECT_EQ(seen[1].button_ids, std::vector<int>{IDOK});
  EXPECT_EQ(seen[1].icon, LoadIconW(nullptr, IDI_WARNING));
  // The window is gone and the program's loop ends with status 1.
  EXPECT_EQ(window.hwnd(), nullptr);
  MSG quit;
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 1u);
}

TEST_F(Win32WindowTest, CloseRequestDuringARunIsRefused) {
  BoxAnswerer answerer({Answer::kReturn, Answer::kReturn});
  HWND window = window_->hwnd();
  // Runs while each box is still open. Sending WM_CLOSE directly reaches the window although it is
  // disabled at that moment, so the window itself has to refuse.
  answerer.BeforeEachAnswer([window](HWND) { SendMessageW(window, WM_CLOSE, 0, 0); });
  PressUpdateButton();
  ASSERT_EQ(answerer.seen().size(), 2u);
  // The same handle as before shows that the window survived, and was not closed and built again.
  EXPECT_EQ(window_->hwnd(), window);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_FALSE(QuitPosted());
  // Once the run is over the window closes as usual.
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(window_->hwnd(), nullptr);
}

}  // namespace
