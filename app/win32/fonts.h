// The window's fonts at the density of the screen the window is on.
#pragma once

#include "app/convert_layout.h"

#include <windows.h>

namespace app::win32 {

// A font of the window's design ("ＭＳ ゴシック" 9 pt for the texts).
HFONT CreateDesignFont(const FontSpec& font, UINT dpi);

// The system's default GUI font, for the control that sets none of its own.
HFONT CreateDefaultGuiFont(UINT dpi);

}  // namespace app::win32
