#include "app_setup.h"

#include "app_icon.h"
#include "app_style.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace app {

void SetUpApplication(QApplication& application) {
  QApplication::setStyle(new AppStyle);
  QApplication::setWindowIcon(AppIcon());
  // Every text of the tool is Japanese, so Qt's own texts (the password box's
  // context menu, for one) are too, whatever the locale of the session.
  auto* translator = new QTranslator(&application);
  if (translator->load(QStringLiteral("qtbase_ja"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(translator);
  }
}

}  // namespace app
