/*
 * Wraps POSIX descriptors in File and, for tests, makes calls fail or kills the process at a
 * chosen call. Reads, writes and syncs first ask InjectedFault, which counts the call and decides
 * by the armed plan. While a power cut is modelled, WriteAt and Truncate log each change in
 * g_unsynced before making it, Sync drops its file's log, and CutPower rebuilds the files from the
 * logs just before the kill. Plan, counters and logs are process-wide, shared by every File.
 */
#include "jet/os_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "jet/error.h"

namespace jet::os {
namespace {

FaultPlan g_plan;
FaultCounters g_count;
bool g_armed = false;

[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, int err) {
  throw Error(ErrorKind::kIo, what + " " + path + ": " + std::strerror(err));
}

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
std::map<std::string, UnsyncedFile> g_unsynced;

bool ModelsPowerCut() { return g_armed && g_plan.crash_instead && g_plan.power_cut; }

std::vector<uint8_t> ReadWholeFile(int fd) {
  std::vector<uint8_t> content;
  struct stat st;
  if (::fstat(fd, &st) != 0) return content;
  content.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::pread(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  content.resize(done);
  return content;
}

// Called before the change is made, so that the durable content is the
// content before the first unsynced change.
void RecordUnsynced(int fd, const std::string& path, UnsyncedChange change) {
  // try_emplace inserts only when the file has no entry, so the first change after a sync takes
  // the snapshot and later ones leave it alone.
  auto [file, first] = g_unsynced.try_emplace(path);
  if (first) file->second.durable = ReadWholeFile(fd);
  file->second.changes.push_back(std::move(change));
}

// Puts every file back to its durable content plus the changes that survive.
void CutPower() {
  uint32_t random = g_plan.power_cut_seed;
  auto survives = [&random] {
    // Zero would stay zero under the xorshift below, so seed 0 loses every change. A nonzero state
    // never becomes zero: seed 1 turns into 270369, which is odd, so the first change survives.
    if (random == 0) return false;
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return (random & 1) != 0;
  };
  for (auto& [path, file] : g_unsynced) {
    std::vector<uint8_t> content = file.durable;
    for (const UnsyncedChange& change : file.changes) {
      if (!survives()) continue;
      if (change.truncate) {
        content.resize(change.offset);
      } else {
        // A write may survive while an earlier one that filled the space before it is lost; resize
        // then fills the gap with zeros, as a file system does for a hole.
        if (content.size() < change.offset + change.data.size())
          content.resize(change.offset + change.data.size());
        std::memcpy(content.data() + change.offset, change.data.data(), change.data.size());
      }
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) continue;
    for (size_t done = 0; done < content.size();) {
      ssize_t n = ::write(fd, content.data() + done, content.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  }
}

// Returns the errno to fail with, or 0 to let the call through.
int InjectedFault(int& counter, int fail_at) {
  if (!g_armed) return 0;
  // Calls are counted even when no fault of their kind is planned, so an armed run without faults
  // still yields totals.
  ++counter;
  if (fail_at <= 0) return 0;
  // With fail_at 3, call 3 fails and call 4 goes through, unless the plan is persistent.
  if (counter == fail_at || (g_plan.persistent && counter > fail_at)) {
    if (g_plan.crash_instead) {
      if (g_plan.power_cut) CutPower();
      ::kill(::getpid(), SIGKILL);
    }
    return EIO;
  }
  return 0;
}

}  // namespace

std::unique_ptr<File> File::Open(const std::string& path, OpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kReadOnly: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  // This must come before open, which in kCreate mode would already have truncated the file.
  if (g_armed && g_plan.read_only_media && mode != OpenMode::kReadOnly)
    ThrowIo("cannot open", path, EROFS);
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR)
      throw Error(ErrorKind::kFileNotFound, "file not found: " + path);
    ThrowIo("cannot open", path, err);
  }
  struct stat st;
  // A read-only open of a folder succeeds, so folders are caught here. No File owns the descriptor
  // yet, hence the explicit close.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw Error(ErrorKind::kFileNotFound, "not a file: " + path);
  }
  if (mode == OpenMode::kCreate && ModelsPowerCut()) g_unsynced[path] = {};  // a new, empty file
  return std::unique_ptr<File>(new File(fd, path));
}

File::~File() { ::close(fd_); }

size_t File::ReadAt(uint64_t offset, std::span<uint8_t> buf) {
  if (int err = InjectedFault(g_count.reads, g_plan.fail_read_at)) ThrowIo("cannot read", path_, err);
  size_t done = 0;
  while (done < buf.size()) {
    ssize_t n = ::pread(fd_, buf.data() + done, buf.size() - done,
                        static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowIo("cannot read", path_, errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void File::WriteAt(uint64_t offset, std::span<const uint8_t> data) {
  if (int err = InjectedFault(g_count.writes, g_plan.fail_write_at)) ThrowIo("cannot write", path_, err);
  // Only growth counts against the limit. With a limit of 8192 and a file of 12288 bytes, 4096
  // bytes at 8192 end at 12288 and pass, while the same write at 12288 fails.
  if (g_armed && g_plan.no_space && offset + data.size() > g_plan.space_limit &&
      offset + data.size() > Size()) {
    ThrowIo("cannot write", path_, ENOSPC);
  }
  // Logged after the fault checks, so a write that is refused, or at which the process is killed,
  // is not among those that may survive.
  if (ModelsPowerCut())
    RecordUnsynced(fd_, path_, {.offset = offset, .data = {data.begin(), data.end()}});
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                         static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowIo("cannot write", path_, errno);
    }
    done += static_cast<size_t>(n);
  }
}

void File::Sync() {
  if (int err = InjectedFault(g_count.syncs, g_plan.fail_sync_at)) ThrowIo("cannot sync", path_, err);
  if (::fsync(fd_) != 0) ThrowIo("cannot sync", path_, errno);
  // Reached only when fsync succeeded; after a failure the logged changes can still be lost. The
  // next change takes a fresh snapshot.
  g_unsynced.erase(path_);
}

uint64_t File::Size() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) ThrowIo("cannot stat", path_, errno);
  return static_cast<uint64_t>(st.st_size);
}

void File::Truncate(uint64_t size) {
  if (ModelsPowerCut()) RecordUnsynced(fd_, path_, {.truncate = true, .offset = size});
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) ThrowIo("cannot truncate", path_, errno);
}

