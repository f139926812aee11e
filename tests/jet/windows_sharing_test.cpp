// How the engine shares a database with Jet programs on Windows, tested
// against another process that opens and locks the files the way Jet does:
// the .mdb for reading and writing with reads and writes shared, the .ldb
// beside it the same way, and byte-range locks past the end of both, taken
// and released again and again as Jet does while it works. Also: a writer
// killed in the middle of a change is undone by the next open.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db_test_util.h"
#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/database/database.h"
#include "jet/os/file_lock.h"
#include "jet/sql/sql_execute.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_env.h"

namespace jet {
namespace {

using testing::ChildProcess;

// Where Jet 4 takes its locks: the first user slot of the .ldb, and a
// commit lock of the .mdb, both past the end of the files.
constexpr DWORD kLdbUserSlot = 0x10000001;
constexpr DWORD kMdbCommitLock = 0x7FFFFF00;

HANDLE OpenLikeJet(const std::string& path, DWORD disposition) {
  return ::CreateFileW(reinterpret_cast<const wchar_t*>(FromUtf8(path).c_str()),
                       GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool TryRangeLock(HANDLE file, DWORD offset) {
  OVERLAPPED at = {};
  at.Offset = offset;
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return false;
  return ::UnlockFileEx(file, 0, 1, 0, &at) != 0;
}

// A Jet user of args[0]: holds the database and its lock file open, then
// locks and unlocks its ranges until released. Exits with the number of
// lock calls that failed (at most 100); 90 when it could not open the files.
int JetUser(const std::vector<std::string>& args) {
  const std::string& db_path = args.at(0);
  HANDLE mdb = OpenLikeJet(db_path, OPEN_EXISTING);
  HANDLE ldb = OpenLikeJet(LockFilePathFor(db_path), OPEN_ALWAYS);
  if (mdb == INVALID_HANDLE_VALUE || ldb == INVALID_HANDLE_VALUE) return 90;
  std::atomic<bool> released = false;
  std::thread waiter([&] {
    testing::WaitForRelease();
    released = true;
  });
  testing::SignalReady();
  int failures = 0;
  while (!released) {
    if (!TryRangeLock(ldb, kLdbUserSlot)) ++failures;
    if (!TryRangeLock(mdb, kMdbCommitLock)) ++failures;
    ::Sleep(1);
  }
  waiter.join();
  ::CloseHandle(ldb);
  ::CloseHandle(mdb);
  ::DeleteFileW(reinterpret_cast<const wchar_t*>(FromUtf8(LockFilePathFor(db_path)).c_str()));
  return std::min(failures, 100);
}

// A Jet program that starts while the engine changes args[0]: exits with
// the error of its open of the database (0 when it got in).
int JetStarting(const std::vector<std::string>& args) {
  HANDLE mdb = OpenLikeJet(args.at(0), OPEN_EXISTING);
  if (mdb == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  ::CloseHandle(mdb);
  return 0;
}

// A writer of args[0] that is killed at its args[1]-th write into an ALTER
// COLUMN that rewrites every row of the line items; exits 0 when the change
// was done before that write came.
int DyingWriter(const std::vector<std::string>& args) {
  auto db = Database::Open(
      args.at(0),
      {.writable = true, .spill_budget_pages = 17, .env = &testing::FaultInjectingEnv()});
  testing::ArmFaults({.fail_write_at = std::stoi(args.at(1)), .crash_instead = true});
  sql::Execute(*db, u"ALTER TABLE OrderSub2 ALTER COLUMN オプション Text(255)");
  return 0;
}

const bool kRoles = testing::RegisterChildRole("jet-user", &JetUser) &&
                    testing::RegisterChildRole("jet-starting", &JetStarting) &&
                    testing::RegisterChildRole("dying-writer", &DyingWriter);

// A fresh copy of the order database in `folder` (UTF-8) of the scratch
// folder. Its bytes are read and written through the engine's own file
// layer below, since the standard streams take narrow paths in the ANSI
// code page on Windows.
std::string CopyOfOrderDatabase(const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::path(testing::ScratchDir()) / fs::path(std::u8string(folder.begin(), folder.end()));
  fs::create_directories(dir);
  fs::copy_file(testing::Fixture("tavi/tavi-v5.mdb"), dir / "TAVIServer.mdb",
                fs::copy_options::overwrite_existing);
  const std::u8string path = (dir / "TAVIServer.mdb").u8string();
  return {path.begin(), path.end()};
}

std::vector<uint8_t> Bytes(const std::string& path) {
  auto file = testing::FaultInjectingEnv().Open(path, os::OpenMode::kReadOnly);
  std::vector<uint8_t> bytes(file->Size());
  bytes.resize(file->ReadAt(0, bytes));
  return bytes;
}

void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
  testing::FaultInjectingEnv().Remove(path);
  testing::FaultInjectingEnv().CreateNew(path, "")->WriteAt(0, bytes);
}

std::optional<ErrorKind> TryAddColumn(const std::string& path) {
  try {
    auto db = Database::Open(path, {.writable = true, .env = &testing::FaultInjectingEnv()});
    sql::Execute(*db, u"ALTER TABLE Main ADD COLUMN 共有テスト TEXT(10)");
    return std::nullopt;
  } catch (const Error& e) {
    return e.kind();
  }
}

TEST(WindowsSharingTest, AJetUserKeepsEveryChangeOutAndNeverMissesALock) {
  const std::string path = CopyOfOrderDatabase("共有");
  const std::vector<uint8_t> before = Bytes(path);
  // A reader of the engine holds its own lock all along: no lock call of
  // Jet's may fail because of it.
  auto reader = Database::Open(path, {.env = &testing::FaultInjectingEnv()});
  ChildProcess jet("jet-user", {path});
  ASSERT_TRUE(jet.WaitUntilReady());
  for (int attempt = 0; attempt < 20; ++attempt) EXPECT_EQ(TryAddColumn(path), ErrorKind::kInUse);
  const testing::ChildEnd end = jet.Finish();
  EXPECT_EQ(end.exit_code, 0) << "lock calls of the Jet user failed";
  EXPECT_EQ(Bytes(path), before);
  reader.reset();
  EXPECT_EQ(TryAddColumn(path), std::nullopt) << "the database stays refused after Jet left";
}

TEST(WindowsSharingTest, AStaleLockFileDoesNotRefuseAChange) {
  const std::string path = CopyOfOrderDatabase("stale");
  Put(LockFilePathFor(path), std::vector<uint8_t>(64, 'x'));
  EXPECT_EQ(TryAddColumn(path), std::nullopt);
  EXPECT_TRUE(testing::FaultInjectingEnv().Exists(LockFilePathFor(path)));
}

TEST(WindowsSharingTest, NoJetProgramGetsInWhileAChangeIsOpen) {
  const std::string path = CopyOfOrderDatabase("変更中");
  {
    auto db = Database::Open(path, {.writable = true, .env = &testing::FaultInjectingEnv()});
    ChildProcess jet("jet-starting", {path});
    EXPECT_EQ(jet.Finish().exit_code, ERROR_SHARING_VIOLATION);
  }
  ChildProcess jet("jet-starting", {path});
  EXPECT_EQ(jet.Finish().exit_code, 0);
}

TEST(WindowsSharingTest, AWriterKilledInTheMiddleOfAChangeIsUndoneByTheNextOpen) {
  const std::string path = CopyOfOrderDatabase("kill");
  const std::vector<uint8_t> before = Bytes(path);
  int kills = 0;
  for (int k = 1; k < 400; k += 7) {
    Put(path, before);
    ChildProcess writer("dying-writer", {path, std::to_string(k)});
    const testing::ChildEnd end = writer.Finish();
    if (!end.killed) {
      EXPECT_EQ(end.exit_code, 0);
      break;
    }
    ++kills;
    { auto db = Database::Open(path, {.writable = true, .env = &testing::FaultInjectingEnv()}); }
    EXPECT_EQ(Bytes(path), before) << "killed at write " << k;
  }
  EXPECT_GT(kills, 3);
}

}  // namespace
}  // namespace jet
