/*
 * Runs the file layer against real files in a per-process scratch folder: opening, reads and
 * writes at an offset, locks between two handles, and injected failures. Faults are armed through
 * free functions rather than on a File, so they are shared state that outlives the handle a test
 * used. The power-cut test forks, so the simulated crash kills a child while the parent inspects
 * what is left on disk.
 */
#include "jet/os_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "jet/error.h"

namespace jet::os {
namespace {

class OsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("os_file_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // Comes first so that a fault left armed by a failed test does not reach the next one.
    DisarmFaults();
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(OsFileTest, OpeningAMissingFileCreatesNothing) {
  for (OpenMode mode : {OpenMode::kReadOnly, OpenMode::kReadWrite}) {
    try {
      File::Open(Path("missing.mdb"), mode);
      FAIL() << "opened a missing file";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kFileNotFound);
    }
    EXPECT_FALSE(Exists(Path("missing.mdb")));
  }
}

TEST_F(OsFileTest, WritesReadBackAndShortReadsStopAtTheEnd) {
  auto f = File::Open(Path("a"), OpenMode::kCreate);
  const uint8_t data[] = {1, 2, 3, 4, 5};
  f->WriteAt(10, data);
  EXPECT_EQ(f->Size(), 15u);
  uint8_t buf[8] = {};
  // Bytes 12 to 14 hold 3, 4, 5, so a read of 8 bytes returns 3.
  EXPECT_EQ(f->ReadAt(12, buf), 3u);
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(buf[2], 5);
}

TEST_F(OsFileTest, InjectedFaultsHitTheChosenCall) {
  auto f = File::Open(Path("a"), OpenMode::kCreate);
  const uint8_t byte[] = {7};
  // Counting starts at arming: the write at 0 is call one, the write at 1 is call two.
  ArmFaults({.fail_write_at = 2});
  f->WriteAt(0, byte);
  EXPECT_THROW(f->WriteAt(1, byte), Error);
  f->WriteAt(2, byte);  // transient: the third write goes through
  ArmFaults({.fail_sync_at = 1, .persistent = true});
  EXPECT_THROW(f->Sync(), Error);
  EXPECT_THROW(f->Sync(), Error);
  ArmFaults({.no_space = true, .space_limit = 3});
  f->WriteAt(0, byte);                        // inside the file: allowed
  EXPECT_THROW(f->WriteAt(3, byte), Error);   // would grow it: disk full
  DisarmFaults();
  EXPECT_EQ(f->Size(), 3u);
}

TEST_F(OsFileTest, ExclusiveLockExcludesASecondHolder) {
  { auto f = File::Open(Path("a"), OpenMode::kCreate); }
  auto first = File::Open(Path("a"), OpenMode::kReadWrite);
  auto second = File::Open(Path("a"), OpenMode::kReadOnly);
  ASSERT_TRUE(first->TryLockExclusive());
  EXPECT_FALSE(second->TryLockShared());
  // Destroying the File is what releases its lock.
  first.reset();
  EXPECT_TRUE(second->TryLockShared());
}

// The crash tests rely on this model of a power cut: what was synced stays,
// what was not is lost.
TEST_F(OsFileTest, APowerCutLosesWhatWasNotSynced) {
  const std::string path = Path("a");
  pid_t pid = ::fork();
  if (pid == 0) {
    auto f = File::Open(path, OpenMode::kCreate);
    const uint8_t synced[] = {1, 2, 3, 4};
    const uint8_t unsynced[] = {9, 9, 9, 9, 9, 9};
    f->WriteAt(0, synced);
    f->Sync();
    ArmFaults({.fail_sync_at = 1, .crash_instead = true, .power_cut = true});
    f->WriteAt(2, unsynced);
    f->Truncate(3);
    f->Sync();  // the power goes here
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A normal exit would mean the armed sync did not fire.
  ASSERT_TRUE(WIFSIGNALED(status));
  auto f = File::Open(path, OpenMode::kReadOnly);
  uint8_t buf[16] = {};
  // The unsynced write and the truncation to 3 are both undone, leaving 1, 2, 3, 4.
  ASSERT_EQ(f->ReadAt(0, buf), 4u);
  EXPECT_EQ(buf[2], 3);
  EXPECT_EQ(buf[3], 4);
}

}  // namespace
}  // namespace jet::os
