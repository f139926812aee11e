/*
 * Keeps the roles by name and runs the one the command line asks for, passing on the words after
 * its name; an unknown role gives 97 and an exception 98.
 */
#include <map>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/child_process_platform.h"

namespace jet::testing {
namespace {

std::map<std::string, ChildRole>& Roles() {
  // Created on first use, so registrations from other files' static initializers find it ready.
  static std::map<std::string, ChildRole> roles;
  return roles;
}

}  // namespace

bool RegisterChildRole(const char* name, ChildRole role) {
  Roles()[name] = role;
  return true;
}

int RunChildRoleIfAsked(int argc, char** argv) {
  const std::vector<std::string> args = CommandLineArguments(argc, argv);
  if (args.size() < 3 || args[1] != kChildRoleFlag) return -1;
  auto role = Roles().find(args[2]);
  if (role == Roles().end()) return 97;
  try {
    return role->second({args.begin() + 3, args.end()});
  } catch (...) {
    return 98;
  }
}

}  // namespace jet::testing
