/*
 * Keeps each file as a shared byte vector in a map from path to content, and hands out handles
 * that share that vector, so a write through one handle is seen at once by the others open on it.
 * The handles enter themselves in the Env's per-path tables of open counts, writers and range
 * locks, and their destructor takes them out again. Since handles refer back to the Env, it must
 * outlive them.
 */
#include "tests/support/memory_env.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "jet/base/error.h"

namespace jet::testing {

class MemoryFile final : public os::File {
 public:
  MemoryFile(MemoryEnv& env, std::string path, MemoryEnv::Content content, bool writable)
      : File(std::move(path), env), env_(env), content_(std::move(content)), writable_(writable) {
    ++env_.open_handles_[this->path()];
  }
  // Closing gives up whatever the handle still holds. The writer entry goes only if it is this
  // handle's own, so closing a reader does not free another handle's writer lock. The count's
  // entry is erased at zero because LockFileHeld tests for its presence.
  ~MemoryFile() override {
    if (auto writer = env_.writers_.find(path());
        writer != env_.writers_.end() && writer->second == this)
      env_.writers_.erase(writer);
    if (--env_.open_handles_[path()] == 0) env_.open_handles_.erase(path());
    if (auto locks = env_.range_locks_.find(path()); locks != env_.range_locks_.end()) {
      locks->second.erase(this);
      if (locks->second.empty()) env_.range_locks_.erase(locks);
    }
  }

  size_t ReadAt(uint64_t offset, std::span<uint8_t> buf) override {
    // Must come before the subtraction, which is unsigned and would wrap. A read across the end is
    // short: 4 bytes at offset 8 of a 10-byte file returns 2.
    if (offset >= content_->size()) return 0;
    const size_t n = std::min<uint64_t>(buf.size(), content_->size() - offset);
    std::memcpy(buf.data(), content_->data() + offset, n);
    return n;
  }

  void WriteAt(uint64_t offset, std::span<const uint8_t> data) override {
    RefuseUnlessWritable("cannot write");
    // Growing fills any gap with zeros: 4 bytes written at offset 16 of a 10-byte file make it 20
    // bytes long, with bytes 10 to 15 zero.
    if (content_->size() < offset + data.size()) content_->resize(offset + data.size());
    std::copy(data.begin(), data.end(), content_->begin() + static_cast<std::ptrdiff_t>(offset));
  }

  void Sync() override {}

  uint64_t Size() override { return content_->size(); }

  void Truncate(uint64_t size) override {
    RefuseUnlessWritable("cannot truncate");
    content_->resize(size);
  }

  os::WriterLock TryLockForWriting() override {
    // try_emplace leaves an existing entry alone, so the first handle stays the writer, and asking
    // again through that same handle succeeds.
    auto [writer, first] = env_.writers_.try_emplace(path(), this);
    return first || writer->second == this ? os::WriterLock::kTaken : os::WriterLock::kHeldByWriter;
  }

  bool TrySetRangeLock(os::RangeLock lock) override {
    if (lock == os::RangeLock::kExclusive && !writable_)
      throw Error(ErrorKind::kIo, "cannot lock " + path() + ": opened for reading");
    std::map<const os::File*, os::RangeLock>& locks = env_.range_locks_[path()];
    if (lock != os::RangeLock::kNone) {
      // Shared locks coexist; an exclusive one on either side conflicts. The handle's own lock is
      // skipped, so it can change between the two, and a refusal leaves the lock it had.
      for (const auto& [holder, held] : locks)
        if (holder != this &&
            (lock == os::RangeLock::kExclusive || held == os::RangeLock::kExclusive))
          return false;
    }
    if (lock == os::RangeLock::kNone) {
      locks.erase(this);
    } else {
      locks[this] = lock;
    }
    return true;
  }

 private:
  // As the platform refuses a write through a handle opened for reading.
  void RefuseUnlessWritable(const char* what) const {
    if (!writable_)
      throw Error(ErrorKind::kIo, std::string(what) + " " + path() + ": opened for reading");
  }

  MemoryEnv& env_;
  MemoryEnv::Content content_;
  bool writable_;
};

void MemoryEnv::Put(const std::string& path, std::vector<uint8_t> bytes) {
  // Puts in a new vector instead of overwriting the old one: handles already open keep the former
  // content.
  files_[path] = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
}

std::vector<uint8_t> MemoryEnv::Take(const std::string& path) const {
  auto file = files_.find(path);
  if (file == files_.end()) throw Error(ErrorKind::kFileNotFound, "file not found: " + path);
  return *file->second;
}

std::unique_ptr<os::File> MemoryEnv::Open(const std::string& path, os::OpenMode mode) {
  auto file = files_.find(path);
  if (file == files_.end()) throw Error(ErrorKind::kFileNotFound, "file not found: " + path);
  return std::make_unique<MemoryFile>(*this, path, file->second, mode != os::OpenMode::kReadOnly);
}

std::unique_ptr<os::File> MemoryEnv::CreateNew(const std::string& path, const std::string&) {
  // emplace does not replace an existing entry, so a refused creation leaves the file's content as
  // it was.
  auto [file, created] = files_.emplace(path, std::make_shared<std::vector<uint8_t>>());
  if (!created) throw Error(ErrorKind::kExists, "cannot create " + path + ": it exists already");
  return std::make_unique<MemoryFile>(*this, path, file->second, true);
}

bool MemoryEnv::Exists(const std::string& path) { return files_.contains(path); }

void MemoryEnv::Remove(const std::string& path) { files_.erase(path); }

void MemoryEnv::SyncDirectoryOf(const std::string&) {}

bool MemoryEnv::LockFileHeld(const std::string& path) { return open_handles_.contains(path); }

os::LocalTime MemoryEnv::Now() { return os::DefaultEnv().Now(); }

}  // namespace jet::testing
