// The engine's one clock: the local time that schema changes stamp on the
// catalog (DateCreate, DateUpdate). Tests fix it so that the same series of
// changes writes the same bytes on every run.
#pragma once

#include <optional>

#include "jet/base/value.h"
#include "jet/os/env.h"

namespace jet {

// The current local time of `env` as an OLE date (days since 1899-12-30), to
// the second; the fixed time instead while one is set.
DateTime LocalNow(os::Env& env);

// Makes LocalNow return `fixed` from now on; no value goes back to the real
// clock. For tests only; not thread-safe against concurrent changes.
void SetClockForTesting(std::optional<DateTime> fixed);

}  // namespace jet
