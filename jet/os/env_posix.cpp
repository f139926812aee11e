// The engine's Env on Linux and other POSIX systems.
//
// Writers keep each other out with an exclusive flock on the database file,
// taken when a change starts and held until the file is closed. Jet under
// Wine, and Access on a Samba share, place byte-range locks on the database
// and its .ldb, which Wine and Samba turn into fcntl locks: those are looked
// for with F_GETLK, which takes no lock and so never makes theirs fail.
//
// The engine's own byte (RangeLock) is an open file description lock
// (F_OFD_SETLK, Linux): it belongs to the handle, so two Database objects of
// one process keep out of each other as two processes do, and closing one
// handle of the file leaves the lock of another in place. A classic fcntl
// lock belongs to the process instead: a second handle's lock would merge
// with the first's, and its close would drop both.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "jet/base/error.h"
#include "jet/os/env.h"

namespace jet::os {
namespace {

[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, int err) {
  ErrorKind kind = ErrorKind::kIo;
  if (err == ENOSPC || err == EDQUOT) kind = ErrorKind::kDiskFull;
  if (err == EACCES || err == EPERM || err == EROFS) kind = ErrorKind::kReadOnly;
  throw Error(kind, what + " " + path + ": " + std::strerror(err));
}

// Gives the new file `fd` the owner and group of `source`, as far as this
// process may (only root gives a file to another user; an owner may give
// it to a group it is in), so that the owner of a database changed by an
// administrator can still read and remove its journal. Returns the mode to
// set: `mode`, without its group bits when the group could not be matched,
// since they would then open the file to another group than the source's.
mode_t TakeOwnerOf(int fd, const struct stat& source, mode_t mode) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return mode & ~mode_t{070};
  if (now.st_uid != source.st_uid || now.st_gid != source.st_gid) {
    if (::fchown(fd, source.st_uid, source.st_gid) != 0)
      (void)::fchown(fd, static_cast<uid_t>(-1), source.st_gid);
    if (::fstat(fd, &now) != 0) return mode & ~mode_t{070};
  }
  return now.st_gid == source.st_gid ? mode : mode & ~mode_t{070};
}

// True when another process holds an fcntl lock on a byte of the file from
// `start` on, `length` bytes (0: to the largest possible offset).
bool OtherProcessLocks(int fd, const std::string& path, uint64_t start, uint64_t length) {
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = static_cast<off_t>(start);
  probe.l_len = static_cast<off_t>(length);
  if (::fcntl(fd, F_GETLK, &probe) != 0) ThrowIo("cannot test locks on", path, errno);
  return probe.l_type != F_UNLCK;
}

// True when another process holds an fcntl lock on any byte of the file,
// also past its end where Jet places its locks, but for the engine's own
// byte, where its readers' locks are no sign of Jet.
bool OtherProcessHoldsRangeLock(int fd, const std::string& path) {
  return OtherProcessLocks(fd, path, 0, kEngineLockOffset) ||
         OtherProcessLocks(fd, path, kEngineLockOffset + 1, 0);
}

// False when another holder has a conflicting flock.
bool TryFlock(int fd, int how, const std::string& path) {
  if (::flock(fd, how | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  ThrowIo("cannot lock", path, errno);
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path, Env& env) : File(std::move(path), env), fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }

  size_t ReadAt(uint64_t offset, std::span<uint8_t> buf) override {
    size_t done = 0;
    while (done < buf.size()) {
      ssize_t n =
          ::pread(fd_, buf.data() + done, buf.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowIo("cannot read", path(), errno);
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  void WriteAt(uint64_t offset, std::span<const uint8_t> data) override {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n =
          ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowIo("cannot write", path(), errno);
      }
      done += static_cast<size_t>(n);
    }
  }

  void Sync() override {
    if (::fsync(fd_) != 0) ThrowIo("cannot sync", path(), errno);
  }

  uint64_t Size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) ThrowIo("cannot stat", path(), errno);
    return static_cast<uint64_t>(st.st_size);
  }

