// A change killed at each of its writes (or syncs) in turn, in forked
// children: for k = 1, 2, ... until a run gets through, a child runs the
// change on its own copy of the file with the fault layer set to kill it at
// its k-th write. Several children run side by side, since every run repeats
// the change's work up to its k-th write. POSIX only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fault_env.h"

namespace jet::testing {

struct CrashSweep {
  bool at_sync = false;       // kill at the k-th sync rather than the k-th write
  int max_k = 5000;           // a change still not through past this fails the test
  unsigned max_children = 8;  // side by side, at most (and at most one a core)
};

// What a child left.
struct CrashedRun {
  int k = 0;
  std::string copy;  // its copy of the file, as it left it, any journal beside it
  bool killed = false;
  // A child with a smaller k got through: this one was killed anyway.
  bool after_a_complete_run = false;
};

// Each child gets `path` + "." + its slot as its copy, holding `before` with
// no journal, and runs `run` on it, which must arm `plan` (ArmFaults) once
// it has opened the database and before the change. A child that throws
// exits non-zero, which fails the test. `visit` sees each child's outcome in
// the order of k. Returns how
// many were killed before the first run that got through: the change was
// killed at its writes 1 to that number.
int KillAtEveryWrite(const CrashSweep& sweep, const std::string& path,
                     const std::vector<uint8_t>& before,
                     const std::function<void(const std::string& copy, const FaultPlan& plan)>& run,
                     const std::function<void(const CrashedRun&)>& visit);

}  // namespace jet::testing
