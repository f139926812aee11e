// The words of the box a window program shows when it must end on an error
// that no box of a run covers, so that it never ends without saying why.
#pragma once

#include <string>
#include <string_view>

namespace app {

enum class ProgramFailure {
  kWindowNotMade,  // the window could not be made: nothing was run
  kUnexpected,     // an error no run message covers, during a run
};

// What happened, what became of the database, and the error's own text
// (`detail`, from the system or the engine) on the last line. Lines are
// joined by CR LF.
std::u16string ProgramFailureText(ProgramFailure failure, std::string_view detail);

}  // namespace app
