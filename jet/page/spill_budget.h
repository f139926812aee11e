// How many staged pages a change holds before it spills them to the file
// (change.h). Apart from change.h, because a database's open options name the
// budget too (database.h) and they are part of the engine's public face.
#pragma once

#include <cstddef>

namespace jet {

// Staged pages a change holds before it spills: 2048 pages of 4 KB are 8 MB,
// small beside the 64 MB a change on a large database may take in all, and
// large enough that a spill, with its journal sync, comes seldom.
inline constexpr size_t kSpillBudgetPages = 2048;
// Pages a spill keeps in memory: those edited last, whose writable images
// callers may still hold (see PageSpace::Edit).
inline constexpr size_t kPagesKeptAtSpill = 16;

}  // namespace jet
