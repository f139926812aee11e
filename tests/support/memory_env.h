// An Env that keeps every file in memory, for tests that change databases
// but test no durability: nothing touches the disk, so they run faster and
// leave nothing behind. Files, reads, writes, sizes, the writer lock and
// the engine's range lock behave as on the platform's own Env (env_test.cpp holds both to the same
// contract); Sync and SyncDirectoryOf do nothing, as there is no power cut
// to survive. A test puts its fixture in with Put, opens the database with
// the MemoryEnv in its options (OpenOptions::env), and reads the result back
// with Take.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jet/os/env.h"

namespace jet::testing {

class MemoryEnv final : public os::Env {
 public:
  // Creates or replaces the file at `path` with `bytes`.
  void Put(const std::string& path, std::vector<uint8_t> bytes);
  // A copy of the file's content as it is now; the file stays. Throws
  // Error(kFileNotFound) when there is none.
  std::vector<uint8_t> Take(const std::string& path) const;

  // Paths are names and nothing more: no folders, no normalising. Every file
  // opened must be closed before the Env goes.
  std::unique_ptr<os::File> Open(const std::string& path, os::OpenMode mode) override;
  // Files in memory have no access rights: `permissions_of` is not consulted.
  std::unique_ptr<os::File> CreateNew(const std::string& path,
                                      const std::string& permissions_of) override;
  bool Exists(const std::string& path) override;
  // A removed file stays readable and writable through handles already
  // open, as on POSIX systems.
  void Remove(const std::string& path) override;
  void SyncDirectoryOf(const std::string& path) override;
  // True while any handle of `path` is open: that is how a test plays the
  // running program that holds a lock file.
  bool LockFileHeld(const std::string& path) override;
  os::LocalTime Now() override;

 private:
  friend class MemoryFile;
  using Content = std::shared_ptr<std::vector<uint8_t>>;

  std::map<std::string, Content> files_;
  // The handles open on each path, and which one of them is the writer.
  std::map<std::string, int> open_handles_;
  std::map<std::string, const os::File*> writers_;
  // Each handle's lock on the engine's byte of its path, where it holds one.
  std::map<std::string, std::map<const os::File*, os::RangeLock>> range_locks_;
};

}  // namespace jet::testing
