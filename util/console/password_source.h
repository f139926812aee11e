// Where `jet` and `tavi-upgrade` take a database password from: never the
// command line, where other users could read it in the process list.
#pragma once

#include <optional>
#include <string>

namespace util::console {

// The value of JET_PASSWORD as UTF-16; no value when it is not set. On POSIX
// systems the environment holds bytes, read as UTF-8: throws
// std::runtime_error when they are not valid UTF-8.
std::optional<std::u16string> PasswordFromEnvironment();

// Whether a person can be asked: standard input is a terminal (a console on
// Windows; a file, a pipe or the NUL device is not).
bool CanPromptForPassword();

// Asks on standard error and reads one line from the terminal with echo
// turned off; the terminal's mode is put back however the prompt ends (a
// line, the end of input, Ctrl-C or another signal that ends the program).
// Throws std::runtime_error when nothing can be read.
std::u16string PromptForPassword(const std::string& file);

// The prompt's text, the same on every platform: the operator reads it.
inline std::string PasswordPrompt(const std::string& file) {
  return file + "のデータベースパスワード: ";
}

// The error when the prompt got no line.
inline constexpr char kNoPasswordEntered[] = "データベースパスワードが入力されませんでした";

}  // namespace util::console
