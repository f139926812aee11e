#include "fonts.h"

#include "dpi.h"

#include <algorithm>

namespace app::win32 {

HFONT CreateDesignFont(const FontSpec& font, UINT dpi) {
  LOGFONTW logfont = {};
  // A negative height asks for the character height, which is what points measure.
  logfont.lfHeight = -MulDiv(font.points, static_cast<int>(dpi), 72);
  logfont.lfWeight = font.weight;
  logfont.lfCharSet = static_cast<BYTE>(font.charset);
  logfont.lfOutPrecision = OUT_DEFAULT_PRECIS;
  logfont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  logfont.lfQuality = DEFAULT_QUALITY;
  logfont.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const size_t length = std::min(font.face.size(), static_cast<size_t>(LF_FACESIZE - 1));
  std::copy_n(font.face.data(), length, logfont.lfFaceName);
  return CreateFontIndirectW(&logfont);
}

HFONT CreateDefaultGuiFont(UINT dpi) {
  LOGFONTW logfont = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof logfont, &logfont);
  // The stock font is made for the system's density; a window on another
  // monitor needs it at that monitor's.
  logfont.lfHeight = MulDiv(logfont.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
  return CreateFontIndirectW(&logfont);
}

}  // namespace app::win32
