// The fixed face of the window Convert: its caption, its client size, its text
// font and every control's name, role, text and place, in twips. The rows are
// in tab-index order; each front end walks this table once to build the
// window, so the Qt and the Win32 window cannot drift apart.
#pragma once

#include "twips.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace app {

enum class ControlKind { kCommandButton, kLabel, kPictureBox, kTextBox };

// What a control is for. The front ends find a control by its role: to wire
// the buttons, to read the password, and to tell assistive technology what
// names the password box and the picture box. A control's name is the form's
// own; it is only shown, as the object name Qt hands to assistive technology.
enum class ControlRole {
  kCancelButton,   // closes the window
  kPurposeText,    // what the program adds to the database
  kPlacementText,  // the program belongs in the database's folder
  kIcon,           // the program's icon
  kRunButton,      // starts an upgrade run
  kClickOnceText,  // press the run button once
  kPasswordLabel,  // the text that names the password box
  kPasswordBox,    // the database password
};

// Which font a control is drawn in: the window's Japanese gothic, or the
// platform's default (the password box sets none of its own).
enum class ControlFont { kGothic, kPlatformDefault };

// Labels hold a tab index but never take the focus; every other control takes
// it in its turn, the picture box too (though it draws no focus frame).
constexpr bool TakesFocus(ControlKind kind) { return kind != ControlKind::kLabel; }

// A font as the window's design gives it: face, size in points, weight (400
// is normal; never italic, underlined or struck out) and Windows character set.
struct FontSpec {
  std::u16string_view face;
  int points;
  int weight;
  int charset;
};

// "ＭＳ ゴシック" at 9 points, normal weight, with the Shift_JIS character set (128).
inline constexpr FontSpec kGothicFont = {u"ＭＳ ゴシック", 9, 400, 128};

struct ControlSpec {
  std::string_view name;
  ControlRole role;
  ControlKind kind;
  std::u16string_view text;
  TwipRect place;
  ControlFont font;
};

inline constexpr std::u16string_view kWindowCaption = u"TAVIServer.mdb_Update";
inline constexpr int kClientWidthTwips = 6660;
inline constexpr int kClientHeightTwips = 3090;

// clang-format off
inline constexpr std::array<ControlSpec, 8> kControls = {{
  {"CancelButton",  ControlRole::kCancelButton,   ControlKind::kCommandButton, u"キャンセル",
   {4800, 2280, 1575, 375}, ControlFont::kGothic},
  {"Label2",        ControlRole::kPurposeText,    ControlKind::kLabel,
   u"このプログラムは、TAVIServer.mdbにVersion6.0.0以降に追加されたフィールドを追加するためのものです。",
   { 960,  240, 5415, 495}, ControlFont::kGothic},
  {"Label1",        ControlRole::kPlacementText,  ControlKind::kLabel,
   u"必ずこのプログラム（DizUdedev.exe）は、TAVIServer.mdbと同じフォルダに置いてください。",
   { 960,  840, 5415, 495}, ControlFont::kGothic},
  {"Picture1",      ControlRole::kIcon,           ControlKind::kPictureBox,    u"",
   { 240,  240,  495, 495}, ControlFont::kPlatformDefault},
  {"Update_Button", ControlRole::kRunButton,      ControlKind::kCommandButton, u"TAVIServer更新",
   {2880, 2280, 1695, 375}, ControlFont::kGothic},
  {"Label3",        ControlRole::kClickOnceText,  ControlKind::kLabel,
   u"更新ボタンは一度だけクリックしてください。データベースが既に更新されている場合は、エラーとなります。",
   { 960, 1440, 5415, 375}, ControlFont::kGothic},
  {"Label4",        ControlRole::kPasswordLabel,  ControlKind::kLabel,
   u"データベースパスワード",
   { 480, 2040, 2175, 255}, ControlFont::kGothic},
  {"dbPasswd",      ControlRole::kPasswordBox,    ControlKind::kTextBox,       u"",
   { 480, 2400, 1815, 375}, ControlFont::kPlatformDefault},
}};
// clang-format on

// The row of the control with `role`; kControls.size() when no row has it.
constexpr size_t ControlIndex(ControlRole role) {
  size_t i = 0;
  while (i < kControls.size() && kControls[i].role != role) ++i;
  return i;
}

constexpr bool RolesAreDistinct() {
  for (size_t i = 0; i < kControls.size(); ++i) {
    if (ControlIndex(kControls[i].role) != i) return false;
  }
  return true;
}
static_assert(RolesAreDistinct(), "two controls have the same role");

// The front ends take these controls for what their role says they are (a
// row missing for one of them fails here too).
static_assert(kControls[ControlIndex(ControlRole::kCancelButton)].kind ==
              ControlKind::kCommandButton);
static_assert(kControls[ControlIndex(ControlRole::kRunButton)].kind == ControlKind::kCommandButton);
static_assert(kControls[ControlIndex(ControlRole::kPasswordLabel)].kind == ControlKind::kLabel);
static_assert(kControls[ControlIndex(ControlRole::kPasswordBox)].kind == ControlKind::kTextBox);
static_assert(kControls[ControlIndex(ControlRole::kIcon)].kind == ControlKind::kPictureBox);

}  // namespace app
