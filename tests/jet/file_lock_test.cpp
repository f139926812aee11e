#include "jet/os/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <functional>

#include "jet/base/error.h"
#include "jet/database/database.h"
#include "jet/database/database_internal.h"
#include "jet/page/format.h"
#include "jet/storage/journal.h"
#include "tests/jet/child_process.h"
#include "tests/jet/db_test_util.h"
#include "tests/jet/page_file_fixture.h"

namespace jet {
namespace {

using testing::Bytes;
using testing::HoldingChild;
using testing::InitialFile;
using testing::kPageSize;
using testing::PageImage;

// Where Jet 3 puts the lock of the first user slot, past the end of the .ldb.
constexpr off_t kFirstUserSlotLock = 0x10000001;

// Locks as other programs take them, on a file kept open by the holder.
void HoldRangeLock(const std::string& path, off_t start) {
  int fd = ::open(path.c_str(), O_RDWR);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = 1;
  if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0) throw std::runtime_error("fcntl lock");
}
void HoldFlock(const std::string& path, int how) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0 || ::flock(fd, how | LOCK_NB) != 0) throw std::runtime_error("flock");
}

class FileLockTest : public testing::PageFileTest {
 protected:
  std::string LockFile() const { return (dir_ / "Sample.ldb").string(); }

  // Starts and commits a one-page change; returns the kind of error, if any.
  std::optional<ErrorKind> TryChange(std::string* message = nullptr) {
    try {
      auto db = os::DefaultEnv().Open(db_path_, os::OpenMode::kReadWrite);
      auto tx = WriteTransaction::Begin(*db, db_path_, kPageSize);
      tx->WritePage(1, PageImage(1));
      tx->Commit();
      return std::nullopt;
    } catch (const Error& e) {
      if (message) *message = e.what();
      return e.kind();
    }
  }
};

TEST_F(FileLockTest, LockFilePathReplacesTheExtension) {
  const struct {
    const char* db;
    const char* ldb;
  } cases[] = {
      {"/data/Orders.mdb", "/data/Orders.ldb"}, {"Orders.MDB", "Orders.ldb"},
      {"old.v2/Orders", "old.v2/Orders.ldb"},   {"a/b.c.mdb", "a/b.c.ldb"},
      {"/data/.mdb", "/data/.mdb.ldb"},
  };
  for (const auto& c : cases) EXPECT_EQ(LockFilePathFor(c.db), c.ldb) << c.db;
}

// Every sign of another user refuses the change before a byte is written.
TEST_F(FileLockTest, ADatabaseInUseElsewhereIsRefusedAndUnchanged) {
  WriteFile(LockFile(), Bytes(64, 'x'));
  const struct {
    const char* name;
    std::function<void()> hold;
  } cases[] = {
      {"another writer of this engine", [&] { HoldFlock(db_path_, LOCK_EX); }},
      {"another reader of this engine", [&] { HoldFlock(db_path_, LOCK_SH); }},
      {"a byte-range lock on the database", [&] { HoldRangeLock(db_path_, 0xE00); }},
      {"a Jet user slot in the lock file", [&] { HoldRangeLock(LockFile(), kFirstUserSlotLock); }},
      {"a flock on the lock file", [&] { HoldFlock(LockFile(), LOCK_EX); }},
  };
  for (const auto& c : cases) {
    HoldingChild other(c.hold);
    std::string message;
    EXPECT_EQ(TryChange(&message), ErrorKind::kInUse) << c.name;
    EXPECT_NE(message.find("in use"), std::string::npos) << message;
    EXPECT_EQ(ReadFile(db_path_), InitialFile()) << c.name;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"Sample.ldb", "Sample.mdb"})) << c.name;
  }
}

TEST_F(FileLockTest, TheDatabaseIsFreeAgainOnceTheOtherWriterLeaves) {
  HoldingChild other([&] { HoldFlock(db_path_, LOCK_EX); });
  EXPECT_EQ(TryChange(), ErrorKind::kInUse);
  other.Release();
  EXPECT_EQ(TryChange(), std::nullopt);
}

// A lock file nobody holds was left by a program that crashed: it does not
// stop the change and is left as it was.
TEST_F(FileLockTest, AStaleLockFileIsNeitherObeyedNorRemoved) {
  Bytes ldb(64, 0);
  std::copy_n("WORKSTATION", 11, ldb.begin());
  std::copy_n("Admin", 5, ldb.begin() + 32);
  WriteFile(LockFile(), ldb);
  EXPECT_EQ(TryChange(), std::nullopt);
  EXPECT_EQ(ReadFile(LockFile()), ldb);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"Sample.ldb", "Sample.mdb"}));
}

TEST_F(FileLockTest, RecoveryWaitsForALiveJetUser) {
  WriteFile(journal::JournalPathFor(db_path_), Bytes(100, 0x5A));
  WriteFile(LockFile(), Bytes(64, 'x'));
  HoldingChild jet_user([&] { HoldRangeLock(LockFile(), kFirstUserSlotLock); });
  EXPECT_THROW(
      try { RecoverHotJournal(os::DefaultEnv(), db_path_, kPageSize); } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::kInUse);
        throw;
      },
      Error);
  EXPECT_TRUE(os::DefaultEnv().Exists(journal::JournalPathFor(db_path_)));
}

// Another writer's change, half written, reads as a damaged file. While that
// writer holds the database, a change says the database is in use, as it is,
// and not that it is damaged; once the writer is gone, the same file is
// damaged. The structure is checked by the first change, after the open.
TEST_F(FileLockTest, DamageFoundWhileAnotherWriterHoldsTheDatabaseIsCalledInUse) {
  const uint32_t tdef =
      Database::Open(testing::Fixture("tavi/tavi-v5.mdb"))->FindTable(u"OrderMain")->id;
  const std::string path = testing::MutatedCopy("tavi/tavi-v5.mdb", "changing.mdb", [&](Bytes& b) {
    b[size_t{tdef} * kPageSize] = page_type::kData;
  });
  const auto begin_change = [&]() -> std::pair<ErrorKind, std::string> {
    try {
      BeginChange(*Database::Open(path, {.writable = true}));
    } catch (const Error& e) {
      return {e.kind(), e.what()};
    }
    ADD_FAILURE() << "a change began";
    return {};
  };
  {
    HoldingChild writer([&] { HoldFlock(path, LOCK_EX); });
    const auto [kind, message] = begin_change();
    EXPECT_EQ(kind, ErrorKind::kInUse) << message;
    EXPECT_NE(message.find("in use by another program"), std::string::npos) << message;
  }
  const auto [kind, message] = begin_change();
  EXPECT_EQ(kind, ErrorKind::kDamaged) << message;
  EXPECT_NE(message.find("page " + std::to_string(tdef) + " "), std::string::npos) << message;
}

}  // namespace
}  // namespace jet
