// The fault-injecting file layer of the tests: an Env that sits between the
// engine and the platform's own, lets every call through until faults are
// armed, and then fails the k-th read, write or sync, fills the disk, refuses
// writable opens, or kills the process at the k-th write with or without a
// power cut. A test gives it to each database it opens for faults
// (OpenOptions::env) and opens its other files through it; the faults armed
// cover every file opened through it, also those opened before they were
// armed. There is one in each test program, and one plan armed at a time.
#pragma once

#include <cstdint>

#include "jet/os/env.h"

namespace jet::testing {

// The fault-injecting Env, over the platform's own.
os::Env& FaultInjectingEnv();

// Counts are 1-based: fail_write_at = 3 makes the third write after
// ArmFaults() fail. A persistent fault keeps failing every later call of
// that kind, as a dead disk would. With no_space, writes that would grow any
// file past `space_limit` bytes fail as on a full disk.
struct FaultPlan {
  int fail_read_at = 0;
  int fail_write_at = 0;
  int fail_sync_at = 0;  // folder syncs count as syncs
  bool persistent = false;
  bool no_space = false;
  uint64_t space_limit = 0;
  // When set, the process is killed instead of failing the call: this is how
  // crash tests stop a writer mid-change.
  bool crash_instead = false;
  // With crash_instead, the crash is a power cut: writes and truncations not
  // yet made durable by a Sync of their file are lost, all of them when
  // `power_cut_seed` is 0, otherwise all but a pseudo-random subset chosen by
  // the seed (the system may have written some back already, in any order).
  // Folder changes (create, remove) are taken as durable. For small test
  // files only: the content of each file at its last sync is kept in memory.
  bool power_cut = false;
  uint32_t power_cut_seed = 0;
  // With power_cut and a seed: a write the seed keeps may be kept in part,
  // each 512-byte sector of the file it covers kept or lost on its own, as a
  // disk that loses power in the middle of a write leaves it.
  bool torn_sectors = false;
  // Opening a file for writing (kReadWrite) or creating one fails, as on a
  // read-only medium or a file without write permission.
  bool read_only_media = false;
  // The write that fails, or at which the process is killed, puts the first
  // half of its sectors (rounded down) in the file first, as a write of many
  // pages cut short by an error or a kill leaves it; a write of one sector
  // puts nothing. With a power cut, that part may be lost like any other
  // write not yet synced.
  bool torn_write = false;
};

struct FaultCounters {
  int reads = 0;
  int writes = 0;
  int syncs = 0;
};

void ArmFaults(const FaultPlan& plan);
void DisarmFaults();
FaultCounters FaultCountersSinceArm();

}  // namespace jet::testing
