// Window geometry is given in twips, 1440 to the inch: 15 twips are one
// pixel at 96 dpi. The conversion scales with the screen's dpi so the window
// keeps its physical size on a denser screen.
#pragma once

#include <cmath>

namespace app {

// Twips per pixel at the reference density of 96 dpi.
inline constexpr double kTwipsPerPixel = 15.0;
inline constexpr double kReferenceDpi = 96.0;

// A rectangle in twips, measured from the top-left corner of the client area.
struct TwipRect {
  int left;
  int top;
  int width;
  int height;
};

// The same rectangle in pixels of one screen.
struct PixelRect {
  int left;
  int top;
  int width;
  int height;
};

inline int TwipsToPixels(int twips, double dpi) {
  return static_cast<int>(std::lround(twips / kTwipsPerPixel * dpi / kReferenceDpi));
}

inline PixelRect TwipsToPixels(const TwipRect& r, double dpi) {
  return {TwipsToPixels(r.left, dpi), TwipsToPixels(r.top, dpi), TwipsToPixels(r.width, dpi),
          TwipsToPixels(r.height, dpi)};
}

}  // namespace app
