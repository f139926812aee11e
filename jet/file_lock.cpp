#include "jet/file_lock.h"

#include "jet/error.h"

namespace jet {
namespace {

[[noreturn]] void ThrowInUse(const std::string& db_path, const std::string& why) {
  throw Error(ErrorKind::kInUse, db_path + " is in use by another program: " + why);
}

void CheckLockFile(const std::string& db_path) {
  const std::string ldb_path = LockFilePathFor(db_path);
  std::unique_ptr<os::File> ldb;
  try {
    ldb = os::File::Open(ldb_path, os::OpenMode::kReadOnly);
  } catch (const Error& e) {
    if (e.kind() == ErrorKind::kFileNotFound) return;
    // A lock file we cannot look into might be live; assume it is.
    ThrowInUse(db_path, "its lock file cannot be checked (" + std::string(e.what()) + ")");
  }
  // The flock taken here is released when `ldb` closes at the end of scope.
  if (ldb->OtherProcessHoldsRangeLock() || !ldb->TryLockExclusive())
    ThrowInUse(db_path, "its lock file " + ldb_path + " is held by a running program");
}

}  // namespace

std::string LockFilePathFor(const std::string& db_path) {
  const size_t name_start = db_path.find_last_of('/') + 1;  // 0 when there is no folder
  const size_t dot = db_path.find_last_of('.');
  const bool has_extension = dot != std::string::npos && dot > name_start;
  return (has_extension ? db_path.substr(0, dot) : db_path) + ".ldb";
}

void LockForWriting(os::File& db, const std::string& db_path) {
  if (!db.TryLockExclusive()) ThrowInUse(db_path, "another writer or reader holds it");
  if (db.OtherProcessHoldsRangeLock()) ThrowInUse(db_path, "another process has locked part of it");
  CheckLockFile(db_path);
}

}  // namespace jet
