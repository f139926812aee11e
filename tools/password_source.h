// Where `jet` takes a database password from: never the command line, where
// other users could read it in the process list.
#pragma once

#include <optional>
#include <string>

namespace jet_tool {

// The value of JET_PASSWORD as UTF-16; no value when it is not set. Throws
// std::runtime_error when it is not valid UTF-8.
std::optional<std::u16string> PasswordFromEnvironment();

// Whether a person can be asked: standard input is a terminal.
bool CanPromptForPassword();

// Asks on standard error and reads one line from standard input with echo
// turned off. Throws std::runtime_error when nothing can be read.
std::u16string PromptForPassword(const std::string& file);

}  // namespace jet_tool
