// DizUdedev for Windows: shows the window Convert and nothing else; the
// program ends when the window is closed, and never without a box saying why
// when it must end on an error.
#include "app/program_failure_text.h"
#include "app/win32/convert_window.h"
#include "app/win32/message_boxes.h"
#include "schema/jet_provider.h"

#include <windows.h>
#include <commctrl.h>

#include <exception>
#include <memory>

// The parameters are named as the system's headers declare them.
int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, PWSTR, int nShowCmd) {
  // The program is often copied into the database's folder, which other
  // machines may write to: DLLs loaded from here on (also those the system's
  // DLLs load themselves) come from the system folder only. The imports the
  // program starts with are held there by the dependent-load flag in its
  // header.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // The themed buttons and edit box of common controls 6, which the manifest asks for.
  const INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // The database platform every run goes to: the engine, on TAVIServer.mdb
  // of the folder the program was started in.
  schema::JetProvider provider;
  std::unique_ptr<app::win32::ConvertWindow> window;
  try {
    window = std::make_unique<app::win32::ConvertWindow>(provider, hInstance);
    window->Show(nShowCmd);
  } catch (const std::exception& error) {
    app::win32::AskOperator(
        app::RunMessage::kProgramFailure,
        app::ProgramFailureText(app::ProgramFailure::kWindowNotMade, error.what()), nullptr);
    return 1;
  }
  return window->RunMessageLoop();
}
