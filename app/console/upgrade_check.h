// tavi-upgrade --check: which batches and changes a run would make to the
// database in the current folder, read without writing anything, for a
// look before a maintenance window or a script that asks whether a shop is
// up to date.
#pragma once

#include <string>

#include "schema/platform.h"

namespace app {

// Exit status of a check.
inline constexpr int kCheckUpToDate = 0;
inline constexpr int kCheckChangesNeeded = 1;
inline constexpr int kCheckCouldNotRead = 4;

// Prints a line per batch (and under it each change it lacks) and a last
// line that says whether the database is up to date; returns one of the
// statuses above.
int CheckUpgrade(schema::Provider& provider, const std::u16string& password);

}  // namespace app
