/*
 * Turns the file's lock calls into waits and refusals with Error(kInUse). LockForWriting checks
 * once and fails at the first sign of another user, while LockForReading and LockForChange poll
 * the range lock through TakeWithin until a deadline. EndChangeLock steps down from what
 * LockForChange took. No state is kept here: the lock belongs to the os::File passed in.
 */
#include "jet/os/file_lock.h"

#include <thread>

#include "jet/base/error.h"
#include "jet/os/env.h"

namespace jet {
namespace {

[[noreturn]] void ThrowInUse(const std::string& db_path, const std::string& why) {
  throw Error(ErrorKind::kInUse, db_path + " is in use by another program: " + why);
}

// Neither the system's waiting lock call, which waits without end, nor a
// wakeup on release exists on both systems: the lock is tried again at this
// interval until the wait is over.
constexpr std::chrono::milliseconds kLockRetryInterval{10};

// Tries before it looks at the clock, so a wait of zero still makes one attempt. The last sleep is
// cut to the time left, which gives one more try at the deadline.
bool TakeWithin(os::File& db, os::RangeLock lock, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!db.TrySetRangeLock(lock)) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(kLockRetryInterval, deadline - now));
  }
  return true;
}

std::string Seconds(std::chrono::milliseconds wait) {
  const long long ms = wait.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    // Adding 1000 keeps the leading zeros: 1050 ms leaves 50, "1050" becomes "050", then "05",
    // giving "1.05 s". The remainder is not zero, so the trimming stops at a digit.
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

}  // namespace

std::string LockFilePathFor(const std::string& db_path) {
  const size_t name_start = db_path.find_last_of("/\\:") + 1;  // 0 when there is no folder
  const size_t dot = db_path.find_last_of('.');
  // A dot in a folder name, or one that starts the file name, begins no extension: "a.b/data"
  // gives "a.b/data.ldb" and "dir/.mdb" gives "dir/.mdb.ldb".
  const bool has_extension = dot != std::string::npos && dot > name_start;
  return (has_extension ? db_path.substr(0, dot) : db_path) + ".ldb";
}

void LockForWriting(os::File& db, const std::string& db_path) {
  // ThrowInUse does not return, so no case falls into the next.
  switch (db.TryLockForWriting()) {
    case os::WriterLock::kTaken: break;
    case os::WriterLock::kHeldByWriter: ThrowInUse(db_path, "another writer or reader holds it");
    case os::WriterLock::kRangeLocked: ThrowInUse(db_path, "another process has locked part of it");
  }
  const std::string ldb_path = LockFilePathFor(db_path);
  if (db.env().LockFileHeld(ldb_path))
    ThrowInUse(db_path, "its lock file " + ldb_path + " is held by a running program");
}

void LockForReading(os::File& db, const std::string& db_path, std::chrono::milliseconds wait) {
  if (!TakeWithin(db, os::RangeLock::kShared, wait))
    throw Error(ErrorKind::kInUse, db_path +
                                       " is in use: another program is changing it, and the "
                                       "change did not end within " +
                                       Seconds(wait) + "; read it again once that program is done");
}

void LockForChange(os::File& db, const std::string& db_path, std::chrono::milliseconds wait) {
  if (!TakeWithin(db, os::RangeLock::kExclusive, wait))
    throw Error(ErrorKind::kInUse, db_path +
                                       " is in use: another program is reading it, and did not "
                                       "finish within " +
                                       Seconds(wait) + "; nothing was changed");
}

void EndChangeLock(os::File& db) noexcept {
  try {
    // If the shared lock is refused, letting go entirely keeps the exclusive one from shutting
    // readers out.
    if (!db.TrySetRangeLock(os::RangeLock::kShared)) db.TrySetRangeLock(os::RangeLock::kNone);
  } catch (const Error&) {}
}

}  // namespace jet
