// Where the text of the terminal programs (`jet` and `tavi-upgrade`) goes.
// All text is UTF-8 and is passed in whole characters (a call never ends
// inside one). A file or a pipe receives the bytes unchanged, so the output
// of a command is the same on every platform; a Windows console is given the
// text as UTF-16, which it shows whatever its code page is.
#pragma once

#include <string_view>

namespace util::console {

// Standard output, buffered until FlushOutput.
void WriteOutput(std::string_view utf8);

// Standard error, written at once (after what standard output holds, so the
// two keep their order on a terminal).
void WriteError(std::string_view utf8);

// False when standard output could not take everything written to it.
bool FlushOutput();

// For a program whose output is text for people rather than data: on
// Windows, what then goes to a file or a pipe is written in the console's
// code page (the ANSI code page when there is no console: CP932 on a
// Japanese Windows), which `type`, `more` and Notepad read, instead of
// UTF-8, which they show as mojibake. Elsewhere, and for a console, nothing
// changes. Call before the first write.
void WriteRedirectedTextInLocalCodePage();

}  // namespace util::console
