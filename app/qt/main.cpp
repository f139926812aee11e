// DizUdedev: shows the window Convert and nothing else; the program ends when
// the window is closed, and never without a box saying why when it must end
// on an error.
#include "app/qt/app_setup.h"
#include "app/qt/convert_window.h"
#include "app/qt/message_boxes.h"
#include "schema/jet_provider.h"

#include <QApplication>

#include <exception>
#include <memory>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  app::SetUpApplication(application);
  // The database platform every run goes to: the engine, on TAVIServer.mdb
  // of the folder the program was started in.
  schema::JetProvider provider;
  std::unique_ptr<app::ConvertWindow> window;
  try {
    window = std::make_unique<app::ConvertWindow>(provider);
    window->show();
  } catch (const std::exception& error) {
    return app::ReportWindowNotMade(error.what());
  }
  const int status = QApplication::exec();
  return status != 0 ? status : window->exit_status();
}
