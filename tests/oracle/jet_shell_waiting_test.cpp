// `jet` started while another program is in the middle of a change of the
// database, or keeps a change out while it reads: it waits as long as
// --wait says, then gives up with one line saying the file is in use and
// prints no row; once the other program has gone it reads the whole outcome,
// the same rows as the independent readers find.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/jet/spilled_change_role.h"
#include "tests/oracle/readers.h"
#include "tests/oracle/run_command.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"

namespace oracle {
namespace {

using jet::testing::ChildProcess;
using jet::testing::ReadFileText;

// args: the database. Holds it open for reading until released.
int Reader(const std::vector<std::string>& args) {
  // The local handle keeps the database open until the function returns. Readiness is signalled
  // only after the open, so a parent that waits for it knows the file is already held.
  auto db = jet::Database::Open(args.at(0));
  jet::testing::SignalReady();
  jet::testing::WaitForRelease();
  return 0;
}

// The initializer runs before any test body, so both role names are registered by the time a
// ChildProcess asks for one. Because of the &&, the second is registered only if the first call
// returned true.
const bool kRoles =
    jet::testing::RegisterChildRole("spilled-change", &jet::testing::SpilledChange) &&
    jet::testing::RegisterChildRole("reader", &Reader);

// Takes its arguments by value: the program name goes into the copy, and the caller's vector can
// be reused or described afterwards.
CommandResult Jet(std::vector<std::string> args) {
  args.insert(args.begin(), JET_PROGRAM);
  return RunCommand(args);
}

size_t CountLines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class JetShellWaitingTest : public ::testing::Test {
 protected:
  // Each test works on its own copy, in a directory named after the process id so that parallel
  // runs do not collide. The copy can inherit read-only permissions from the fixture, hence the
  // added owner write bit.
  void SetUp() override {
    const auto dir = std::filesystem::path(::testing::TempDir()) /
                     ("jet_shell_waiting_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    path_ = (dir / "TAVIServer.mdb").string();
    std::filesystem::copy_file(std::string(TAVI_TEST_DATA_DIR) + "/tavi/tavi-v5.mdb", path_,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  void TearDown() override {
    // Removing the whole directory also takes away anything left beside the database, such as a
    // journal.
    std::filesystem::remove_all(std::filesystem::path(path_).parent_path());
  }

  std::string path_;
};

TEST_F(JetShellWaitingTest, EveryReadingCommandWaitsThenSaysInUseAndPrintsNoRow) {
  // The writer stays in the middle of its change from WaitUntilReady until Finish, so all the
  // commands below meet the same unfinished change.
  ChildProcess writer("spilled-change", {path_, "commit"});
  ASSERT_TRUE(writer.WaitUntilReady());
  const std::vector<std::vector<std::string>> commands = {
      {"dump", path_, "HDS_Type"},   {"dump", path_},   {"verify", path_},
      {"schema", path_, "HDS_Type"}, {"tables", path_}, {"sql", path_, "SELECT * FROM HDS_Type"},
  };
  for (std::vector<std::string> args : commands) {
    // The wait goes after the positional arguments and is kept short because each command must sit
    // it out in full. The expected message repeats the same 0.2.
    args.insert(args.end(), {"--wait", "0.2"});
    const CommandResult result = Jet(args);
    SCOPED_TRACE(Describe(args, result));
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(result.out.empty());
    EXPECT_EQ(CountLines(result.err), 1u);
    EXPECT_NE(result.err.find("in use: another program is changing it, and the change did not end "
                              "within 0.2 s"),
              std::string::npos);
  }
  // Finish lets the writer commit and exit. It has to come before the reads below, which expect
  // the complete outcome with no wait given.
  EXPECT_EQ(writer.Finish().exit_code, 0);

  const CommandResult verify = Jet({"verify", path_});
  EXPECT_EQ(verify.exit_status, 0) << verify.err;
  EXPECT_NE(verify.out.find("HDS_Type: 403行、インデックス1個に問題はありません"),
            std::string::npos)
      << verify.out;
  // One schema, taken from mdb-reader, drives all three dumps, so the cells are brought into the
  // same text form before the rows are compared. No quirk is excused here, unlike in the
  // fixture-wide comparison.
  const Fixture db{path_, std::nullopt};
  std::optional<TableSchema> schema;
  for (const TableSchema& table : MdbReaderSchema(db))
    if (table.name == "HDS_Type") schema = table;
  ASSERT_TRUE(schema);
  const Rows ours = JetDump(db, *schema);
  EXPECT_EQ(ours.size(), jet::testing::kRowsBeforeChange + jet::testing::kRowsAddedByChange);
  EXPECT_EQ(ours, MdbToolsExport(db, *schema));
  EXPECT_EQ(ours, MdbReaderDump(db, *schema));
}

TEST_F(JetShellWaitingTest, AStatementWaitsForAReaderThenSaysInUseWithNothingWritten) {
  const std::vector<std::string> insert = {
      "sql", path_, "INSERT INTO HDS_Type (ID, type, type_code) VALUES (7, 'test', '1')", "--wait",
      "0.2"};
  // Taken before the reader starts, as the reference for the byte comparison after the refused
  // statement.
  const std::string before = ReadFileText(path_);
  {
    ChildProcess reader("reader", {path_});
    ASSERT_TRUE(reader.WaitUntilReady());
    const CommandResult refused = Jet(insert);
    EXPECT_EQ(refused.exit_status, 1) << refused.err;
    EXPECT_EQ(CountLines(refused.err), 1u) << refused.err;
    EXPECT_NE(refused.err.find("in use: another program is reading it, and did not finish within "
                               "0.2 s; nothing was changed"),
              std::string::npos)
        << refused.err;
    // This dump runs while the reader still holds the file: a second reader is let in, and only
    // the change is kept out.
    EXPECT_EQ(Jet({"dump", path_, "HDS_Type"}).out.find("\"test\""), std::string::npos);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole database files.
    EXPECT_TRUE(ReadFileText(path_) == before);
    EXPECT_FALSE(std::filesystem::exists(path_ + "-journal"));
    EXPECT_EQ(reader.Finish().exit_code, 0);
  }
  // The very same statement succeeds once the reader has exited, which shows that the refusal came
  // from the reader and not from the statement itself.
  const CommandResult done = Jet(insert);
  EXPECT_EQ(done.exit_status, 0) << done.err;
  EXPECT_NE(Jet({"dump", path_, "HDS_Type"}).out.find("\"test\""), std::string::npos);
}

}  // namespace
}  // namespace oracle
