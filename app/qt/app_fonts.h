// Fonts of the window and its message boxes.
#pragma once

#include <QFont>
#include <QStringList>

namespace app {

// The window's text font, "ＭＳ ゴシック" at 9 points, followed by the Japanese
// gothic fonts that stand in for it where it is not installed. Naming them
// all keeps Latin letters and kana in the same face: left to fontconfig the
// Latin letters come from a Western sans-serif font.
QStringList GothicFamilies();
QFont WindowTextFont();

// The platform's default font with the same Japanese gothic fallbacks, for
// the message boxes, which do not take the window's font.
QFont MessageFont();

}  // namespace app
