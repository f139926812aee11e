// The whole run over the engine, interrupted and raced by real processes: a
// run killed (or its machine's power cut) at any write, followed by another
// run, leaves exactly what one uninterrupted run leaves; of two runs started
// together one upgrades the database and the other finds it in use and
// changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/tavi_generator.h"
#include "jet/database/database.h"
#include "jet/table/schema_ops.h"
#include "schema/jet_provider.h"
#include "tests/schema/scratch_folder.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_env.h"
#include "tests/support/table_snapshot.h"
#include "upgrade/run_upgrade.h"
#include "util/utf8.h"

namespace upgrade {
namespace {

using jet::testing::ChildEnd;
using jet::testing::ChildProcess;
using jet::testing::TableSnapshot;
using schema::testing::ScratchFolder;

constexpr char kV5[] = "tavi/tavi-v5.mdb";
constexpr char kDatabase[] = "TAVIServer.mdb";
// Small enough that the type change of OrderSub2's "オプション" spills, so
// that kills fall inside a change that has written pages ahead.
constexpr size_t kSpillBudget = 17;

// Exit codes of a run in a child.
constexpr int kCompleted = 0;
constexpr int kInUse = 10;
constexpr int kOtherEnd = 11;

class ScriptedOperator : public Operator {
 public:
  bool ConfirmBackup() override { return true; }
  void ReportCompletion() override {
    end = kCompleted;
    if (pause_at_end) {
      jet::testing::SignalReady();
      jet::testing::WaitForRelease();
    }
  }
  void ReportCannotChange(schema::AccessRefusal refusal) override {
    end = refusal == schema::AccessRefusal::kInUse ? kInUse : kOtherEnd;
  }
  void ReportChangesNotMade(const upgrade::RunReport&) override { end = kOtherEnd; }
  std::u16string CurrentPassword() override { return u""; }

  int end = -1;
  bool pause_at_end = false;
};

int RunIn(const std::string& folder, ScriptedOperator& op) {
  std::filesystem::current_path(folder);
  schema::JetProvider provider(kSpillBudget, jet::testing::FaultInjectingEnv());
  RunUpgrade(op, provider);
  return op.end;
}

// args: the folder, the write to die at (0: none), "power" for a power cut.
int DyingRun(const std::vector<std::string>& args) {
  std::filesystem::current_path(args.at(0));
  const int k = std::stoi(args.at(1));
  if (k > 0) {
    jet::testing::ArmFaults({.fail_write_at = k,
                             .crash_instead = true,
                             .power_cut = args.size() > 2 && args[2] == "power"});
  }
  ScriptedOperator op;
  return RunIn(args.at(0), op);
}

// args: the folder; "pause" to wait at the completion message, the hold still held.
int Run(const std::vector<std::string>& args) {
  ScriptedOperator op;
  op.pause_at_end = args.size() > 1 && args[1] == "pause";
  return RunIn(args.at(0), op);
}

const bool kRoles = jet::testing::RegisterChildRole("dying-run", &DyingRun) &&
                    jet::testing::RegisterChildRole("run", &Run);

// What a user of the file sees: every user table, its columns in order with
// their type, size, flags and properties, and its rows.
std::vector<TableSnapshot> Snapshot(const std::filesystem::path& path) {
  auto db = jet::Database::Open(
      path.string(),
      {.password = u"", .writable = true, .env = &jet::testing::FaultInjectingEnv()});
  return jet::testing::SnapshotTables(*db);
}

class JetRunInterruptedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Copy(kV5, kDatabase);
    ScriptedOperator op;
    jet::testing::ArmFaults({});
    ASSERT_EQ(RunIn(folder_.path().string(), op), kCompleted);
    writes_ = jet::testing::FaultCountersSinceArm().writes;
    jet::testing::DisarmFaults();
    want_ = Snapshot(Database());
  }
  std::filesystem::path Database() const { return folder_.path() / kDatabase; }

  ScratchFolder folder_;
  int writes_ = 0;  // of one uninterrupted run
  std::vector<TableSnapshot> want_;
};

// Every write of a whole run is a moment a kill can come: at batch commits,
// inside their journal and page writes, and at the spills of the type change.
TEST_F(JetRunInterruptedTest, ARunKilledAtAnyWriteIsFinishedByTheNextRun) {
  ASSERT_GT(writes_, 20);
  int kills = 0;
  int equal = 0;
  const int stride = std::max(1, writes_ / 150);
  for (int k = 1; k <= writes_; k += stride) {
    for (const char* cut : {"kill", "power"}) {
      if (std::string(cut) == "power" && k % (stride * 10) != 1) continue;
      SCOPED_TRACE(std::string(cut) + " at write " + std::to_string(k));
      folder_.Copy(kV5, kDatabase);
      ChildProcess dying("dying-run", {folder_.path().string(), std::to_string(k), cut});
      const ChildEnd end = dying.Finish();
      ASSERT_TRUE(end.killed) << "the run ended with " << end.exit_code;
      ++kills;
      ChildProcess next("run", {folder_.path().string()});
      ASSERT_EQ(next.Finish().exit_code, kCompleted);
      const auto got = Snapshot(Database());
      EXPECT_TRUE(jet::testing::SameTables(got, want_));
      if (jet::testing::SameTables(got, want_)) ++equal;
    }
  }
  RecordProperty("kills", kills);
  RecordProperty("equal_to_one_run", equal);
  std::printf("kills: %d, ending equal to an uninterrupted run: %d (of %d writes)\n", kills, equal,
              writes_);
  EXPECT_EQ(equal, kills);
}

