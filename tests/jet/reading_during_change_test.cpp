// A reader and a change of the same database, in two processes, never
// overlap: a change waits for the readers that have the file open and then
// refuses with nothing written, a reader waits for a change whose pages are
// in the file and then refuses, and each gets in once the other has gone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/database/database.h"
#include "jet/database/database_internal.h"
#include "jet/sql/sql_execute.h"
#include "jet/storage/journal_file.h"
#include "jet/table/table_writer.h"
#include "tests/jet/db_test_util.h"
#include "tests/jet/spilled_change_role.h"
#include "tests/support/child_process.h"

namespace jet {
namespace {

using std::chrono::milliseconds;
using testing::ChildProcess;

// Short: each test that is refused waits this long.
constexpr milliseconds kShortWait{200};
// Long: a side that must get in once the other has gone waits this long.
constexpr milliseconds kLongWait{60000};

size_t OrderTypes(Database& db) { return testing::ReadAllRows(db, "HDS_Type").size(); }

// args: the database. Opens it for reading and counts the rows of HDS_Type,
// says it is ready, waits, and counts them again: exits 0 when both counts
// are the same.
int Reader(const std::vector<std::string>& args) {
  auto db = Database::Open(args.at(0));
  const size_t rows = OrderTypes(*db);
  testing::SignalReady();
  testing::WaitForRelease();
  return OrderTypes(*db) == rows ? 0 : 1;
}

// args: the database, the rows of HDS_Type it must find. Comes while another
// program is in the middle: a first open that does not wait must be refused
// (exit 3 otherwise); then it says it is ready and opens waiting long.
// Exits 0 when it read the rows it must find.
int WaitingReader(const std::vector<std::string>& args) {
  try {
    Database::Open(args.at(0), {.lock_wait = milliseconds(0)});
    return 3;
  } catch (const Error& e) {
    if (e.kind() != ErrorKind::kInUse) return 4;
  }
  testing::SignalReady();
  auto db = Database::Open(args.at(0), {.lock_wait = kLongWait});
  return OrderTypes(*db) == std::stoul(args.at(1)) ? 0 : 1;
}

// args: the database. As WaitingReader, for a change that adds rows to
// HDS_Type: exits 0 once it has committed them.
int WaitingWriter(const std::vector<std::string>& args) {
  try {
    auto db = Database::Open(args.at(0), {.writable = true, .lock_wait = milliseconds(0)});
    BeginChange(*db);
    return 3;
  } catch (const Error& e) {
    if (e.kind() != ErrorKind::kInUse) return 4;
  }
  testing::SignalReady();
  auto db = Database::Open(args.at(0), {.writable = true, .lock_wait = kLongWait});
  auto change = BeginChange(*db);
  {
    TableWriter writer(*db, *change, db->FindTable(u"HDS_Type")->id);
    testing::AddOrderTypes(writer, 1000);
  }
  change->Commit();
  return 0;
}

const bool kRoles = testing::RegisterChildRole("reader", &Reader) &&
                    testing::RegisterChildRole("spilled-change", &testing::SpilledChange) &&
                    testing::RegisterChildRole("waiting-reader", &WaitingReader) &&
                    testing::RegisterChildRole("waiting-writer", &WaitingWriter);

class ReadingDuringChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = testing::MutatedCopy(
        "tavi/tavi-v5.mdb",
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".mdb",
        [](std::vector<uint8_t>&) {});
    before_ = testing::ReadFileBytes(path_);
  }

  std::string Journal() const { return journal::JournalPathFor(path_); }

  std::string path_;
  std::vector<uint8_t> before_;
};

template <typename F>
Error Refusal(F&& attempt) {
  try {
    attempt();
  } catch (const Error& e) {
    return e;
  }
  ADD_FAILURE() << "not refused";
  return Error(ErrorKind::kIo, "not refused");
}

