// DizUdedev: shows the window Convert and nothing else; the program ends when
// the window is closed.
#include "app/qt/app_setup.h"
#include "app/qt/convert_window.h"
#include "schema/jet_provider.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  app::SetUpApplication(application);
  // The database platform every run goes to: the engine, on TAVIServer.mdb
  // of the folder the program was started in.
  schema::JetProvider provider;
  app::ConvertWindow window(provider);
  window.show();
  return QApplication::exec();
}
