/*
 * Wraps the default environment and its files so that a chosen read, write or sync fails, or kills
 * the process, while a plan is armed. The plan, the counters and the record of unsynced changes
 * sit in one state shared by every file opened through this layer. When a power cut is modelled,
 * each change is recorded before it reaches the real file, and a successful sync drops that file's
 * record. At the planned call the files are rewritten from those records just before the process
 * is killed.
 */
#include "tests/support/fault_env.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/os/env.h"
#include "tests/support/process.h"

namespace jet::testing {
namespace {

class FaultFile;

constexpr uint64_t kSectorSize = 512;

// The power-cut model: for every file changed since its last sync, its
// content at that sync and the changes since, in order.
struct UnsyncedChange {
  bool truncate = false;
  uint64_t offset = 0;  // or the new size, for a truncation
  std::vector<uint8_t> data;
};
struct UnsyncedFile {
  std::vector<uint8_t> durable;
  std::vector<UnsyncedChange> changes;
};

struct State {
  FaultPlan plan;
  FaultCounters count;
  bool armed = false;
  std::map<std::string, UnsyncedFile> unsynced;
  // The files open through this layer, so that a power cut can put their
  // content back through a handle that may write them.
  std::multimap<std::string, os::File*> open;
};

State& S() {
  static State state;
  return state;
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, const char* why,
                       ErrorKind kind = ErrorKind::kIo) {
  throw Error(kind, what + " " + path + ": " + why);
}

// Records are kept only for a plan that ends in a kill, as CutPower, their one reader, runs just
// before it.
bool ModelsPowerCut() { return S().armed && S().plan.crash_instead && S().plan.power_cut; }

std::vector<uint8_t> ReadWhole(os::File& file) {
  std::vector<uint8_t> content(file.Size());
  content.resize(file.ReadAt(0, content));
  return content;
}

// Puts every file back to its durable content plus the changes that survive.
void CutPower() {
  // With seed 0 no unsynced change survives. Any other seed drives a xorshift generator, so the
  // same changes and seed give the same outcome: seed 1 steps to 270369, which is odd, and the
  // first change survives.
  uint32_t random = S().plan.power_cut_seed;
  auto survives = [&random] {
    if (random == 0) return false;
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return (random & 1) != 0;
  };
  for (auto& [path, file] : S().unsynced) {
    std::vector<uint8_t> content = file.durable;
    for (const UnsyncedChange& change : file.changes) {
      // One draw decides on the whole change. With torn_sectors, each piece of a surviving write
      // is then drawn for again.
      if (!survives()) continue;
      if (change.truncate) {
        content.resize(change.offset);
        continue;
      }
      // The pieces of the write, each inside one sector of the file.
      const uint64_t end = change.offset + change.data.size();
      for (uint64_t at = change.offset; at < end;) {
        // A write of 600 bytes at offset 500 splits into 500-512, 512-1024 and 1024-1100. Without
        // torn_sectors it stays one piece.
        const uint64_t piece_end =
            S().plan.torn_sectors ? std::min(end, (at / kSectorSize + 1) * kSectorSize) : end;
        if (!S().plan.torn_sectors || survives()) {
          // Growing the content fills any gap left by a lost earlier write with zeros.
          if (content.size() < piece_end) content.resize(piece_end);
          std::memcpy(content.data() + at, change.data.data() + (at - change.offset),
                      piece_end - at);
        }
        at = piece_end;
      }
    }
    try {
      std::unique_ptr<os::File> reopened;
      os::File* target = nullptr;
      if (auto it = S().open.find(path); it != S().open.end()) {
        target = it->second;
      } else {
        reopened = os::DefaultEnv().Open(path, os::OpenMode::kReadWrite);
        target = reopened.get();
      }
      // Cuts off a tail that did not survive. The target is an unwrapped file, so neither call
      // here is counted or recorded.
      target->Truncate(content.size());
      target->WriteAt(0, content);
    } catch (const Error&) {
      // The file went away or cannot be written: nothing to put back.
    }
  }
}

// True when the call is to fail; kills the process instead when so planned.
// `before_fault` runs first when it does, as what the call got done.
bool Injected(int& counter, int fail_at, const std::function<void()>& before_fault = {}) {
  if (!S().armed) return false;
  // Counts even when no fault is planned for this kind of call, so a run without faults can
  // measure how many there are. Calls are numbered from 1: with fail_at 3 the first two pass and
  // the third fails, and later ones fail only if the plan is persistent.
  ++counter;
  if (fail_at <= 0) return false;
  if (counter == fail_at || (S().plan.persistent && counter > fail_at)) {
    if (before_fault) before_fault();
    if (S().plan.crash_instead) {
      if (S().plan.power_cut) CutPower();
      KillThisProcess();
    }
    return true;
  }
  return false;
}

// Called before the change is made, so that the durable content is the
// content before the first unsynced change.
void RecordUnsynced(os::File& file, UnsyncedChange change) {
  // Only the first change since the last sync takes the snapshot. Later ones find the entry and
  // just add to its list.
  auto [entry, first] = S().unsynced.try_emplace(file.path());
  if (first) entry->second.durable = ReadWhole(file);
  entry->second.changes.push_back(std::move(change));
}

class FaultFile final : public os::File {
 public:
  FaultFile(std::unique_ptr<os::File> base, os::Env& env)
      : File(base->path(), env), base_(std::move(base)) {
    // Registers the wrapped file rather than this object, so that CutPower's writes do not come
    // back through the fault checks.
    S().open.emplace(path(), base_.get());
  }
  ~FaultFile() override {
    auto [first, last] = S().open.equal_range(path());
    for (auto it = first; it != last; ++it) {
      // The same path can be open several times, so only this object's own entry may go.
      if (it->second == base_.get()) {
        S().open.erase(it);
        break;
      }
    }
  }

