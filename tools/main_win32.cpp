// `jet` on Windows. `main`'s arguments arrive in the ANSI code page, where
// Japanese file and table names become "?", so the entry point is `wmain`
// (linked with -municode) and turns the UTF-16 arguments into UTF-8.
// Standard output and error are put in binary mode: in text mode the C
// library writes CR LF for every LF, and a dump redirected to a file would
// differ from the same dump made on Linux.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/shell.h"
#include "util/wide_text.h"

int wmain(int argc, wchar_t** argv) {
  // A jet.exe beside a shared database must not load a DLL planted there:
  // DLLs loaded from here on come from the system folder only (the imports
  // it starts with are held there by the dependent-load flag in its header).
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    // A lone surrogate, which a Windows file name may hold but UTF-8
    // cannot, becomes U+FFFD.
    args.push_back(util::Utf8FromWide(argv[i]));
  }
  return jet_tool::RunShell(args);
}
