/*
 * Builds the window font from the face, size and weight in the shared layout table, and the
 * message font from the application's font, both with the same gothic fallbacks.
 */
#include "app_fonts.h"

#include "app/convert_layout.h"

#include <QApplication>

namespace app {

QStringList GothicFamilies() {
  const QString face =
      QString::fromUtf16(kGothicFont.face.data(), static_cast<qsizetype>(kGothicFont.face.size()));
  // clang-format off
  return {face,                           QStringLiteral("MS Gothic"),
          QStringLiteral("IPAGothic"),    QStringLiteral("IPAexGothic"),
          QStringLiteral("VL Gothic"),    QStringLiteral("TakaoGothic"),
          QStringLiteral("Noto Sans CJK JP")};
  // clang-format on
}

QFont WindowTextFont() {
  QFont font;
  font.setFamilies(GothicFamilies());
  font.setPointSize(kGothicFont.points);
  // Qt 6 weights run from 1 to 1000 with Normal at 400, so the table's 400 needs no conversion.
  font.setWeight(static_cast<QFont::Weight>(kGothicFont.weight));
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  return font;
}

QFont MessageFont() {
  QFont font = QApplication::font();
  QStringList families{font.family()};
  families += GothicFamilies();
  font.setFamilies(families);
  return font;
}

}  // namespace app
