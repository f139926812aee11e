// A message box's text as a terminal prints it: UTF-8, its lines joined by
// LF alone, and a line end after the last.
#pragma once

#include <string>
#include <string_view>

#include "util/utf8.h"

namespace app {

inline std::string TerminalText(std::u16string_view box_text) {
  std::string lines;
  for (char c : util::ToUtf8(box_text))
    if (c != '\r') lines += c;
  return lines + "\n";
}

}  // namespace app
