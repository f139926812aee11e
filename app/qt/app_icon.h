// The application icon: a database cylinder with an upward arrow, 32x32 and
// 16x16 pixels at 16 colours (drawn by icons/draw_icon.py).
#pragma once

#include <QIcon>

namespace app {

QIcon AppIcon();

}  // namespace app
