#include "jet/os/env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_env.h"
#include "tests/support/memory_env.h"

namespace jet::os {
namespace {

constexpr bool kPosixFiles = TAVI_POSIX_FILES;

// Writes and syncs four bytes to args[0], then overwrites and truncates
// without a sync and loses the power at the sync that follows.
int PowerCutWriter(const std::vector<std::string>& args) {
  auto f = testing::FaultInjectingEnv().CreateNew(args.at(0), "");
  const uint8_t synced[] = {1, 2, 3, 4};
  const uint8_t unsynced[] = {9, 9, 9, 9, 9, 9};
  f->WriteAt(0, synced);
  f->Sync();
  testing::ArmFaults({.fail_sync_at = 1, .crash_instead = true, .power_cut = true});
  f->WriteAt(2, unsynced);
  f->Truncate(3);
  f->Sync();  // the power goes here
  return 0;
}

const bool kRoles = testing::RegisterChildRole("power-cut-writer", &PowerCutWriter);

class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("env_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    testing::DisarmFaults();
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) { return (dir_ / name).string(); }
  // The Env under test: the platform's own behind the fault-injecting layer.
  Env& TestEnv() { return *env_; }
  std::filesystem::path dir_;
  Env* env_ = &testing::FaultInjectingEnv();
};

// The contract every Env keeps, held against the platform's own and the one
// in memory that tests use in its place.
class EnvContractTest : public EnvTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    EnvTest::SetUp();
    if (GetParam()) env_ = &memory_.emplace();
  }
  void TearDown() override {
    memory_.reset();
    EnvTest::TearDown();
  }
  std::optional<testing::MemoryEnv> memory_;
};

INSTANTIATE_TEST_SUITE_P(Envs, EnvContractTest, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Memory" : "Platform"; });

TEST_P(EnvContractTest, OpeningAMissingFileCreatesNothing) {
  for (OpenMode mode : {OpenMode::kReadOnly, OpenMode::kReadWrite}) {
    try {
      TestEnv().Open(Path("missing.mdb"), mode);
      FAIL() << "opened a missing file";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kFileNotFound);
    }
    EXPECT_FALSE(TestEnv().Exists(Path("missing.mdb")));
  }
  EXPECT_FALSE(TestEnv().LockFileHeld(Path("missing.ldb")));
  TestEnv().Remove(Path("missing.mdb"));  // nothing to remove is no error
}

// A new file only: never one that is there, and never through a link.
TEST_F(EnvTest, CreateNewRefusesAnythingAtThePathAndCopiesThePermissions) {
  if (!kPosixFiles) GTEST_SKIP() << "files on Windows take their folder's access list";
  const std::string source = Path("source");
  TestEnv().CreateNew(source, "");
  ASSERT_EQ(::chmod(source.c_str(), 0604), 0);
  TestEnv().CreateNew(Path("new"), source);
  struct stat st;
  ASSERT_EQ(::stat(Path("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);

  std::filesystem::create_symlink(Path("nowhere"), Path("dangling"));
  std::filesystem::create_symlink(source, Path("link"));
  for (const char* name : {"new", "dangling", "link"}) {
    try {
      TestEnv().CreateNew(Path(name), source);
      ADD_FAILURE() << "created " << name << " again";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kExists) << e.what();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Path("nowhere")));
  EXPECT_EQ(std::filesystem::file_size(source), 0u);
}

TEST_P(EnvContractTest, WritesReadBackAndShortReadsStopAtTheEnd) {
  auto f = TestEnv().CreateNew(Path("a"), "");
  const uint8_t data[] = {1, 2, 3, 4, 5};
  f->WriteAt(10, data);
  EXPECT_EQ(f->Size(), 15u);
  uint8_t buf[8] = {};
  EXPECT_EQ(f->ReadAt(12, buf), 3u);
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(buf[2], 5);
  EXPECT_EQ(f->ReadAt(15, buf), 0u);
  EXPECT_EQ(f->ReadAt(40, buf), 0u);
  // The gap before the first write reads as zeros.
  std::fill(std::begin(buf), std::end(buf), 0xFF);
  EXPECT_EQ(f->ReadAt(2, buf), 8u);
  EXPECT_EQ(std::count(std::begin(buf), std::end(buf), 0), 8);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[7], 0);
}

TEST_P(EnvContractTest, CreateNewMakesAnEmptyFileTruncateCutsAndRemoveDeletes) {
  const std::string path = Path("a");
  {
    auto f = TestEnv().CreateNew(path, "");
    const uint8_t data[] = {1, 2, 3, 4, 5, 6};
    f->WriteAt(0, data);
    f->Sync();
    f->Truncate(4);
    EXPECT_EQ(f->Size(), 4u);
    uint8_t buf[8] = {};
    EXPECT_EQ(f->ReadAt(0, buf), 4u);
    EXPECT_EQ(buf[3], 4);
    f->Truncate(6);  // grows back with zeros, not with what was cut
    EXPECT_EQ(f->ReadAt(0, buf), 6u);
    EXPECT_EQ(buf[4], 0);
    EXPECT_EQ(buf[5], 0);
  }
  EXPECT_TRUE(TestEnv().Exists(path));
  {
    auto reader = TestEnv().Open(path, OpenMode::kReadOnly);
    EXPECT_EQ(reader->Size(), 6u);
    const uint8_t byte[] = {9};
    try {
      reader->WriteAt(0, byte);
      FAIL() << "wrote through a handle opened for reading";
    } catch (const Error& e) {
      // Windows says the access is denied, POSIX that the handle is bad.
      EXPECT_TRUE(e.kind() == ErrorKind::kReadOnly || e.kind() == ErrorKind::kIo) << e.what();
    }
    EXPECT_EQ(reader->Size(), 6u);
  }
  try {
    TestEnv().CreateNew(path, "");
    ADD_FAILURE() << "created a file over one that exists";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kExists) << e.what();
  }
  EXPECT_EQ(TestEnv().Open(path, OpenMode::kReadOnly)->Size(), 6u);
  TestEnv().SyncDirectoryOf(path);
  TestEnv().Remove(path);
  EXPECT_FALSE(TestEnv().Exists(path));
  EXPECT_THROW(TestEnv().Open(path, OpenMode::kReadWrite), Error);
}

