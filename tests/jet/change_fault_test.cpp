// Whole engine changes under I/O faults, in process: the k-th write, sync or
// read fails (once, or from then on, as a dying disk), or the disk fills
// up, for every k until the change gets through. A failed change throws
// Error(kIo); after the next open the file is exactly as before it and no
// journal is left; the database then takes the change, and the bytes equal
// those of a run without faults. Also: another program holding the
// database's writer lock makes every change fail with kInUse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "jet/database/database_internal.h"
#include "jet/os/env.h"
#include "jet/storage/journal_file.h"
#include "jet/table/schema_ops.h"
#include "tests/jet/change_series.h"
#include "tests/jet/db_test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_env.h"

namespace jet {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::SeriesStep;

// One change of each kind from the series, with the file's bytes before it
// and after it, computed once with the clock fixed (as it is for every test
// here).
struct Representative {
  SeriesStep step;
  Bytes before;
  Bytes after;
};

const std::vector<Representative>& Representatives() {
  static const std::vector<Representative> reps = [] {
    testing::FixClock();
    const std::vector<SeriesStep> series = testing::MainSeries();
    const std::set<std::string> chosen = {"AddColumn MEMO", "CreateTable", "INSERT long memo",
                                          "UPDATE moving rows and changing indexed text",
                                          "ALTER COLUMN MEMO to TEXT(255)"};
    const std::string path =
        testing::MutatedCopy("tavi/tavi-v5.mdb", "fault_series.mdb", [](Bytes&) {});
    std::vector<Representative> out;
    for (const SeriesStep& step : series) {
      Bytes before = testing::ReadFileBytes(path);
      testing::RunStep(path, step);
      if (chosen.count(step.name))
        out.push_back({step, std::move(before), testing::ReadFileBytes(path)});
    }
    return out;
  }();
  return reps;
}

struct FaultCase {
  const char* name;
  int testing::FaultPlan::*counter;  // nullptr: the disk is full
  bool persistent;
};

std::vector<std::u16string> CatalogNames(const Database& db) {
  std::vector<std::u16string> names;
  for (const CatalogEntry& e : db.CatalogObjects()) names.push_back(e.name);
  return names;
}

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class ChangeFaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override { testing::FixClock(); }
  void TearDown() override {
    testing::DisarmFaults();
    SetClockForTesting(std::nullopt);
  }
};

int CallsOf(const FaultCase& c, const testing::FaultCounters& n) {
  if (c.counter == &testing::FaultPlan::fail_read_at) return n.reads;
  if (c.counter == &testing::FaultPlan::fail_write_at) return n.writes;
  return n.syncs;
}

