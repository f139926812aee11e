// Runs another program and captures what it prints, for the tests that
// compare our reader with independent ones.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace oracle {

struct CommandResult {
  int exit_status = -1;  // -1: killed by a signal or not run
  std::string out;
  std::string err;
};

// `argv[0]` is the program path. `environment` adds variables for this run
// only. Arguments reach the program unchanged (no shell interpretation).
CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment = {});

// One line for a failure message: the command and its standard error.
std::string Describe(const std::vector<std::string>& argv, const CommandResult& result);

}  // namespace oracle
