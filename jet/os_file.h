// The engine's only door to the operating system: file I/O, sync, locks and
// directory operations. Everything above goes through here, so that a port
// to another platform touches this file pair only, and so that tests can make
// the k-th read, write or sync fail, or the disk run full.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace jet::os {

enum class OpenMode {
  kReadOnly,   // existing file, reads only
  kReadWrite,  // existing file, reads and writes
  kCreate,     // create (or truncate) a file for reads and writes
};

class File {
 public:
  // Throws Error(kFileNotFound) when the path names no file (for the modes
  // that need one), Error(kIo) for any other refusal. Never creates a file
  // unless the mode is kCreate.
  static std::unique_ptr<File> Open(const std::string& path, OpenMode mode);

  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads up to buf.size() bytes at `offset`; returns how many were read,
  // fewer only at the end of the file.
  size_t ReadAt(uint64_t offset, std::span<uint8_t> buf);
  // Writes all of `data` at `offset` or throws Error(kIo).
  void WriteAt(uint64_t offset, std::span<const uint8_t> data);
  void Sync();
  uint64_t Size();
  void Truncate(uint64_t size);

  // Advisory whole-file locks; false when another holder has a conflicting
  // lock. Released when the file is closed.
  bool TryLockExclusive();
  bool TryLockShared();
  // True when another process holds a byte-range (fcntl) lock on any part of
  // the file, also past its end where Jet places its locks. Wine and Samba
  // turn a Windows program's byte-range locks into exactly these. Takes no
  // lock itself, so it works on a file opened for reading only.
  bool OtherProcessHoldsRangeLock();

  const std::string& path() const { return path_; }

 private:
  File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

bool Exists(const std::string& path);
// Removes a file; a missing file is not an error.
void Remove(const std::string& path);
// Makes the directory entry of a created or removed file durable.
void SyncDirectoryOf(const std::string& path);

// Fault injection for tests. Counts are 1-based: fail_write_at = 3 makes the
// third write after Arm() fail. A persistent fault keeps failing every later
// call of that kind, as a dead disk would. With no_space, writes that would
// grow any file past `space_limit` bytes fail with ENOSPC.
struct FaultPlan {
  int fail_read_at = 0;
  int fail_write_at = 0;
  int fail_sync_at = 0;
  bool persistent = false;
  bool no_space = false;
  uint64_t space_limit = 0;
  // When set, the process is killed (SIGKILL) instead of failing the call, at
  // the k-th write: this is how crash tests stop a writer mid-change.
  bool crash_instead = false;
  // With crash_instead, the crash is a power cut: writes and truncations not
  // yet made durable by a Sync of their file are lost, all of them when
  // `power_cut_seed` is 0, otherwise all but a pseudo-random subset chosen by
  // the seed (the system may have written some back already, in any order).
  // Directory changes (create, remove) are taken as durable. For small test
  // files only: the content of each file at its last sync is kept in memory.
  bool power_cut = false;
  uint32_t power_cut_seed = 0;
  // Opening a file for writing (kReadWrite, kCreate) fails with EROFS, as on
  // a read-only medium or a file without write permission.
  bool read_only_media = false;
};

struct FaultCounters {
  int reads = 0;
  int writes = 0;
  int syncs = 0;
};

void ArmFaults(const FaultPlan& plan);
void DisarmFaults();
FaultCounters FaultCountersSinceArm();

}  // namespace jet::os