  size_t ReadAt(uint64_t offset, std::span<uint8_t> buf) override {
    if (Injected(S().count.reads, S().plan.fail_read_at))
      Fail("cannot read", path(), "Input/output error");
    return base_->ReadAt(offset, buf);
  }

  void WriteAt(uint64_t offset, std::span<const uint8_t> data) override {
    const auto torn_part = [&] {
      if (!S().plan.torn_write) return;
      // Half the write's whole sectors, rounded down: 4096 bytes leave 2048, 1536 leave 512, and
      // 512 leave nothing.
      const std::span<const uint8_t> part = data.first(data.size() / kSectorSize / 2 * kSectorSize);
      if (part.empty()) return;
      if (ModelsPowerCut())
        RecordUnsynced(*base_, {.offset = offset, .data = {part.begin(), part.end()}});
      base_->WriteAt(offset, part);
    };
    if (Injected(S().count.writes, S().plan.fail_write_at, torn_part))
      Fail("cannot write", path(), "Input/output error");
    // Only a write that ends past both the limit and the file's present size runs out of space.
    // With limit and size both 8192, 4096 bytes at 4096 pass, while the same at 8192 fail.
    if (S().armed && S().plan.no_space && offset + data.size() > S().plan.space_limit &&
        offset + data.size() > base_->Size())
      Fail("cannot write", path(), "No space left on device", ErrorKind::kDiskFull);
    if (ModelsPowerCut())
      RecordUnsynced(*base_, {.offset = offset, .data = {data.begin(), data.end()}});
    base_->WriteAt(offset, data);
  }

  void Sync() override {
    if (Injected(S().count.syncs, S().plan.fail_sync_at))
      Fail("cannot sync", path(), "Input/output error");
    base_->Sync();
    // Reached only when the real sync did not throw, so after a failed sync the changes still
    // count as unsynced.
    S().unsynced.erase(path());
  }

  uint64_t Size() override { return base_->Size(); }

  void Truncate(uint64_t size) override {
    // Recorded for a power cut but not counted, so truncations do not shift the number of the k-th
    // write.
    if (ModelsPowerCut()) RecordUnsynced(*base_, {.truncate = true, .offset = size});
    base_->Truncate(size);
  }

  os::WriterLock TryLockForWriting() override { return base_->TryLockForWriting(); }
  bool TrySetRangeLock(os::RangeLock lock) override { return base_->TrySetRangeLock(lock); }

 private:
  std::unique_ptr<os::File> base_;
};

class FaultEnv final : public os::Env {
 public:
  std::unique_ptr<os::File> Open(const std::string& path, os::OpenMode mode) override {
    if (S().armed && S().plan.read_only_media && mode != os::OpenMode::kReadOnly)
      Fail("cannot open", path, "Read-only file system", ErrorKind::kReadOnly);
    return std::make_unique<FaultFile>(os::DefaultEnv().Open(path, mode), *this);
  }
  std::unique_ptr<os::File> CreateNew(const std::string& path,
                                      const std::string& permissions_of) override {
    if (S().armed && S().plan.read_only_media)
      Fail("cannot create", path, "Read-only file system", ErrorKind::kReadOnly);
    auto file =
        std::make_unique<FaultFile>(os::DefaultEnv().CreateNew(path, permissions_of), *this);
    // The empty entry makes the durable content empty, so a cut before the first sync leaves the
    // file in place without its unsynced data, except for changes that survive.
    if (ModelsPowerCut()) S().unsynced[path] = {};  // new, empty
    return file;
  }
  bool Exists(const std::string& path) override { return os::DefaultEnv().Exists(path); }
  void Remove(const std::string& path) override {
    os::DefaultEnv().Remove(path);
    // Without its record, CutPower does not try to put back a file that was removed.
    S().unsynced.erase(path);
  }
  void SyncDirectoryOf(const std::string& path) override {
    // Folder syncs share one counter with file syncs, so fail_sync_at numbers both in a single
    // sequence.
    if (Injected(S().count.syncs, S().plan.fail_sync_at))
      Fail("cannot sync folder of", path, "Input/output error");
    os::DefaultEnv().SyncDirectoryOf(path);
  }
  bool LockFileHeld(const std::string& path) override {
    return os::DefaultEnv().LockFileHeld(path);
  }
  os::LocalTime Now() override { return os::DefaultEnv().Now(); }
};

}  // namespace

os::Env& FaultInjectingEnv() {
  static FaultEnv env;
  return env;
}

// Resets the counters and records but keeps the list of open files, so a database opened before
// arming is covered. What its files hold at their first change after this counts as durable.
void ArmFaults(const FaultPlan& plan) {
  S().plan = plan;
  S().count = {};
  S().armed = true;
  S().unsynced.clear();
}

// Leaves the counters alone, so they can still be read after disarming.
void DisarmFaults() {
  S().armed = false;
  S().plan = {};
  S().unsynced.clear();
}

FaultCounters FaultCountersSinceArm() { return S().count; }

}  // namespace jet::testing
