// tavi-upgrade as an administrator or a script runs it: real processes in a
// folder that holds (or lacks) TAVIServer.mdb, judged by what they print,
// their exit status and the file they leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/file_lock.h"
#include "jet/schema_ops.h"
#include "tests/oracle/run_command.h"
#include "tests/schema/scratch_folder.h"

namespace {

using schema::testing::ReadBytes;
using schema::testing::ScratchFolder;

constexpr char kDatabase[] = "TAVIServer.mdb";
const std::string kCompletion = "処理を終了しました。\n";

oracle::CommandResult RunTaviUpgrade(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& environment) {
  std::vector<std::string> argv = {TAVI_UPGRADE_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return oracle::RunCommand(argv, environment);
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(TaviUpgradeTest, UpgradesWithOneLinePerBatchAndASecondRunFindsThemAllPresent) {
  ScratchFolder folder;
  folder.Copy("tavi/tavi-v5.mdb", kDatabase);
  const oracle::CommandResult first = RunTaviUpgrade({"--yes"}, {{"JET_PASSWORD", ""}});
  EXPECT_EQ(first.exit_status, 0) << first.err;
  EXPECT_EQ(Count(first.out, ": 適用しました\n"), 11) << first.out;
  EXPECT_TRUE(EndsWith(first.out, kCompletion)) << first.out;
  EXPECT_NE(first.err.find("TAVIServer.mdbのバックアップは行いましたか？"), std::string::npos);

  const oracle::CommandResult second = RunTaviUpgrade({"--yes"}, {{"JET_PASSWORD", ""}});
  EXPECT_EQ(second.exit_status, 0);
  EXPECT_EQ(Count(second.out, ": 適用済みです\n"), 11) << second.out;
  EXPECT_TRUE(EndsWith(second.out, kCompletion));
}

// A step whose change is there already fails alone: its line names the
// engine's error, and the run completes.
TEST(TaviUpgradeTest, AFailedStepHasItsLineWithTheEnginesError) {
  ScratchFolder folder;
  const auto path = folder.Copy("tavi/tavi-v5.mdb", kDatabase);
  {
    auto db = jet::Database::Open(path.string(), {.password = u"", .writable = true});
    jet::NewColumn column;
    column.name = u"SearchUrl";
    jet::AddColumn(*db, u"HDS_Master", column);
  }
  const oracle::CommandResult run = RunTaviUpgrade({"--yes"}, {{"JET_PASSWORD", ""}});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.out.find("手順 1 に失敗しました: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("SearchUrl"), std::string::npos) << run.out;
  EXPECT_EQ(Count(run.out, ": 適用しました\n"), 11);
  EXPECT_TRUE(EndsWith(run.out, kCompletion));
}

// Each run that cannot change the database ends with the window's box text
// for its cause, exit status 1, and the file as it was.
TEST(TaviUpgradeTest, ARunThatCannotChangeTheDatabaseSaysWhyAndExitsOne) {
  struct Case {
    const char* name;
    const char* fixture;  // nullptr: no file; "" a text file
    std::string password;
    std::string first_line;
  };
  const Case cases[] = {
      {"no database here", nullptr, "", "このフォルダにTAVIServer.mdbが見つかりませんでした。\n"},
      {"not a database", "", "", "TAVIServer.mdbはAccessのデータベースではないため、変更できませんでした。\n"},
      {"Access 97", "access/V1997/testV1997.mdb", "",
       "TAVIServer.mdbはこのツールでは変更できない形式（Access 97）のデータベースのため、変更しませんでした。\n"},
      {"wrong password", "tavi/tavi-v5-password.mdb", "pass;word\"2",
       "データベースパスワードが違うか入力されていないため、TAVIServer.mdbを開けませんでした。\n"},
      {"no password given", "tavi/tavi-v5-password.mdb", "",
       "データベースパスワードが違うか入力されていないため、TAVIServer.mdbを開けませんでした。\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    if (c.fixture && *c.fixture) folder.Copy(c.fixture, kDatabase);
    if (c.fixture && !*c.fixture) std::ofstream(folder.path() / kDatabase) << "order list\n";
    const std::string before = c.fixture ? ReadBytes(folder.path() / kDatabase) : "";
    const oracle::CommandResult run = RunTaviUpgrade({"--yes"}, {{"JET_PASSWORD", c.password}});
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    EXPECT_EQ(run.out.substr(0, c.first_line.size()), c.first_line) << run.out;
    if (c.fixture) {
      EXPECT_EQ(ReadBytes(folder.path() / kDatabase), before);
    } else {
      EXPECT_TRUE(folder.Listing().empty());
    }
  }
}

// Another program has the database open for writing: nothing is read or changed.
TEST(TaviUpgradeTest, ADatabaseInUseIsReportedAndLeftAsItIs) {
  ScratchFolder folder;
  const auto path = folder.Copy("tavi/tavi-v5.mdb", kDatabase);
  const std::string before = ReadBytes(path);
  auto holder = jet::Database::Open(path.string(), {.password = u"", .writable = true});
  jet::LockForWriting(holder->pager().file(), path.string());
  const oracle::CommandResult run = RunTaviUpgrade({"--yes"}, {{"JET_PASSWORD", ""}});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out.find("TAVIServer.mdbはほかのプログラムが使用中のため、変更できませんでした。\n"), 0u)
      << run.out;
  EXPECT_EQ(ReadBytes(path), before);
}

TEST(TaviUpgradeTest, BadUsageAndAnUnansweredQuestionChangeNothing) {
  ScratchFolder folder;
  const auto path = folder.Copy("tavi/tavi-v5.mdb", kDatabase);
  const std::string before = ReadBytes(path);
  const oracle::CommandResult bad = RunTaviUpgrade({"--yse"}, {{"JET_PASSWORD", ""}});
  EXPECT_EQ(bad.exit_status, 2);
  EXPECT_NE(bad.err.find("usage: tavi-upgrade [--yes]"), std::string::npos);
  // Without --yes the question waits for an answer; standard input gives none.
  const oracle::CommandResult unanswered = RunTaviUpgrade({}, {{"JET_PASSWORD", ""}});
  EXPECT_EQ(unanswered.exit_status, 1);
  EXPECT_TRUE(unanswered.out.empty()) << unanswered.out;
  EXPECT_EQ(ReadBytes(path), before);
}

}  // namespace