bool File::TryLockExclusive() {
  // A flock lock belongs to the open file description, so a second File on the same path conflicts
  // even within this process.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  ThrowIo("cannot lock", path_, errno);
}

bool File::TryLockShared() {
  if (::flock(fd_, LOCK_SH | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  ThrowIo("cannot lock", path_, errno);
}

bool File::OtherProcessHoldsRangeLock() {
  struct flock probe = {};
  // A write lock conflicts with shared and exclusive range locks alike, so this probe finds either
  // kind.
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;  // to the largest possible offset
  if (::fcntl(fd_, F_GETLK, &probe) != 0) ThrowIo("cannot test locks on", path_, errno);
  // F_GETLK sets l_type to F_UNLCK when nothing conflicts; otherwise it describes the lock in the
  // way.
  return probe.l_type != F_UNLCK;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void Remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowIo("cannot remove", path, errno);
  g_unsynced.erase(path);
}

void SyncDirectoryOf(const std::string& path) {
  std::string dir = ".";
  if (auto slash = path.find_last_of('/'); slash != std::string::npos)
    dir = slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowIo("cannot open folder", dir, errno);
  // Folder syncs share the counter with File::Sync, so fail_sync_at counts both. The error is held
  // in err so that fd is closed before the throw.
  int err = InjectedFault(g_count.syncs, g_plan.fail_sync_at);
  if (!err && ::fsync(fd) != 0) err = errno;
  ::close(fd);
  if (err) ThrowIo("cannot sync folder", dir, err);
}

void ArmFaults(const FaultPlan& plan) {
  g_plan = plan;
  g_count = {};
  g_armed = true;
  g_unsynced.clear();
}

void DisarmFaults() {
  // g_count is left as it is, so the totals can still be read after disarming.
  g_armed = false;
  g_plan = {};
  g_unsynced.clear();
}

FaultCounters FaultCountersSinceArm() { return g_count; }

}  // namespace jet::os
