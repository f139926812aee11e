// The password on Windows: the environment and the console are UTF-16
// already, so a password in any script reaches the engine unchanged.
#include <windows.h>

#include <cstdlib>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "util/console/console_output.h"
#include "util/console/password_source.h"

namespace util::console {
namespace {

HANDLE InputConsole() {
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetConsoleMode(handle, &mode) == 0)
    return nullptr;
  return handle;
}

// The console and its mode before echo was turned off, for the handler of
// Ctrl+C and of the console window closing.
HANDLE quiet_console = nullptr;
DWORD saved_mode = 0;

// The console's input mode outlives the program: put echo back before the
// default handler ends the program, so the command prompt echoes again.
BOOL WINAPI RestoreOnCtrl(DWORD) {
  SetConsoleMode(quiet_console, saved_mode);
  return FALSE;
}

// Turns console echo off for its lifetime and restores the previous mode, on
// return, when reading throws, and when Ctrl+C, Ctrl+Break or closing the
// console ends the program. Line input stays on: echo cannot be off without
// it, and it gives the person the usual editing keys.
class EchoOff {
 public:
  explicit EchoOff(HANDLE console) {
    if (GetConsoleMode(console, &saved_mode) == 0) return;
    quiet_console = console;
    SetConsoleCtrlHandler(RestoreOnCtrl, TRUE);
    const DWORD quiet = (saved_mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                        ENABLE_PROCESSED_INPUT;
    active_ = SetConsoleMode(console, quiet) != 0;
  }
  ~EchoOff() {
    if (active_) SetConsoleMode(quiet_console, saved_mode);
    SetConsoleCtrlHandler(RestoreOnCtrl, FALSE);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
};

// One line from the console without its line end; no value at the end of
// input (Ctrl+Z) or when the console cannot be read.
std::optional<std::u16string> ReadConsoleLine(HANDLE console) {
  std::u16string line;
  wchar_t chunk[256];
  for (;;) {
    DWORD read = 0;
    if (ReadConsoleW(console, chunk, static_cast<DWORD>(std::size(chunk)), &read, nullptr) == 0 ||
        read == 0) {
      return std::nullopt;
    }
    line.append(reinterpret_cast<const char16_t*>(chunk), read);
    const size_t end = line.find(u'\n');
    if (end != std::u16string::npos) {
      line.erase(end);
      if (!line.empty() && line.back() == u'\r') line.pop_back();
      return line;
    }
  }
}

}  // namespace

std::optional<std::u16string> PasswordFromEnvironment() {
  const wchar_t* value = _wgetenv(L"JET_PASSWORD");
  if (value == nullptr) return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t*>(value));
}

bool CanPromptForPassword() { return InputConsole() != nullptr; }

std::u16string PromptForPassword(const std::string& file) {
  HANDLE console = InputConsole();
  if (console == nullptr) throw std::runtime_error(kNoPasswordEntered);
  WriteError(PasswordPrompt(file));
  std::optional<std::u16string> line;
  {
    EchoOff echo_off(console);
    line = ReadConsoleLine(console);
  }
  WriteError("\n");
  if (!line) throw std::runtime_error(kNoPasswordEntered);
  return *line;
}

}  // namespace util::console
