// A console shows UTF-8 bytes as mojibake unless its output code page happens
// to be UTF-8, so text for a console goes through WriteConsoleW; a file or a
// pipe gets the UTF-8 bytes through the C library's streams, which the entry
// point has put in binary mode (no CR before LF), or, for a program that
// asked for it, the text in the local code page.
#include <windows.h>

#include <cstdio>
#include <string>

#include "util/console/console_output.h"
#include "util/wide_text.h"

namespace util::console {
namespace {

// The console behind standard handle `which`, or nullptr when it is a file,
// a pipe or the NUL device (for which _isatty would say yes).
HANDLE ConsoleOf(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetConsoleMode(handle, &mode) == 0) {
    return nullptr;
  }
  return handle;
}

HANDLE OutputConsole() {
  static const HANDLE console = ConsoleOf(STD_OUTPUT_HANDLE);
  return console;
}

HANDLE ErrorConsole() {
  static const HANDLE console = ConsoleOf(STD_ERROR_HANDLE);
  return console;
}

bool WriteToConsole(HANDLE console, std::string_view utf8) {
  if (utf8.empty()) return true;
  const std::wstring wide = util::WideFromUtf8(utf8);
  size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    if (WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written,
                      nullptr) == 0 ||
        written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

bool output_failed = false;

// 0: files and pipes get UTF-8 unchanged; else the code page they get.
UINT redirected_code_page = 0;

std::string InCodePage(std::string_view utf8, UINT code_page) {
  const std::wstring wide = util::WideFromUtf8(utf8);
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

void WriteRedirected(std::string_view utf8, FILE* stream) {
  if (redirected_code_page == 0) {
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
  } else {
    const std::string bytes = InCodePage(utf8, redirected_code_page);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
  }
}

}  // namespace

void WriteOutput(std::string_view utf8) {
  if (HANDLE console = OutputConsole()) {
    if (!WriteToConsole(console, utf8)) output_failed = true;
  } else {
    WriteRedirected(utf8, stdout);
  }
}

void WriteError(std::string_view utf8) {
  std::fflush(stdout);
  if (HANDLE console = ErrorConsole()) {
    WriteToConsole(console, utf8);
  } else {
    WriteRedirected(utf8, stderr);
  }
}

void WriteRedirectedTextInLocalCodePage() {
  // A program started from a command prompt keeps that console when its
  // output is redirected; `type` and `more` there decode by its code page.
  UINT code_page = GetConsoleOutputCP();
  if (code_page == 0) code_page = GetACP();
  redirected_code_page = code_page == CP_UTF8 ? 0 : code_page;
}

bool FlushOutput() {
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && !output_failed;
}

}  // namespace util::console
