// Makes sure no other program uses a database before this process changes it,
// and that none can write it while the change goes on: another writer of the
// file, a byte-range lock on it or a held Jet lock file `<name>.ldb` refuses
// the change with Error(kInUse) before anything is written. The engine never
// creates a lock file and takes no lock in Jet's byte ranges. Which lock
// means what on each system, and what the check cannot stop: docs/locking.md.
#pragma once

#include <string>

#include "jet/os/env.h"

namespace jet {

// The lock file Jet keeps beside `db_path`: same folder, same base name, the
// extension replaced by (or, without one, extended with) ".ldb".
std::string LockFilePathFor(const std::string& db_path);

// Makes `db`, opened for writing, the only writer until it is closed, then
// checks the other signs. Throws Error(kInUse) naming what was found.
void LockForWriting(os::File& db, const std::string& db_path);

}  // namespace jet
