// DizUdedev: shows the window Convert and nothing else; the program ends when
// the window is closed.
#include "app/app_setup.h"
#include "app/convert_window.h"
#include "schema/fake_provider.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  app::SetUpApplication(application);
  // The database platform every run goes to.
  schema::fake::FakeProvider provider;
  app::ConvertWindow window(provider);
  window.show();
  return QApplication::exec();
}
