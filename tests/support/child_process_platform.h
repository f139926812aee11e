// What child_roles.cpp needs of the platform's half of child_process.h.
#pragma once

#include <string>
#include <vector>

namespace jet::testing {

// The flag before the role's name on a child's command line.
inline constexpr const char* kChildRoleFlag = "--child-role";

// The program's arguments as UTF-8, argv[0] first.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace jet::testing
