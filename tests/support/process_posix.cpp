#include <signal.h>
#include <unistd.h>

#include "tests/support/process.h"

namespace jet::testing {

void KillThisProcess() {
  ::kill(::getpid(), SIGKILL);
  ::_exit(137);  // not reached
}

}  // namespace jet::testing
