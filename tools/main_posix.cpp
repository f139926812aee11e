// `jet` on POSIX systems: the command line and the terminal are UTF-8 already.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/shell.h"

int main(int argc, char** argv) {
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  return jet_tool::RunShell(std::vector<std::string>(argv + 1, argv + argc));
}
