// Where the shell's text goes. All text is UTF-8 and is passed in whole
// characters (a call never ends inside one). A file or a pipe receives the
// bytes unchanged, so the output of a command is the same on every platform;
// a Windows console is given the text as UTF-16, which it shows whatever its
// code page is.
#pragma once

#include <string_view>

namespace jet_tool {

// Standard output, buffered until FlushOutput.
void WriteOutput(std::string_view utf8);

// Standard error, written at once (after what standard output holds, so the
// two keep their order on a terminal).
void WriteError(std::string_view utf8);

// False when standard output could not take everything written to it.
bool FlushOutput();

}  // namespace jet_tool