// On a database with enough line items, the type change of OrderSub2's
// "オプション" holds more pages than the budget and writes ahead inside its
// batch: kills inside it, and then a second run, still end as one run does.
TEST_F(JetRunInterruptedTest, ARunKilledInsideATypeChangeThatWritesAheadIsFinishedByTheNextRun) {
  const std::filesystem::path generated = folder_.path() / "generated.mdb";
  tavi_bench::GenerateOptions options;
  options.template_path = schema::testing::FixturePath(kV5).string();
  options.out_path = generated.string();
  options.orders = 1500;
  tavi_bench::GenerateTaviDatabase(options);
  auto fresh = [&] {
    std::filesystem::copy_file(generated, Database(),
                               std::filesystem::copy_options::overwrite_existing);
  };
  fresh();
  ScriptedOperator op;
  jet::testing::ArmFaults({});
  ASSERT_EQ(RunIn(folder_.path().string(), op), kCompleted);
  const int writes = jet::testing::FaultCountersSinceArm().writes;
  jet::testing::DisarmFaults();
  const auto want = Snapshot(Database());
  ASSERT_GT(writes, writes_ + 100) << "the type change did not write ahead";

  int kills = 0;
  int equal = 0;
  for (int k = 1; k <= writes; k += std::max(1, writes / 40)) {
    SCOPED_TRACE("kill at write " + std::to_string(k));
    fresh();
    ChildProcess dying("dying-run", {folder_.path().string(), std::to_string(k)});
    ASSERT_TRUE(dying.Finish().killed);
    ++kills;
    ChildProcess next("run", {folder_.path().string()});
    ASSERT_EQ(next.Finish().exit_code, kCompleted);
    const auto got = Snapshot(Database());
    EXPECT_TRUE(jet::testing::SameTables(got, want));
    if (jet::testing::SameTables(got, want)) ++equal;
  }
  std::printf(
      "generated database: kills: %d, ending equal to an uninterrupted run: %d (of %d writes)\n",
      kills, equal, writes);
  EXPECT_EQ(equal, kills);
}

// The first run holds the database until its last message is dismissed: a
// second one started meanwhile reports the database in use and changes nothing.
TEST_F(JetRunInterruptedTest, ASecondRunWhileTheFirstHoldsTheDatabaseChangesNothing) {
  folder_.Copy(kV5, kDatabase);
  ChildProcess first("run", {folder_.path().string(), "pause"});
  ASSERT_TRUE(first.WaitUntilReady());
  const std::string held = schema::testing::ReadFileText(Database());
  ChildProcess second("run", {folder_.path().string()});
  EXPECT_EQ(second.Finish().exit_code, kInUse);
  EXPECT_EQ(schema::testing::ReadFileText(Database()), held);
  EXPECT_EQ(first.Finish().exit_code, kCompleted);
  EXPECT_TRUE(jet::testing::SameTables(Snapshot(Database()), want_));
}

// Two runs started together: one upgrades, the other finds the file in use
// (or, started late, finds it upgraded already); never a half upgrade.
TEST_F(JetRunInterruptedTest, TwoRunsStartedTogetherUpgradeOnceAndNeverInterleave) {
  constexpr int kTries = 10;
  int one_in_use = 0;
  for (int i = 0; i < kTries; ++i) {
    SCOPED_TRACE("try " + std::to_string(i));
    folder_.Copy(kV5, kDatabase);
    ChildProcess a("run", {folder_.path().string()});
    ChildProcess b("run", {folder_.path().string()});
    const int end_a = a.Finish().exit_code;
    const int end_b = b.Finish().exit_code;
    EXPECT_TRUE(end_a == kCompleted || end_b == kCompleted) << end_a << " " << end_b;
    EXPECT_TRUE(end_a == kCompleted || end_a == kInUse) << end_a;
    EXPECT_TRUE(end_b == kCompleted || end_b == kInUse) << end_b;
    if ((end_a == kInUse) != (end_b == kInUse)) ++one_in_use;
    EXPECT_TRUE(jet::testing::SameTables(Snapshot(Database()), want_));
  }
  std::printf("two runs started together: %d tries, %d with one upgrade and one \"in use\"\n",
              kTries, one_in_use);
}

}  // namespace
}  // namespace upgrade
