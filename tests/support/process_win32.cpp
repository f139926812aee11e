/*
 * Terminates the calling process, with kKilledExitCode as the code its parent reads.
 */
#include <windows.h>

#include "tests/support/process.h"

namespace jet::testing {

void KillThisProcess() {
  ::TerminateProcess(::GetCurrentProcess(), kKilledExitCode);
  ::ExitProcess(kKilledExitCode);  // not reached
}

}  // namespace jet::testing
