// Makes sure no other program uses a database before this process changes it,
// and that none can write it while the change goes on.
//
// Any one of these signs of another user refuses the change with
// Error(kInUse) before anything is written:
//  - another writer of the database file. On POSIX systems every writer of
//    this engine holds an exclusive flock on it from the start of its first
//    change until it closes the file. On Windows a file opened for writing is
//    opened sharing reads only: while it is open no other program can open it
//    for writing, and the open itself is refused (kInUse) while another
//    program has it open for writing, as Jet always has, even for a user who
//    only reads;
//  - on POSIX systems, a byte-range (fcntl) lock held by another process on
//    the database file: Jet under Wine, or Access on a Samba share, whose
//    Windows byte-range locks Wine and Samba turn into fcntl locks. They are
//    looked for with F_GETLK, which takes no lock;
//  - Jet's lock file `<name>.ldb` beside the database, if it exists, held by a
//    running program (Env::LockFileHeld): locked with fcntl or flock on POSIX
//    systems; open at all on Windows, where the test is an open that shares
//    nothing, closed at once. It can only refuse a Jet program that starts in
//    that instant, and such a program could not open the database for writing
//    anyway, since this process already has it.
// A lock file nobody holds was left behind by a program that stopped without
// cleaning up; it is stale, is not taken for a live user, and is left alone.
// The engine never creates a lock file itself, and takes no lock in Jet's
// byte ranges, so it never makes Jet's own lock calls fail.
//
// On POSIX systems the locks are advisory: a Jet under Wine that opens the
// database after the check is not stopped, so there the check guards the
// moment a change starts. On Windows the sharing mode is kept by the system
// for as long as the file is open.
#pragma once

#include <string>

#include "jet/env.h"

namespace jet {

// The lock file Jet keeps beside `db_path`: same folder, same base name, the
// extension replaced by (or, without one, extended with) ".ldb".
std::string LockFilePathFor(const std::string& db_path);

// Makes `db`, opened for writing, the only writer until it is closed, then
// checks the other signs. Throws Error(kInUse) naming what was found.
void LockForWriting(os::File& db, const std::string& db_path);

}  // namespace jet
