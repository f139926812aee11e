// What assistive technology is told about the window beyond what its
// controls show: the window is a dialog, the password box is named by the
// label above it (the control with ControlRole::kPasswordLabel), and the
// picture box, which takes the focus in its turn but shows only an icon, has
// a name of its own.
#pragma once

#include <string_view>

namespace app {

// The picture box's name: it shows the program's icon.
inline constexpr std::u16string_view kPictureBoxName = u"TAVIConvertのアイコン";

}  // namespace app
