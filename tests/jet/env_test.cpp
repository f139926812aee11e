#include "jet/env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "jet/error.h"
#include "tests/support/fault_env.h"

namespace jet::os {
namespace {

class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("env_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    testing::DisarmFaults();
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(EnvTest, OpeningAMissingFileCreatesNothing) {
  for (OpenMode mode : {OpenMode::kReadOnly, OpenMode::kReadWrite}) {
    try {
      CurrentEnv().Open(Path("missing.mdb"), mode);
      FAIL() << "opened a missing file";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kFileNotFound);
    }
    EXPECT_FALSE(CurrentEnv().Exists(Path("missing.mdb")));
  }
}

// A new file only: never one that is there, and never through a link.
TEST_F(EnvTest, CreateNewRefusesAnythingAtThePathAndCopiesThePermissions) {
  const std::string source = Path("source");
  CurrentEnv().CreateNew(source, "");
  ASSERT_EQ(::chmod(source.c_str(), 0604), 0);
  CurrentEnv().CreateNew(Path("new"), source);
  struct stat st;
  ASSERT_EQ(::stat(Path("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);

  std::filesystem::create_symlink(Path("nowhere"), Path("dangling"));
  std::filesystem::create_symlink(source, Path("link"));
  for (const char* name : {"new", "dangling", "link"}) {
    try {
      CurrentEnv().CreateNew(Path(name), source);
      ADD_FAILURE() << "created " << name << " again";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kExists) << e.what();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Path("nowhere")));
  EXPECT_EQ(std::filesystem::file_size(source), 0u);
}

TEST_F(EnvTest, WritesReadBackAndShortReadsStopAtTheEnd) {
  auto f = CurrentEnv().CreateNew(Path("a"), "");
  const uint8_t data[] = {1, 2, 3, 4, 5};
  f->WriteAt(10, data);
  EXPECT_EQ(f->Size(), 15u);
  uint8_t buf[8] = {};
  EXPECT_EQ(f->ReadAt(12, buf), 3u);
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(buf[2], 5);
}

TEST_F(EnvTest, InjectedFaultsHitTheChosenCall) {
  auto f = CurrentEnv().CreateNew(Path("a"), "");
  const uint8_t byte[] = {7};
  testing::ArmFaults({.fail_write_at = 2});
  f->WriteAt(0, byte);
  EXPECT_THROW(f->WriteAt(1, byte), Error);
  f->WriteAt(2, byte);  // transient: the third write goes through
  testing::ArmFaults({.fail_sync_at = 1, .persistent = true});
  EXPECT_THROW(f->Sync(), Error);
  EXPECT_THROW(f->Sync(), Error);
  testing::ArmFaults({.no_space = true, .space_limit = 3});
  f->WriteAt(0, byte);                        // inside the file: allowed
  EXPECT_THROW(f->WriteAt(3, byte), Error);   // would grow it: disk full
  testing::DisarmFaults();
  EXPECT_EQ(f->Size(), 3u);
}

// A second writer is kept out while the first is open: refused at its open
// where the system keeps writers apart by sharing modes, or when it asks for
// the lock where writers take one.
TEST_F(EnvTest, AWriterKeepsASecondWriterOutUntilItCloses) {
  { auto f = CurrentEnv().CreateNew(Path("a"), ""); }
  auto first = CurrentEnv().Open(Path("a"), OpenMode::kReadWrite);
  ASSERT_EQ(first->TryLockForWriting(), WriterLock::kTaken);
  auto reader = CurrentEnv().Open(Path("a"), OpenMode::kReadOnly);  // readers stay welcome
  uint8_t byte[1];
  EXPECT_EQ(reader->ReadAt(0, byte), 0u);
  try {
    auto second = CurrentEnv().Open(Path("a"), OpenMode::kReadWrite);
    EXPECT_EQ(second->TryLockForWriting(), WriterLock::kHeldByWriter);
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kInUse) << e.what();
  }
  first.reset();
  auto third = CurrentEnv().Open(Path("a"), OpenMode::kReadWrite);
  EXPECT_EQ(third->TryLockForWriting(), WriterLock::kTaken);
}

// The crash tests rely on this model of a power cut: what was synced stays,
// what was not is lost.
TEST_F(EnvTest, APowerCutLosesWhatWasNotSynced) {
  const std::string path = Path("a");
  pid_t pid = ::fork();
  if (pid == 0) {
    auto f = CurrentEnv().CreateNew(path, "");
    const uint8_t synced[] = {1, 2, 3, 4};
    const uint8_t unsynced[] = {9, 9, 9, 9, 9, 9};
    f->WriteAt(0, synced);
    f->Sync();
    testing::ArmFaults({.fail_sync_at = 1, .crash_instead = true, .power_cut = true});
    f->WriteAt(2, unsynced);
    f->Truncate(3);
    f->Sync();  // the power goes here
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  auto f = CurrentEnv().Open(path, OpenMode::kReadOnly);
  uint8_t buf[16] = {};
  ASSERT_EQ(f->ReadAt(0, buf), 4u);
  EXPECT_EQ(buf[2], 3);
  EXPECT_EQ(buf[3], 4);
}

}  // namespace
}  // namespace jet::os
