/*
 * Combines two compiled-in XPM images into one icon, letting Qt choose the size it needs.
 */
#include "app_icon.h"

#include <QPixmap>

namespace app {
namespace {
#include "app/icons/dizudedev_16.xpm"
#include "app/icons/dizudedev_32.xpm"
}  // namespace

QIcon AppIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap(dizudedev_32_xpm));
  icon.addPixmap(QPixmap(dizudedev_16_xpm));
  return icon;
}

}  // namespace app