  void Truncate(uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) ThrowIo("cannot truncate", path(), errno);
  }

  WriterLock TryLockForWriting() override {
    if (!TryFlock(fd_, LOCK_EX, path())) return WriterLock::kHeldByWriter;
    if (OtherProcessHoldsRangeLock(fd_, path())) return WriterLock::kRangeLocked;
    return WriterLock::kTaken;
  }

  bool TrySetRangeLock(RangeLock lock) override {
    struct flock range = {};
    range.l_type = lock == RangeLock::kExclusive ? F_WRLCK
                   : lock == RangeLock::kShared  ? F_RDLCK
                                                 : F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(kEngineLockOffset);
    range.l_len = 1;
    range.l_pid = 0;  // as open file description locks require
    if (::fcntl(fd_, F_OFD_SETLK, &range) == 0) return true;
    if (errno == EAGAIN || errno == EACCES) return false;
    ThrowIo("cannot lock", path(), errno);
  }

 private:
  int fd_;
};

class PosixEnv final : public Env {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::kReadOnly: flags |= O_RDONLY; break;
      case OpenMode::kReadWrite: flags |= O_RDWR; break;
    }
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
      int err = errno;
      if (err == ENOENT || err == ENOTDIR)
        throw Error(ErrorKind::kFileNotFound, "file not found: " + path);
      if (err == EISDIR) throw Error(ErrorKind::kNotAFile, "not a file: " + path);
      ThrowIo("cannot open", path, err);
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      throw Error(ErrorKind::kNotAFile, "not a file: " + path);
    }
    return std::make_unique<PosixFile>(fd, path, *this);
  }

  // O_EXCL refuses anything at the path, a dangling symbolic link included;
  // O_NOFOLLOW says the same for links once more. The mode given to open()
  // can only be narrowed by the umask, so the file is never open to more
  // users than the source's bits allow; fchmod then sets those bits exactly.
  std::unique_ptr<File> CreateNew(const std::string& path,
                                  const std::string& permissions_of) override {
    mode_t mode = 0644;
    struct stat source_owner {};
    if (!permissions_of.empty()) {
      if (::stat(permissions_of.c_str(), &source_owner) != 0)
        ThrowIo("cannot read the permissions of", permissions_of, errno);
      mode = source_owner.st_mode & 0777;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      int err = errno;
      if (err == EEXIST || err == ELOOP)
        throw Error(ErrorKind::kExists, "cannot create " + path +
                                            ": something is there already (a file or a "
                                            "symbolic link), and it is left as it is");
      if (err == ENOENT || err == ENOTDIR)
        throw Error(ErrorKind::kFileNotFound, "folder not found for " + path);
      ThrowIo("cannot create", path, err);
    }
    if (!permissions_of.empty()) {
      mode = TakeOwnerOf(fd, source_owner, mode);
      if (::fchmod(fd, mode) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(path.c_str());
        ThrowIo("cannot set the permissions of", path, err);
      }
    }
    return std::make_unique<PosixFile>(fd, path, *this);
  }

  bool Exists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }

  void Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowIo("cannot remove", path, errno);
  }

  void SyncDirectoryOf(const std::string& path) override {
    std::string dir = ".";
    if (auto slash = path.find_last_of('/'); slash != std::string::npos)
      dir = slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) ThrowIo("cannot open folder", dir, errno);
    int err = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    if (err) ThrowIo("cannot sync folder", dir, err);
  }

  bool LockFileHeld(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return false;
      // A lock file we cannot look into might be live; take it for live.
      return true;
    }
    // The flock taken to test for a native holder goes with the close.
    bool held = OtherProcessHoldsRangeLock(fd, path) || !TryFlock(fd, LOCK_EX, path);
    ::close(fd);
    return held;
  }

  LocalTime Now() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // A leap second (tm_sec 60) is stamped as the second before it.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     std::min(local.tm_sec, 59)};
  }
};

}  // namespace

Env& DefaultEnv() {
  static PosixEnv env;
  return env;
}

}  // namespace jet::os