// The fault this guards against: a reader that was reading when a big
// change began went on reading the pages the change spilled.
TEST_F(ReadingDuringChangeTest, AChangeWaitsForAReaderThenIsRefusedWithNothingWritten) {
  ChildProcess reader("reader", {path_});
  ASSERT_TRUE(reader.WaitUntilReady());
  {
    // Opening to write is reading too, and is not refused.
    auto db = Database::Open(path_, {.writable = true, .lock_wait = kShortWait});
    const Error begin = Refusal([&] { BeginChange(*db); });
    EXPECT_EQ(begin.kind(), ErrorKind::kInUse) << begin.what();
    EXPECT_NE(std::string(begin.what()).find("in use: another program is reading it"),
              std::string::npos)
        << begin.what();
    const Error statement = Refusal(
        [&] { sql::Execute(*db, u"ALTER TABLE OrderSub2 ALTER COLUMN オプション Text(255)"); });
    EXPECT_EQ(statement.kind(), ErrorKind::kInUse) << statement.what();
  }
  EXPECT_EQ(testing::ReadFileBytes(path_), before_);
  EXPECT_FALSE(std::filesystem::exists(Journal()));
  EXPECT_EQ(reader.Finish().exit_code, 0) << "the reader saw the file change under it";

  auto db = Database::Open(path_, {.writable = true, .lock_wait = kShortWait});
  sql::Execute(*db, u"ALTER TABLE OrderSub2 ALTER COLUMN オプション Text(255)");
}

// Whether the change is then committed or abandoned, no reader sees it half
// made: each open is refused while it is open, and reads the outcome after.
TEST_F(ReadingDuringChangeTest, AHalfWrittenChangeKeepsReadersOutUntilItEnds) {
  const struct {
    const char* ending;
    size_t rows_after;
  } cases[] = {
      {"commit", testing::kRowsBeforeChange + testing::kRowsAddedByChange},
      {"abandon", testing::kRowsBeforeChange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ending);
    testing::WriteFileBytes(path_, before_);
    ChildProcess writer("spilled-change", {path_, c.ending});
    ASSERT_TRUE(writer.WaitUntilReady());
    ASSERT_NE(testing::ReadFileBytes(path_), before_)
        << "the change wrote nothing before it paused";
    for (const bool writable : {false, true}) {
      const Error open =
          Refusal([&] { Database::Open(path_, {.writable = writable, .lock_wait = kShortWait}); });
      EXPECT_EQ(open.kind(), ErrorKind::kInUse) << open.what();
      EXPECT_NE(std::string(open.what()).find("in use"), std::string::npos) << open.what();
    }
    EXPECT_EQ(writer.Finish().exit_code, 0);
    auto db = Database::Open(path_, {.lock_wait = kShortWait});
    EXPECT_EQ(OrderTypes(*db), c.rows_after);
    EXPECT_FALSE(std::filesystem::exists(Journal()));
  }
}

// The side that waits gets in as soon as the other has gone, and finds the
// file whole: the rows of the change that ended, or its own change made.
TEST_F(ReadingDuringChangeTest, TheSideThatWaitsGetsInOnceTheOtherHasGone) {
  const struct {
    const char* name;
    std::vector<std::string> first;  // role, then its arguments after the path
    std::vector<std::string> waiting;
    size_t rows_after;
  } cases[] = {
      {"a reader waits for a change",
       {"spilled-change", "commit"},
       {"waiting-reader", std::to_string(testing::kRowsBeforeChange + testing::kRowsAddedByChange)},
       testing::kRowsBeforeChange + testing::kRowsAddedByChange},
      {"a change waits for a reader",
       {"reader"},
       {"waiting-writer"},
       testing::kRowsBeforeChange + testing::kRowsAddedByChange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteFileBytes(path_, before_);
    const auto arguments = [&](const std::vector<std::string>& role) {
      std::vector<std::string> args{path_};
      args.insert(args.end(), role.begin() + 1, role.end());
      return args;
    };
    ChildProcess first(c.first[0], arguments(c.first));
    ASSERT_TRUE(first.WaitUntilReady());
    ChildProcess waiting(c.waiting[0], arguments(c.waiting));
    ASSERT_TRUE(waiting.WaitUntilReady()) << "it was let in while the other was in the middle";
    EXPECT_EQ(first.Finish().exit_code, 0);
    EXPECT_EQ(waiting.Finish().exit_code, 0);
    auto db = Database::Open(path_, {.lock_wait = kShortWait});
    EXPECT_EQ(OrderTypes(*db), c.rows_after);
  }
}

}  // namespace
}  // namespace jet
