// What the shell says in Japanese when the engine refuses: one sentence for
// the kind of failure and what to do, with the engine's own detail after it
// for the administrator.
#pragma once

#include <string>

#include "jet/base/error.h"

namespace jet_tool {

std::string EngineErrorText(const jet::Error& error);

}  // namespace jet_tool
