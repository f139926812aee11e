#include <windows.h>

#include "app/console/console_start.h"
#include "util/console/console_output.h"

namespace app {

void StartConsoleProgram() {
  // The imports the program starts with are held to the system folder by the
  // dependent-load flag in its header; this does the same for every DLL
  // loaded from here on, also those the system DLLs load themselves.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  util::console::WriteRedirectedTextInLocalCodePage();
}

}  // namespace app
