// Makes sure no other program uses a database before this process changes it.
//
// Three signs of another user are checked, any one of which refuses the
// change with Error(kInUse) before anything is written:
//  - the exclusive flock that every writer of this engine holds on the
//    database file (another instance is writing, or reading with a shared lock);
//  - a byte-range (fcntl) lock held by another process on the database file;
//  - Jet's lock file `<name>.ldb` beside the database, if it exists, held by a
//    live process: locked with fcntl (Jet under Wine, or an Access user on a
//    Samba share, whose Windows byte-range locks Wine and Samba turn into
//    fcntl locks) or with flock (any native program).
// A lock file nobody holds was left behind by a program that stopped without
// cleaning up; it is stale, is not taken for a live user, and is left alone.
// The engine never creates a lock file itself.
//
// On Windows, opening with no sharing would keep Jet out for as long as the
// file is open. Here the locks are advisory: a Jet that opens the database
// after the check is not stopped, so the check only guards the moment a
// change starts.
#pragma once

#include <string>

#include "jet/os_file.h"

namespace jet {

// The lock file Jet keeps beside `db_path`: same folder, same base name, the
// extension replaced by (or, without one, extended with) ".ldb".
std::string LockFilePathFor(const std::string& db_path);

// Takes an exclusive lock on `db`, held until `db` is closed, then checks the
// other signs. Throws Error(kInUse) naming what was found. Converting a shared
// lock that `db` already holds may drop it when the exclusive one is refused.
void LockForWriting(os::File& db, const std::string& db_path);

}  // namespace jet
