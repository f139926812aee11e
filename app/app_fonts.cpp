/*
 * Builds two fonts over one ordered list of gothic families, the window's from a default QFont and
 * the message boxes' from the application's current font.
 */
#include "app_fonts.h"

#include <QApplication>

namespace app {

QStringList GothicFamilies() {
  return {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
          QStringLiteral("IPAGothic"),     QStringLiteral("IPAexGothic"),
          QStringLiteral("VL Gothic"),     QStringLiteral("TakaoGothic"),
          QStringLiteral("Noto Sans CJK JP")};
}

QFont WindowTextFont() {
  QFont font;
  font.setFamilies(GothicFamilies());
  font.setPointSize(9);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  return font;
}

QFont MessageFont() {
  QFont font = QApplication::font();
  // The application's own family stays first, so the gothic names serve as fallbacks.
  QStringList families{font.family()};
  families += GothicFamilies();
  font.setFamilies(families);
  return font;
}

}  // namespace app
