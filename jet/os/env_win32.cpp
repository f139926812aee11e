// The engine's Env on Windows.
//
// Paths arrive as UTF-8 and go to the wide-character API, so that folders
// and files with Japanese names open as they are. A file opened for writing
// shares reads only, which is how writers keep each other and Jet out
// (file_lock.h); the engine's own byte (RangeLock) is a LockFileEx lock of
// the handle. There is no folder sync: NTFS journals its own metadata, so
// a created or removed file's entry survives a power cut once the call that
// made it has returned.
#include <windows.h>

#include <string>

#include "jet/base/error.h"
#include "jet/os/env.h"
#include "util/wide_text.h"

namespace jet::os {
namespace {

std::string SystemMessage(DWORD err) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n > 0 ? std::wstring(text, n) : L"";
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  if (message.empty()) return "system error " + std::to_string(err);
  return util::Utf8FromWide(message);
}

[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, DWORD err) {
  ErrorKind kind = ErrorKind::kIo;
  if (err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL) kind = ErrorKind::kDiskFull;
  if (err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT) kind = ErrorKind::kReadOnly;
  throw Error(kind, what + " " + path + ": " + SystemMessage(err));
}

bool IsSharingRefusal(DWORD err) {
  return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
}

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// One ReadFile or WriteFile moves at most this much.
constexpr size_t kMaxIo = size_t{1} << 30;

class Win32File final : public File {
 public:
  Win32File(HANDLE handle, std::string path, bool writable, Env& env)
      : File(std::move(path), env), handle_(handle), writable_(writable) {}
  ~Win32File() override { ::CloseHandle(handle_); }

  size_t ReadAt(uint64_t offset, std::span<uint8_t> buf) override {
    size_t done = 0;
    while (done < buf.size()) {
      OVERLAPPED at = At(offset + done);
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min(buf.size() - done, kMaxIo));
      if (!::ReadFile(handle_, buf.data() + done, want, &n, &at)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_HANDLE_EOF) break;
        ThrowIo("cannot read", path(), err);
      }
      if (n == 0) break;
      done += n;
    }
    return done;
  }

  void WriteAt(uint64_t offset, std::span<const uint8_t> data) override {
    size_t done = 0;
    while (done < data.size()) {
      OVERLAPPED at = At(offset + done);
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min(data.size() - done, kMaxIo));
      if (!::WriteFile(handle_, data.data() + done, want, &n, &at))
        ThrowIo("cannot write", path(), ::GetLastError());
      done += n;
    }
  }

  void Sync() override {
    if (!::FlushFileBuffers(handle_)) ThrowIo("cannot sync", path(), ::GetLastError());
  }

  uint64_t Size() override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_, &size)) ThrowIo("cannot stat", path(), ::GetLastError());
    return static_cast<uint64_t>(size.QuadPart);
  }

  void Truncate(uint64_t size) override {
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end))
      ThrowIo("cannot truncate", path(), ::GetLastError());
  }

  // The sharing mode the file was opened with already keeps every other
  // writer out, and refused the open while there was one.
  WriterLock TryLockForWriting() override {
    if (!writable_)
      throw Error(ErrorKind::kInvalidArgument, path() + " was opened for reading only");
    return WriterLock::kTaken;
  }

  // Windows turns no lock into another: a change of kind unlocks the byte
  // first, and takes the old lock back when the new one is refused.
  bool TrySetRangeLock(RangeLock lock) override {
    if (lock == range_lock_) return true;
    const RangeLock before = range_lock_;
    if (before != RangeLock::kNone) {
      OVERLAPPED at = At(kEngineLockOffset);
      if (!::UnlockFileEx(handle_, 0, 1, 0, &at))
        ThrowIo("cannot unlock", path(), ::GetLastError());
      range_lock_ = RangeLock::kNone;
    }
    if (lock == RangeLock::kNone) return true;
    if (TryLockEngineByte(lock)) return true;
    if (before != RangeLock::kNone) TryLockEngineByte(before);
    return false;
  }

 private:
  bool TryLockEngineByte(RangeLock lock) {
    OVERLAPPED at = At(kEngineLockOffset);
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
    if (lock == RangeLock::kExclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
    if (::LockFileEx(handle_, flags, 0, 1, 0, &at)) {
      range_lock_ = lock;
      return true;
    }
    const DWORD err = ::GetLastError();
    if (IsSharingRefusal(err)) return false;
    ThrowIo("cannot lock", path(), err);
  }

  HANDLE handle_;
  bool writable_;
  RangeLock range_lock_ = RangeLock::kNone;
};

class Win32Env final : public Env {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    const std::wstring wide = util::WideFromUtf8(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      throw Error(ErrorKind::kNotAFile, "not a file: " + path);
    DWORD access = GENERIC_READ;
    // Readers let writers in, as Jet's readers do; a writer lets readers only.
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (mode != OpenMode::kReadOnly) {
      access |= GENERIC_WRITE;
      share = FILE_SHARE_READ;
    }
    HANDLE handle = ::CreateFileW(wide.c_str(), access, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME ||
          err == ERROR_BAD_NETPATH)
        throw Error(ErrorKind::kFileNotFound, "file not found: " + path);
      if (IsSharingRefusal(err))
        throw Error(ErrorKind::kInUse,
                    path + " is in use by another program: " + SystemMessage(err));
      ThrowIo("cannot open", path, err);
    }
    return std::make_unique<Win32File>(handle, path, mode != OpenMode::kReadOnly, *this);
  }

  // CREATE_NEW refuses anything at the path, a symbolic link or junction
  // included (whether or not it leads anywhere). Access rights are not
  // copied: a new file inherits its folder's access control list, as the
  // database beside it did, so `permissions_of` is not consulted.
  // The new file's owner and access list come from its folder, as for every
  // file created there (env.h): nothing is copied from `permissions_of`.
  std::unique_ptr<File> CreateNew(const std::string& path, const std::string&) override {
    HANDLE handle =
        ::CreateFileW(util::WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS)
        throw Error(ErrorKind::kExists, "cannot create " + path +
                                            ": something is there already (a file or a "
                                            "symbolic link), and it is left as it is");
      if (err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME || err == ERROR_BAD_NETPATH)
        throw Error(ErrorKind::kFileNotFound, "folder not found for " + path);
      if (IsSharingRefusal(err))
        throw Error(ErrorKind::kInUse,
                    path + " is in use by another program: " + SystemMessage(err));
      ThrowIo("cannot create", path, err);
    }
    return std::make_unique<Win32File>(handle, path, true, *this);
  }

  bool Exists(const std::string& path) override {
    return ::GetFileAttributesW(util::WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  void Remove(const std::string& path) override {
    if (::DeleteFileW(util::WideFromUtf8(path).c_str())) return;
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return;
    ThrowIo("cannot remove", path, err);
  }

  void SyncDirectoryOf(const std::string&) override {}

  bool LockFileHeld(const std::string& path) override {
    HANDLE handle = ::CreateFileW(util::WideFromUtf8(path).c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle);
      return false;
    }
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return false;
    // Held open, or a lock file we cannot look into, which might be live.
    return true;
  }

  LocalTime Now() override {
    SYSTEMTIME local;
    ::GetLocalTime(&local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
  }
};

}  // namespace

Env& DefaultEnv() {
  static Win32Env env;
  return env;
}

}  // namespace jet::os
