/*
 * Derives the name of Jet's lock file from a database path, and refuses a write when a lock on the
 * database or that lock file shows another program at work.
 */
#include "jet/os/file_lock.h"

#include "jet/base/error.h"

namespace jet {
namespace {

[[noreturn]] void ThrowInUse(const std::string& db_path, const std::string& why) {
  throw Error(ErrorKind::kInUse, db_path + " is in use by another program: " + why);
}

}  // namespace

std::string LockFilePathFor(const std::string& db_path) {
  const size_t name_start = db_path.find_last_of("/\\:") + 1;  // 0 when there is no folder
  const size_t dot = db_path.find_last_of('.');
  // A dot in a folder name is no extension, nor is a dot that starts the name: "a.b/c" has dot 1
  // before name_start 4, so it becomes "a.b/c.ldb".
  const bool has_extension = dot != std::string::npos && dot > name_start;
  return (has_extension ? db_path.substr(0, dot) : db_path) + ".ldb";
}

void LockForWriting(os::File& db, const std::string& db_path) {
  switch (db.TryLockForWriting()) {
    case os::WriterLock::kTaken: break;
    case os::WriterLock::kHeldByWriter: ThrowInUse(db_path, "another writer or reader holds it");
    case os::WriterLock::kRangeLocked: ThrowInUse(db_path, "another process has locked part of it");
  }
  const std::string ldb_path = LockFilePathFor(db_path);
  if (os::CurrentEnv().LockFileHeld(ldb_path))
    ThrowInUse(db_path, "its lock file " + ldb_path + " is held by a running program");
}

}  // namespace jet