TEST_F(EnvTest, InjectedFaultsHitTheChosenCall) {
  auto f = TestEnv().CreateNew(Path("a"), "");
  const uint8_t byte[] = {7};
  testing::ArmFaults({.fail_write_at = 2});
  f->WriteAt(0, byte);
  EXPECT_THROW(f->WriteAt(1, byte), Error);
  f->WriteAt(2, byte);  // transient: the third write goes through
  testing::ArmFaults({.fail_sync_at = 1, .persistent = true});
  EXPECT_THROW(f->Sync(), Error);
  EXPECT_THROW(f->Sync(), Error);
  testing::ArmFaults({.no_space = true, .space_limit = 3});
  f->WriteAt(0, byte);                       // inside the file: allowed
  EXPECT_THROW(f->WriteAt(3, byte), Error);  // would grow it: disk full
  testing::DisarmFaults();
  EXPECT_EQ(f->Size(), 3u);
}

// A write cut short gets the first half of its sectors in before it fails;
// one of a single sector gets nothing in.
TEST_F(EnvTest, AWriteCutShortLeavesTheFirstHalfOfItsSectors) {
  auto f = TestEnv().CreateNew(Path("a"), "");
  const std::vector<uint8_t> three_sectors(3 * 512, 0xAB);
  testing::ArmFaults({.fail_write_at = 1, .torn_write = true});
  EXPECT_THROW(f->WriteAt(0, three_sectors), Error);
  testing::ArmFaults({.fail_write_at = 1, .torn_write = true});
  EXPECT_THROW(f->WriteAt(512, std::span(three_sectors).first(512)), Error);
  testing::DisarmFaults();
  std::vector<uint8_t> back(4 * 512);
  ASSERT_EQ(f->ReadAt(0, back), 512u);
  EXPECT_EQ(back[0], 0xAB);
  EXPECT_EQ(back[511], 0xAB);
}

// A second writer is kept out while the first is open: refused at its open
// where the system keeps writers apart by sharing modes, or when it asks for
// the lock where writers take one.
TEST_P(EnvContractTest, AWriterKeepsASecondWriterOutUntilItCloses) {
  { auto f = TestEnv().CreateNew(Path("a"), ""); }
  auto first = TestEnv().Open(Path("a"), OpenMode::kReadWrite);
  ASSERT_EQ(first->TryLockForWriting(), WriterLock::kTaken);
  EXPECT_EQ(first->TryLockForWriting(), WriterLock::kTaken);  // asking again changes nothing
  EXPECT_TRUE(TestEnv().LockFileHeld(Path("a")));
  auto reader = TestEnv().Open(Path("a"), OpenMode::kReadOnly);  // readers stay welcome
  uint8_t byte[1];
  EXPECT_EQ(reader->ReadAt(0, byte), 0u);
  try {
    auto second = TestEnv().Open(Path("a"), OpenMode::kReadWrite);
    EXPECT_EQ(second->TryLockForWriting(), WriterLock::kHeldByWriter);
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kInUse) << e.what();
  }
  first.reset();
  reader.reset();
  EXPECT_FALSE(TestEnv().LockFileHeld(Path("a")));
  auto third = TestEnv().Open(Path("a"), OpenMode::kReadWrite);
  EXPECT_EQ(third->TryLockForWriting(), WriterLock::kTaken);
}

