#include <cstdio>

#include "util/console/console_output.h"

namespace util::console {

void WriteOutput(std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stdout); }

void WriteError(std::string_view utf8) {
  std::fflush(stdout);
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

// Terminals, files and pipes all take UTF-8 here.
void WriteRedirectedTextInLocalCodePage() {}

bool FlushOutput() { return std::fflush(stdout) == 0 && std::ferror(stdout) == 0; }

}  // namespace util::console
