// The commands of `jet`, the engine's shell. Each platform's entry point
// turns its command line into UTF-8 and readies its standard streams, then
// hands over here.
#pragma once

#include <string>
#include <vector>

namespace jet_tool {

// `argv` is the command line without the program name, in UTF-8 (file
// names too: the engine's file layer takes UTF-8 paths). Returns the exit
// status.
int RunShell(const std::vector<std::string>& argv);

}  // namespace jet_tool
