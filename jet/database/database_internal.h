// What the engine's own layers reach in a Database beyond its public face
// (database.h): the pager its pages are read through, its Env, the start of
// a change, and the slot of the batch open on it. Private to the engine: code
// above it opens, reads and changes a database through the public headers
// alone.
#pragma once

#include <memory>

#include "jet/database/database.h"
#include "jet/page/change.h"
#include "jet/storage/pager.h"

namespace jet {

Pager& PagerOf(Database& db);
// The Env the database was opened in (OpenOptions::env).
os::Env& EnvOf(Database& db);

// Starts an all-or-nothing change (change.h). Throws Error(kReadOnly) for
// a database opened without `writable` and for Jet 3 files, Error(kInUse)
// when another program uses the database. The first change of this handle
// checks the structure every change relies on first (structure_check.h):
// Error(kDamaged) naming the page, or Error(kTooLarge), and nothing is
// written.
std::unique_ptr<Change> BeginChange(Database& db);

// The batch open on `db`, or nullptr; only Batch sets it (jet/table/batch.h).
Batch*& OpenBatchOf(Database& db);

}  // namespace jet
