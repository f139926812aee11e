// Known ways in which the independent readers differ from what Access stored.
// Each excuse is narrow: it names the reader and the defect, and accepts a
// difference only where the oracle's text is exactly what that defect makes
// of our value.
#pragma once

#include <string>

#include "tests/oracle/readers.h"

namespace oracle {

enum class Oracle { kMdbTools, kMdbReader };

// The name of the quirk that explains why `theirs` differs from `ours` for a
// cell of `column`, or an empty string when none does.
std::string ExcuseFor(Oracle oracle, const ColumnInfo& column, const Cell& ours,
                      const Cell& theirs);

}  // namespace oracle
