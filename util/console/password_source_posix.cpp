// The password on POSIX systems: the environment and the terminal give
// bytes, which are read as UTF-8.
#include "util/console/password_source.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "util/console/console_output.h"
#include "util/utf8.h"

namespace util::console {
namespace {

std::u16string DecodeOrThrow(const std::string& utf8, const char* what) {
  auto text = util::ParseUtf8(utf8);
  if (!text) throw std::runtime_error(std::string(what) + "がUTF-8の文字列ではありません");
  return *text;
}

// The signals that end a program at a prompt: Ctrl-C, Ctrl-\, the terminal
// closing, and kill's default.
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

// The terminal's mode before echo was turned off, for the signal handler.
termios saved_mode;

// Puts echo back and ends the program as the signal would have, so that the
// shell the person returns to echoes what they type (and sees the signal in
// the exit status). Only async-signal-safe calls.
void RestoreAndEnd(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  constexpr char kNewline[] = "\n";
  (void)!write(STDERR_FILENO, kNewline, 1);
  struct sigaction as_default {};
  as_default.sa_handler = SIG_DFL;
  sigemptyset(&as_default.sa_mask);
  sigaction(signal_number, &as_default, nullptr);
  raise(signal_number);
}

// Turns terminal echo off for its lifetime and restores the previous mode:
// on return, when reading throws, at the end of input, and when a signal
// ends the program meanwhile.
class EchoOff {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
    struct sigaction restore {};
    restore.sa_handler = RestoreAndEnd;
    sigemptyset(&restore.sa_mask);
    for (int s : kEndingSignals) sigaddset(&restore.sa_mask, s);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i)
      sigaction(kEndingSignals[i], &restore, &previous_[i]);
    termios quiet = saved_mode;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_mode);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i)
      sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  struct sigaction previous_[std::size(kEndingSignals)]{};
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
  WriteError(PasswordPrompt(file));
  std::string line;
  bool ok = false;
  {
    EchoOff echo_off;
    ok = static_cast<bool>(std::getline(std::cin, line));
  }
  WriteError("\n");
  if (!ok) throw std::runtime_error(kNoPasswordEntered);
  return DecodeOrThrow(line, "パスワード");
}

}  // namespace util::console
