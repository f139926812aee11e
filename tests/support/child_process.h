// Other processes for tests, on every platform: the test program starts
// itself again in a named role (a writer that dies mid-change, a program
// that holds a file the way Jet does), waits until the child says it is
// ready, and later releases it and collects how it ended. Test programs that
// use it link `test_main_with_children`, whose main() runs a role when the
// program is started as a child.
#pragma once

#include <string>
#include <vector>

namespace jet::testing {

using ChildRole = int (*)(const std::vector<std::string>& args);

// Makes `role` startable as a child by `name`; call it at namespace scope:
//   const bool kRegistered = RegisterChildRole("hold", &Hold);
bool RegisterChildRole(const char* name, ChildRole role);

struct ChildEnd {
  bool killed = false;  // ended by the system (KillThisProcess, a signal)
  int exit_code = -1;   // when it exited
};

class ChildProcess {
 public:
  // Starts this program again in `role` with `args` (UTF-8).
  ChildProcess(const std::string& role, const std::vector<std::string>& args);
  // Releases the child if it still runs and waits for it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits until the child calls SignalReady; false when it ended before.
  bool WaitUntilReady();
  // Lets the child's WaitForRelease return, then waits for it to end.
  ChildEnd Finish();

 private:
  struct Handles;
  Handles* handles_;
  bool finished_ = false;
  ChildEnd end_;
};

// In a child: tell the parent that the role has set up, and wait for it.
void SignalReady();
void WaitForRelease();

// For main(): runs the role named on the command line and returns its exit
// code, or returns -1 when the program was not started as a child.
int RunChildRoleIfAsked(int argc, char** argv);

}  // namespace jet::testing
