// Makes sure no other program uses a database before this process changes it,
// and that none can write it while the change goes on: another writer of the
// file, a byte-range lock on it or a held Jet lock file `<name>.ldb` refuses
// the change with Error(kInUse) before anything is written. The engine never
// creates a lock file and takes no lock in Jet's byte ranges. Which lock
// means what on each system, and what the check cannot stop: docs/locking.md.
//
// This engine's readers and its changes keep out of each other with the lock
// on its own byte (os::RangeLock): a reader holds it shared from its open to
// its close, a change exclusive from its start until it is committed or
// undone, so that no reader reads a file a change has half written. Each
// side waits a bounded time for the other, then refuses with Error(kInUse).
#pragma once

#include <chrono>
#include <string>

namespace jet {

namespace os {
class File;
}

// The lock file Jet keeps beside `db_path`: same folder, same base name, the
// extension replaced by (or, without one, extended with) ".ldb".
std::string LockFilePathFor(const std::string& db_path);

// Makes `db`, opened for writing, the only writer until it is closed, then
// checks the other signs (the lock file, in db.env()). Throws Error(kInUse)
// naming what was found.
void LockForWriting(os::File& db, const std::string& db_path);

// How long a reader waits for a change of another handle to end, and a
// change for the readers to finish, before it refuses: long enough for a
// batch of an upgrade or a short read, short enough for an operator.
inline constexpr std::chrono::milliseconds kDefaultLockWait{5000};

// Holds `db` shared against changes: waits up to `wait` while a change of
// another handle is open, then throws Error(kInUse) with nothing locked.
void LockForReading(os::File& db, const std::string& db_path, std::chrono::milliseconds wait);
// Makes `db`, opened for writing, the only handle that reads or writes
// through the engine: waits up to `wait` for the readers to finish (and,
// holding it shared already, keeps that lock meanwhile), then throws
// Error(kInUse) with the lock as it was.
void LockForChange(os::File& db, const std::string& db_path, std::chrono::milliseconds wait);
// Ends LockForChange: readers may come in again, and `db` reads on with
// them. Never throws; the lock drops at worst, when the system refuses.
void EndChangeLock(os::File& db) noexcept;

}  // namespace jet
