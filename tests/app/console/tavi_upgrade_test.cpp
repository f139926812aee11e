// tavi-upgrade as an administrator or a script runs it: real processes in a
// folder that holds (or lacks) TAVIServer.mdb, judged by what they print,
// their exit status and the file they leave; also killed, and two at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "jet/database/database.h"
#include "jet/sql/sql_execute.h"
#include "jet/table/schema_ops.h"
#include "tests/oracle/run_command.h"
#include "tests/schema/scratch_folder.h"

namespace {

using schema::testing::ReadFileText;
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

// What the readers see of an upgraded database: every table's columns (in
// their order) and indexes, and every row.
std::string SchemaAndRows(const std::filesystem::path& path) {
  const oracle::CommandResult schema = oracle::RunCommand({JET_PROGRAM, "schema", path.string()});
  const oracle::CommandResult rows = oracle::RunCommand({JET_PROGRAM, "dump", path.string()});
  EXPECT_EQ(schema.exit_status, 0) << schema.err;
  EXPECT_EQ(rows.exit_status, 0) << rows.err;
  return schema.out + rows.out;
}

void SetOption(const std::filesystem::path& path, const std::u16string& value) {
  auto db = jet::Database::Open(path.string(), {.password = u"", .writable = true});
  jet::sql::Execute(*db, u"UPDATE OrderSub2 SET オプション='" + value + u"' WHERE ID=2");
}

// A value longer than the new type allows blocks that one change: the run
// makes every other change, names the one it could not make with the row
// that holds the value, and exits 3; once the value is shortened the next
// run makes it, and the file is that of one uninterrupted run.
TEST(TaviUpgradeTest, AValueTooLongForItsNewTypeIsNamedAndTheNextRunFinishes) {
  ScratchFolder folder;
  const auto path = folder.Copy("tavi/tavi-v5.mdb", kDatabase);
  SetOption(path, u"短い値");
  ASSERT_EQ(RunTaviUpgrade({"--yes"}, {{"JET_PASSWORD", ""}}).exit_status, 0);
  const std::string uninterrupted = SchemaAndRows(path);

  folder.Copy("tavi/tavi-v5.mdb", kDatabase);
  SetOption(path, std::u16string(300, u'包'));
  const oracle::CommandResult blocked = RunTaviUpgrade({"--yes"}, {{"JET_PASSWORD", ""}});
  EXPECT_EQ(blocked.exit_status, 3) << blocked.out;
  EXPECT_NE(
      blocked.out.find("OrderSub2テーブルのフィールド「オプション」のテキスト型（255文字）への変更"
                       "を行えませんでした：キーが ID=2 "
                       "の行の「オプション」の値が新しい型に入りきらない長さです。"),
      std::string::npos)
      << blocked.out;
  EXPECT_NE(blocked.out.find("TAVIServer.mdbの更新の一部を行えませんでした。"), std::string::npos);
  EXPECT_EQ(Count(blocked.out, "処理を終了しました。"), 0) << blocked.out;
  EXPECT_EQ(Count(blocked.out, ": 一部を適用しました\n"), 1) << blocked.out;
  // A rerun while the value is there says the same and changes nothing.
  const std::string after_blocked = ReadFileText(path);
  EXPECT_EQ(RunTaviUpgrade({"--yes"}, {{"JET_PASSWORD", ""}}).exit_status, 3);
  EXPECT_EQ(ReadFileText(path), after_blocked);

  SetOption(path, u"短い値");
  const oracle::CommandResult finished = RunTaviUpgrade({"--yes"}, {{"JET_PASSWORD", ""}});
  EXPECT_EQ(finished.exit_status, 0) << finished.out;
  EXPECT_TRUE(EndsWith(finished.out, kCompletion)) << finished.out;
  EXPECT_EQ(SchemaAndRows(path), uninterrupted);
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
      {"not a database", "", "",
       "TAVIServer.mdbはAccessのデータベースではないため、変更できませんでした。\n"},
      {"Access 97", "access/V1997/testV1997.mdb", "",
       "TAVIServer.mdbはこのツールでは変更できない形式（Access "
       "97）のデータベースのため、変更しませんでした。\n"},
      {"wrong password", "tavi/tavi-v5-password.mdb", "pass;word\"2",
       "データベースパスワードが違うか入力されていないため、TAVIServer.mdbを開けませんでした。\n"},
      {"no password given", "tavi/tavi-v5-password.mdb", "",
       "データベースパスワードが違うか入力されていないため、TAVIServer.mdbを開けませんでした。\n"},
      {"a folder of that name", "/", "",
       "このフォルダのTAVIServer.mdbはファイルではなくフォルダのため、開けませんでした。\n"},
      {"a file cut short", "tavi/tavi-v5.mdb:cut", "",
       "TAVIServer.mdbが破損しているため、変更しませんでした。\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string fixture = c.fixture ? c.fixture : "";
    const std::filesystem::path database = folder.path() / kDatabase;
    if (fixture == "/") {
      std::filesystem::create_directory(database);
    } else if (fixture.ends_with(":cut")) {
      folder.Copy(fixture.substr(0, fixture.size() - 4), kDatabase);
      std::filesystem::resize_file(database, std::filesystem::file_size(database) - 1000);
    } else if (c.fixture && *c.fixture) {
      folder.Copy(c.fixture, kDatabase);
    } else if (c.fixture) {
      std::ofstream(database) << "order list\n";
    }
    const bool is_file = c.fixture && fixture != "/";
    const std::string before = is_file ? ReadFileText(database) : "";
    const oracle::CommandResult run = RunTaviUpgrade({"--yes"}, {{"JET_PASSWORD", c.password}});
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    EXPECT_EQ(run.out.substr(0, c.first_line.size()), c.first_line) << run.out;
    if (is_file) {
      EXPECT_EQ(ReadFileText(database), before);
    } else if (!c.fixture) {
      EXPECT_TRUE(folder.Listing().empty());
      // The folder it looked in is named, as the window's box names it.
      EXPECT_NE(run.out.find("探したフォルダ：" + std::filesystem::current_path().string() + "\n"),
                std::string::npos)
          << run.out;
    }
  }
}

// --check says what a run would make and writes nothing: exit 1 while
// changes are missing (each named, none by step number), 0 once the file is
// up to date, 4 when the file cannot be read; a database with a password is
// read through its password.
TEST(TaviUpgradeTest, CheckSaysWhatARunWouldMakeAndWritesNothing) {
  ScratchFolder folder;
  const auto path = folder.Copy("tavi/tavi-v5.mdb", kDatabase);
  const std::string before = ReadFileText(path);
  const oracle::CommandResult old = RunTaviUpgrade({"--check"}, {{"JET_PASSWORD", ""}});
  EXPECT_EQ(old.exit_status, 1) << old.out << old.err;
  EXPECT_EQ(Count(old.out, ": 次の実行で適用します\n"), 11) << old.out;
  EXPECT_NE(old.out.find(
                "  ・OrderSub2テーブルのフィールド「オプション」のテキスト型（255文字）への変更\n"),
            std::string::npos);
  EXPECT_NE(old.out.find("まだ行われていない変更が101件あります。"), std::string::npos) << old.out;
  EXPECT_EQ(old.out.find("手順"), std::string::npos);
  EXPECT_EQ(ReadFileText(path), before);
  EXPECT_EQ(folder.Listing(), std::vector<std::string>{kDatabase});

  ASSERT_EQ(RunTaviUpgrade({"--yes"}, {{"JET_PASSWORD", ""}}).exit_status, 0);
  const std::string upgraded = ReadFileText(path);
  const oracle::CommandResult current = RunTaviUpgrade({"--check"}, {{"JET_PASSWORD", ""}});
  EXPECT_EQ(current.exit_status, 0) << current.out;
  EXPECT_EQ(Count(current.out, ": 適用済みです\n"), 11) << current.out;
  EXPECT_TRUE(EndsWith(current.out, "TAVIServer.mdbは最新の状態です。更新の必要はありません。\n"));
  EXPECT_EQ(ReadFileText(path), upgraded);

  folder.Copy("tavi/tavi-v5-password.mdb", kDatabase);
  EXPECT_EQ(RunTaviUpgrade({"--check"}, {{"JET_PASSWORD", "pass;word\"1"}}).exit_status, 1);
  const oracle::CommandResult refused = RunTaviUpgrade({"--check"}, {{"JET_PASSWORD", ""}});
  EXPECT_EQ(refused.exit_status, 4);
  EXPECT_NE(
      refused.out.find("TAVIServer.mdbを確認できませんでした。\nデータベースパスワードが違うか"),
      std::string::npos)
      << refused.out;
}

// Another program has the database open for writing: nothing is read or changed.
TEST(TaviUpgradeTest, ADatabaseInUseIsReportedAndLeftAsItIs) {
  ScratchFolder folder;
  const auto path = folder.Copy("tavi/tavi-v5.mdb", kDatabase);
  const std::string before = ReadFileText(path);
  auto holder = jet::Database::Open(path.string(), {.password = u"", .writable = true});
  holder->HoldWriterLock();
  const oracle::CommandResult run = RunTaviUpgrade({"--yes"}, {{"JET_PASSWORD", ""}});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(
      run.out.find("TAVIServer.mdbはほかのプログラムが使用中のため、変更できませんでした。\n"), 0u)
      << run.out;
  EXPECT_EQ(ReadFileText(path), before);
}

// Help and the version go to standard output with status 0; a wrong
// argument is named on standard error with status 2. None of them touches
// the database.
TEST(TaviUpgradeTest, UsageFollowsTheCommandLineConventions) {
  struct Case {
    std::vector<std::string> args;
    int exit_status;
    std::string out_start;  // "": nothing on standard output
    std::string err_part;   // "": nothing on standard error
  };
  const Case cases[] = {
      {{"--help"}, 0, "使い方: tavi-upgrade [--yes | --check]\n", ""},
      {{"-h"}, 0, "使い方: tavi-upgrade [--yes | --check]\n", ""},
      {{"--yes", "--help"}, 0, "使い方: tavi-upgrade [--yes | --check]\n", ""},
      {{"--version"}, 0, "tavi-upgrade 0.", ""},
      {{"--yse"},
       2,
       "",
       "tavi-upgrade: 不明な引数です: --yse（tavi-upgrade --help で使い方を表示します）\n"},
      {{"--yes", "TAVIServer.mdb"}, 2, "", "不明な引数です: TAVIServer.mdb"},
  };
  ScratchFolder folder;
  const auto path = folder.Copy("tavi/tavi-v5.mdb", kDatabase);
  const std::string before = ReadFileText(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const oracle::CommandResult run = RunTaviUpgrade(c.args, {{"JET_PASSWORD", ""}});
    EXPECT_EQ(run.exit_status, c.exit_status);
    if (c.out_start.empty()) {
      EXPECT_TRUE(run.out.empty()) << run.out;
    } else {
      EXPECT_EQ(run.out.substr(0, c.out_start.size()), c.out_start) << run.out;
    }
    if (c.err_part.empty()) {
      EXPECT_TRUE(run.err.empty()) << run.err;
    } else {
      EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
    }
  }
  EXPECT_EQ(ReadFileText(path), before);
  EXPECT_EQ(folder.Listing().size(), 1u);
}

// Without --yes the question waits for an answer; standard input gives none,
// which is no: the run says that it changed nothing, and exits 1.
TEST(TaviUpgradeTest, AnUnansweredQuestionSaysNothingWasChanged) {
  ScratchFolder folder;
  const auto path = folder.Copy("tavi/tavi-v5.mdb", kDatabase);
  const std::string before = ReadFileText(path);
  const oracle::CommandResult unanswered = RunTaviUpgrade({}, {{"JET_PASSWORD", ""}});
  EXPECT_EQ(unanswered.exit_status, 1);
  EXPECT_TRUE(unanswered.out.empty()) << unanswered.out;
  EXPECT_TRUE(EndsWith(
      unanswered.err,
      "[y/N] "
      "\nバックアップの確認に「はい」と答えなかったため、TAVIServer.mdbは変更しませんでした。\n"))
      << unanswered.err;
  EXPECT_EQ(ReadFileText(path), before);
}

// A tavi-upgrade started in the current folder and left running: killed, or
// waited for.
class RunningTaviUpgrade {
 public:
  RunningTaviUpgrade() {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("JET_PASSWORD", "", 1);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 2);
      const int out = ::open("tavi-upgrade.out", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
      ::dup2(out, 1);
      ::execl(TAVI_UPGRADE_PROGRAM, TAVI_UPGRADE_PROGRAM, "--yes", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  void Kill() { ::kill(pid_, SIGKILL); }
  // The exit status, or -1 when it was killed.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
};

// The program killed at moments spread over a whole run, then run again to
// its end: the database is always the one an uninterrupted run leaves.
TEST(TaviUpgradeProcessTest, AKilledRunIsFinishedByTheNextRun) {
  ScratchFolder folder;
  const auto path = folder.Copy("tavi/tavi-v5.mdb", kDatabase);
  const std::string original = ReadFileText(path);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunningTaviUpgrade().Wait(), 0);
  const auto whole_run = std::chrono::steady_clock::now() - start;
  const std::string uninterrupted = SchemaAndRows(path);

  int killed = 0;
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
    RunningTaviUpgrade run;
    std::this_thread::sleep_for(whole_run * i / 16);
    run.Kill();
    if (run.Wait() == -1) ++killed;
    ASSERT_EQ(RunningTaviUpgrade().Wait(), 0);
    EXPECT_EQ(SchemaAndRows(path), uninterrupted);
  }
  // How many kills land inside the run depends on the machine's load; the
  // first, at once after the start, always does.
  EXPECT_GT(killed, 0);
}

// Two runs started together: one upgrades the database, the other either
// finds it in use and changes nothing, or comes after and finds every batch
// present; the result is that of one run.
TEST(TaviUpgradeProcessTest, TwoRunsStartedTogetherUpgradeOnce) {
  ScratchFolder folder;
  const auto path = folder.Copy("tavi/tavi-v5.mdb", kDatabase);
  const std::string original = ReadFileText(path);
  ASSERT_EQ(RunningTaviUpgrade().Wait(), 0);
  const std::string uninterrupted = SchemaAndRows(path);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
    RunningTaviUpgrade first;
    RunningTaviUpgrade second;
    const int statuses[] = {first.Wait(), second.Wait()};
    EXPECT_TRUE(statuses[0] == 0 || statuses[1] == 0);
    for (int status : statuses) EXPECT_TRUE(status == 0 || status == 1) << status;
    EXPECT_EQ(SchemaAndRows(path), uninterrupted);
  }
}

}  // namespace