TEST_P(ChangeFaultTest, AFailedChangeLeavesTheFileAsBeforeAndCanBeMadeAfterwards) {
  const FaultCase& c = GetParam();
  const std::string path = testing::ScratchDir() + "/fault_" + c.name + ".mdb";
  const std::string journal = journal::JournalPathFor(path);
  for (const Representative& rep : Representatives()) {
    SCOPED_TRACE(rep.step.name);
    int failures = 0;
    for (int k = 1;; ++k) {
      ASSERT_LT(k, 5000) << "the change never got through";
      testing::WriteFileBytes(path, rep.before);
      bool failed = false;
      int calls = 0;
      {
        auto db = Database::Open(path, {.writable = true, .env = &testing::FaultInjectingEnv()});
        testing::FaultPlan plan{.persistent = c.persistent};
        if (c.counter) {
          plan.*c.counter = k;
        } else {
          // Room for k - 1 more pages than the file has.
          plan.no_space = true;
          plan.space_limit = rep.before.size() + uint64_t{4096} * static_cast<uint64_t>(k - 1);
        }
        testing::ArmFaults(plan);
        try {
          rep.step.run(*db);
        } catch (const Error& e) {
          failed = true;
          EXPECT_EQ(e.kind(), c.counter ? ErrorKind::kIo : ErrorKind::kDiskFull)
              << "k=" << k << ": " << e.what();
        }
        calls = CallsOf(c, testing::FaultCountersSinceArm());
        testing::DisarmFaults();
        // The open database forgets a failed change too: its catalog is the
        // file's. (When undoing failed as well, the journal left beside the
        // file keeps readers out until a writable open has recovered it,
        // which the reopening below checks.)
        if (failed && !testing::FaultInjectingEnv().Exists(journal)) {
          EXPECT_EQ(CatalogNames(*db),
                    CatalogNames(*Database::Open(path, {.env = &testing::FaultInjectingEnv()})))
              << "k=" << k;
        }
      }
      if (!failed) {
        EXPECT_TRUE(testing::ReadFileBytes(path) == rep.after)
            << "k=" << k << ": got through, but not whole";
        EXPECT_FALSE(testing::FaultInjectingEnv().Exists(journal)) << "k=" << k;
        // The k-th call was not made, or (a sync) was the last one, whose
        // failure is harmless: it makes the journal's removal durable.
        if (c.counter) {
          EXPECT_LE(calls, k) << "the fault was armed but did not fail the change";
          if (c.counter != &testing::FaultPlan::fail_sync_at) {
            EXPECT_LT(calls, k) << "the fault was armed but did not fail the change";
          }
        }
        break;
      }
      ++failures;
      {
        auto db = Database::Open(
            path,
            {.writable = true, .env = &testing::FaultInjectingEnv()});  // rolls a hot journal back
        EXPECT_TRUE(testing::ReadFileBytes(path) == rep.before)
            << "k=" << k << ": the file changed";
        EXPECT_FALSE(testing::FaultInjectingEnv().Exists(journal)) << "k=" << k;
        rep.step.run(*db);
      }
      EXPECT_TRUE(testing::ReadFileBytes(path) == rep.after)
          << "k=" << k << ": the change made afterwards differs";
    }
    std::cout << "[ faults   ] " << c.name << ", " << rep.step.name << ": failed at k = 1.."
              << failures << "\n";
    if (c.counter) {
      EXPECT_GT(failures, 0);
    } else {
      // Each page the change adds needs room: it fails until there is room for all.
      EXPECT_EQ(uint64_t(failures), (rep.after.size() - rep.before.size()) / 4096);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ChangeFaultTest,
    ::testing::Values(FaultCase{"WriteOnce", &testing::FaultPlan::fail_write_at, false},
                      FaultCase{"WriteFromThenOn", &testing::FaultPlan::fail_write_at, true},
                      FaultCase{"SyncOnce", &testing::FaultPlan::fail_sync_at, false},
                      FaultCase{"SyncFromThenOn", &testing::FaultPlan::fail_sync_at, true},
                      FaultCase{"ReadOnce", &testing::FaultPlan::fail_read_at, false},
                      FaultCase{"DiskFull", nullptr, false}),
    [](const auto& param) { return std::string(param.param.name); });

// Another program with a change of the database args[0] open, until it is
// released; then it dies without cleaning up.
int OpenChangeHolder(const std::vector<std::string>& args) {
  auto db = Database::Open(args.at(0), {.writable = true, .env = &testing::FaultInjectingEnv()});
  auto change = BeginChange(*db);
  testing::SignalReady();
  testing::WaitForRelease();
  std::_Exit(0);
}

const bool kRoles = testing::RegisterChildRole("open-change-holder", &OpenChangeHolder);

// Another process has a change open (it holds the writer's lock): schema
// changes and statements fail with kInUse and leave the file as it was.
TEST(ChangeInUseTest, AChangeOfAnotherProcessBlocksEveryChange) {
  const std::string path = testing::MutatedCopy("tavi/tavi-v5.mdb", "in_use.mdb", [](Bytes&) {});
  const Bytes before = testing::ReadFileBytes(path);
  {
    testing::ChildProcess other("open-change-holder", {path});
    ASSERT_TRUE(other.WaitUntilReady()) << "the holding process failed to set up";
    const std::vector<SeriesStep> steps = {
        {"AddColumn",
         [](Database& db) {
           AddColumn(db, u"ItemData", {.name = u"メモ欄", .type = ColumnType::kText});
         },
         {}},
        testing::Sql("INSERT",
                     "INSERT INTO OrderMain (受注番号, 顧客ID) VALUES ('20990101-0001', 7)", {}),
        testing::Sql("ALTER COLUMN", "ALTER TABLE OrderSub1 ALTER COLUMN 送付先住所 MEMO", {}),
        {"CreateTable", [](Database& db) { CreateTable(db, u"CrashLog"); }, {}},
    };
    for (const SeriesStep& step : steps) {
      SCOPED_TRACE(step.name);
      try {
        testing::RunStep(path, step, std::chrono::milliseconds(100));
        ADD_FAILURE() << "the change went through";
      } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::kInUse) << e.what();
      }
      EXPECT_TRUE(testing::ReadFileBytes(path) == before);
      EXPECT_FALSE(testing::FaultInjectingEnv().Exists(journal::JournalPathFor(path)));
    }
  }
  // Once the other process is gone the database takes changes again.
  testing::RunStep(path, {"AddColumn",
                          [](Database& db) {
                            AddColumn(db, u"ItemData",
                                      {.name = u"メモ欄", .type = ColumnType::kText});
                          },
                          {}});
  EXPECT_FALSE(testing::ReadFileBytes(path) == before);
}

// Faults reach only the database opened in the fault-injecting Env, its
// journal included: the same change of a database in the platform's own Env
// goes through while they are armed.
TEST(FaultsPerDatabaseTest, OnlyTheDatabaseOpenedInTheFaultInjectingEnvFails) {
  const std::string faulty_path =
      testing::MutatedCopy("tavi/tavi-v5.mdb", "per_database_faulty.mdb", [](Bytes&) {});
  const std::string plain_path =
      testing::MutatedCopy("tavi/tavi-v5.mdb", "per_database_plain.mdb", [](Bytes&) {});
  const Bytes before = testing::ReadFileBytes(faulty_path);
  NewColumn column;
  column.name = u"Extra";
  column.text_length = 10;
  {
    auto faulty = Database::Open(
        faulty_path, {.password = u"", .writable = true, .env = &testing::FaultInjectingEnv()});
    auto plain = Database::Open(plain_path, {.password = u"", .writable = true});
    testing::ArmFaults({.fail_write_at = 1, .persistent = true});
    EXPECT_THROW(AddColumn(*faulty, u"Main", column), Error);
    AddColumn(*plain, u"Main", column);
    EXPECT_EQ(testing::FaultCountersSinceArm().writes, 1);
    testing::DisarmFaults();
  }
  EXPECT_EQ(testing::ReadFileBytes(faulty_path), before);
  auto plain = Database::Open(plain_path, {.password = u""});
  EXPECT_NE(plain->ReadTableDef(plain->FindTable(u"Main")->id).FindColumn(u"Extra"), nullptr);
}

}  // namespace
}  // namespace jet
