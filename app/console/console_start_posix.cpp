#include "app/console/console_start.h"

namespace app {

// Shared libraries are found by the dynamic loader's own rules, and the
// terminal, files and pipes all take UTF-8.
void StartConsoleProgram() {}

}  // namespace app