// The engine's range lock belongs to the handle, not to the process: two
// handles of one process keep apart as two processes do, and closing a
// handle drops its own lock and no other's.
TEST_P(EnvContractTest, TheRangeLockBelongsToItsHandle) {
  { auto f = TestEnv().CreateNew(Path("a"), ""); }
  auto writer = TestEnv().Open(Path("a"), OpenMode::kReadWrite);
  auto reader = TestEnv().Open(Path("a"), OpenMode::kReadOnly);
  auto other_reader = TestEnv().Open(Path("a"), OpenMode::kReadOnly);
  EXPECT_TRUE(reader->TrySetRangeLock(RangeLock::kShared));
  EXPECT_TRUE(other_reader->TrySetRangeLock(RangeLock::kShared));
  EXPECT_FALSE(writer->TrySetRangeLock(RangeLock::kExclusive));
  EXPECT_TRUE(reader->TrySetRangeLock(RangeLock::kNone));
  EXPECT_FALSE(writer->TrySetRangeLock(RangeLock::kExclusive)) << "one reader is left";
  other_reader.reset();
  ASSERT_TRUE(writer->TrySetRangeLock(RangeLock::kExclusive));
  EXPECT_TRUE(writer->TrySetRangeLock(RangeLock::kExclusive));  // asking again changes nothing
  // Another handle of the file, opened and closed, leaves the lock in place.
  { auto passer_by = TestEnv().Open(Path("a"), OpenMode::kReadOnly); }
  EXPECT_FALSE(reader->TrySetRangeLock(RangeLock::kShared));
  ASSERT_TRUE(writer->TrySetRangeLock(RangeLock::kShared));
  EXPECT_TRUE(reader->TrySetRangeLock(RangeLock::kShared));
  EXPECT_FALSE(writer->TrySetRangeLock(RangeLock::kExclusive));
  writer.reset();
  auto again = TestEnv().Open(Path("a"), OpenMode::kReadOnly);
  EXPECT_TRUE(again->TrySetRangeLock(RangeLock::kShared)) << "the writer's shared lock stayed";
  reader.reset();
  again.reset();
  auto last = TestEnv().Open(Path("a"), OpenMode::kReadWrite);
  EXPECT_TRUE(last->TrySetRangeLock(RangeLock::kExclusive)) << "a closed handle's lock stayed";
}

// What a test puts in is what the engine reads, and what the engine writes is
// what the test takes out; the platform's disk sees none of it.
TEST_F(EnvTest, AMemoryEnvHoldsWhatIsPutAndGivesBackWhatIsWritten) {
  const std::string path = Path("fixture.mdb");
  testing::MemoryEnv memory;
  memory.Put(path, {1, 2, 3});
  auto f = memory.Open(path, OpenMode::kReadWrite);
  EXPECT_EQ(&f->env(), &memory);
  const uint8_t data[] = {7, 8};
  f->WriteAt(2, data);
  EXPECT_EQ(memory.Take(path), (std::vector<uint8_t>{1, 2, 7, 8}));
  EXPECT_EQ(memory.Take(path), (std::vector<uint8_t>{1, 2, 7, 8}));  // a copy: it stays
  f.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(TestEnv().Exists(path));
  try {
    memory.Take(Path("other.mdb"));
    FAIL() << "took a file never put in";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kFileNotFound);
  }
}

// The crash tests rely on this model of a power cut: what was synced stays,
// what was not is lost.
TEST_F(EnvTest, APowerCutLosesWhatWasNotSynced) {
  const std::string path = Path("a");
  testing::ChildProcess writer("power-cut-writer", {path});
  ASSERT_TRUE(writer.Finish().killed);
  auto f = TestEnv().Open(path, OpenMode::kReadOnly);
  uint8_t buf[16] = {};
  ASSERT_EQ(f->ReadAt(0, buf), 4u);
  EXPECT_EQ(buf[2], 3);
  EXPECT_EQ(buf[3], 4);
}

}  // namespace
}  // namespace jet::os
