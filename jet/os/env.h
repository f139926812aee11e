// The engine's only door to the operating system: files, locks, folders and
// the clock. A database is opened in an Env (OpenOptions::env, database.h),
// and every file, lock and clock reading of its own goes through that Env or
// a file opened through it (File::env), so that a port to another platform
// is one more implementation of `Env`, and so that a test can give one
// database a wrapper that fails the k-th read, write or sync, fills the disk
// or cuts the power (tests/support/fault_env.h), or keeps files in memory.
// One implementation per platform is compiled in: env_posix.cpp or
// env_win32.cpp. How sharing with other programs works on each is in
// file_lock.h.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace jet::os {

class Env;

enum class OpenMode {
  kReadOnly,   // existing file, reads only
  kReadWrite,  // existing file, reads and writes
};

// What stands in the way of becoming the only writer of a file.
enum class WriterLock {
  kTaken,         // this handle is now the only writer until it is closed
  kHeldByWriter,  // another writer (or a reader that keeps writers out) has it
  kRangeLocked,   // another program holds a byte-range lock on part of it
};

// The lock this engine's readers and writers of a database take on the one
// byte at kEngineLockOffset, which Jet never locks: a reader holds it shared
// from its open to its close, a change exclusive while its pages may be in
// the file half written (file_lock.h, docs/locking.md).
enum class RangeLock {
  kNone,
  kShared,
  kExclusive,  // needs a handle opened for writing
};

// The first offset no 32-bit offset reaches: past Jet's every lock, and past
// every page of a Jet file, which is at most 2 GiB long.
inline constexpr uint64_t kEngineLockOffset = uint64_t{1} << 32;

// Local wall-clock time, to the second.
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// An open file. Paths are UTF-8 on every platform.
class File {
 public:
  virtual ~File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads up to buf.size() bytes at `offset`; returns how many were read,
  // fewer only at the end of the file.
  virtual size_t ReadAt(uint64_t offset, std::span<uint8_t> buf) = 0;
  // Writes all of `data` at `offset` or throws Error(kIo).
  virtual void WriteAt(uint64_t offset, std::span<const uint8_t> data) = 0;
  // Makes every write so far durable: a power cut after Sync returns keeps them.
  virtual void Sync() = 0;
  virtual uint64_t Size() = 0;
  virtual void Truncate(uint64_t size) = 0;

  // Tries to make this handle, opened for writing, the only writer of the
  // file for as long as it stays open. Never waits and never blocks another
  // program's own lock calls.
  virtual WriterLock TryLockForWriting() = 0;

  // Makes this handle's lock on the byte at kEngineLockOffset `lock`,
  // shared or exclusive against every other handle, in this process too.
  // Never waits: false when another handle holds a lock that conflicts, the
  // lock then as it was. Closing the handle drops it, and only that does:
  // closing another handle of the same file leaves it.
  virtual bool TrySetRangeLock(RangeLock lock) = 0;

  const std::string& path() const { return path_; }
  // The Env this file was opened through, where the files that go with it
  // (its journal, its lock file) are looked for and made.
  Env& env() const { return env_; }

 protected:
  File(std::string path, Env& env) : path_(std::move(path)), env_(env) {}

 private:
  std::string path_;
  Env& env_;
};

class Env {
 public:
  virtual ~Env() = default;

  // Throws Error(kFileNotFound) when the path names no file (for the modes
  // that need one), Error(kInUse) when the platform refuses because another
  // program has the file open in a way that excludes this one, Error(kIo) for
  // any other refusal. Never creates a file.
  virtual std::unique_ptr<File> Open(const std::string& path, OpenMode mode) = 0;
  // Creates a new, empty file for reads and writes. Only a new one: when
  // anything at all is at `path` already (a file, a folder, a symbolic link,
  // also one that leads nowhere) it throws Error(kExists) and leaves it as it
  // is, so that a link planted where the engine creates a file can neither
  // redirect its writes nor truncate another file. The new file takes the
  // access rights of the file `permissions_of` (a journal holds copies of its
  // database's pages, so it must be no more readable than the database);
  // an empty `permissions_of` leaves the platform's defaults. On POSIX
  // systems that is the permission bits, given at creation so that no
  // moment exists in which the file is open to more users, and the owner
  // and group, where the process may set them (root may; the group bits
  // are cleared when the group cannot be matched); on Windows the
  // new file inherits its folder's access control list, as every file
  // created there does, and `permissions_of` is not consulted.
  virtual std::unique_ptr<File> CreateNew(const std::string& path,
                                          const std::string& permissions_of) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // Removes a closed file; a missing file is not an error.
  virtual void Remove(const std::string& path) = 0;
  // Makes the folder entry of a created or removed file durable.
  virtual void SyncDirectoryOf(const std::string& path) = 0;

  // True when a running program holds `path` open as its own lock file
  // (Jet's .ldb): with a byte-range or whole-file lock on POSIX systems, open
  // at all on Windows. False when there is no such file, or nobody holds it.
  // Takes nothing that would make the holder's own lock calls fail.
  virtual bool LockFileHeld(const std::string& path) = 0;

  virtual LocalTime Now() = 0;
};

// The platform's own implementation.
Env& DefaultEnv();

}  // namespace jet::os
