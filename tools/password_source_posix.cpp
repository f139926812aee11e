// The password on POSIX systems: the environment and the terminal give
// bytes, which are read as UTF-8.
#include "tools/password_source.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "tools/console_output.h"
#include "util/utf8.h"

namespace jet_tool {
namespace {

std::u16string DecodeOrThrow(const std::string& utf8, const char* where) {
  auto text = util::ParseUtf8(utf8);
  if (!text) throw std::runtime_error(std::string(where) + " is not valid UTF-8");
  return *text;
}

// Turns terminal echo off for its lifetime and restores the previous mode,
// also when reading throws.
class EchoOff {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

std::optional<std::u16string> PasswordFromEnvironment() {
  const char* value = std::getenv("JET_PASSWORD");
  if (value == nullptr) return std::nullopt;
  return DecodeOrThrow(value, "JET_PASSWORD");
}

bool CanPromptForPassword() { return isatty(STDIN_FILENO) == 1; }

std::u16string PromptForPassword(const std::string& file) {
  WriteError("Password for " + file + ": ");
  std::string line;
  bool ok = false;
  {
    EchoOff echo_off;
    ok = static_cast<bool>(std::getline(std::cin, line));
  }
  WriteError("\n");
  if (!ok) throw std::runtime_error("no password was entered");
  return DecodeOrThrow(line, "the password");
}

}  // namespace jet_tool
