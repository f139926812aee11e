// Whole engine changes killed mid-write. A series of schema changes and SQL
// statements runs once without faults, keeping the file's bytes before the
// first change and after each one. Then, for each change and every k until
// the change gets through, a child process that runs the change is killed at
// its k-th write; after the next writable open (which rolls back a hot
// journal) the file must equal, byte for byte, the state before or the state
// after that change. Each distinct state is read once by mdbtools and by
// mdb-reader and checked by the engine's index check, so equal bytes carry
// those checks over to every k.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <iostream>
#include <map>

#include "jet/database/index_check.h"
#include "jet/os/env.h"
#include "jet/storage/journal_file.h"
#include "tests/jet/change_series.h"
#include "tests/jet/db_test_util.h"
#include "tests/oracle/quirks.h"
#include "tests/oracle/readers.h"
#include "tests/support/crash_sweep.h"
#include "tests/support/fault_env.h"

namespace jet {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::SeriesStep;

// One reader's view of a database: every user table's columns and rows.
struct View {
  std::map<std::string, oracle::TableSchema> tables;
  std::map<std::string, oracle::Rows> rows;
};

View ReadWithMdbTools(const std::string& path) {
  const oracle::Fixture db{path, std::nullopt};
  View v;
  for (const oracle::TableSchema& t : oracle::MdbToolsSchema(db)) {
    v.tables[t.name] = t;
    v.rows[t.name] = oracle::MdbToolsExport(db, t);
  }
  return v;
}

View ReadWithMdbReader(const std::string& path) {
  const oracle::Fixture db{path, std::nullopt};
  View v;
  for (const oracle::TableSchema& t : oracle::MdbReaderSchema(db)) {
    v.tables[t.name] = t;
    v.rows[t.name] = oracle::MdbReaderDump(db, t);
  }
  return v;
}

std::vector<std::string> IndexProblems(const std::string& path) {
  std::vector<std::string> problems;
  auto db = Database::Open(path, {.env = &testing::FaultInjectingEnv()});
  for (const CatalogEntry& t : db->Tables()) {
    if (t.is_system && t.name != u"MSysObjects" && t.name != u"MSysACEs") continue;
    const IndexCheckReport report = CheckTableIndexes(*db, db->ReadTableDef(t.id));
    for (const std::string& p : report.problems) problems.push_back(ToUtf8(t.name) + ": " + p);
  }
  return problems;
}

struct StateCheck {
  View mdbtools;
  View mdb_reader;
  std::vector<std::string> index_problems;
};

std::string Show(const oracle::Cell& c) { return c ? "\"" + c->substr(0, 40) + "\"" : "NULL"; }

bool SameColumns(const oracle::TableSchema& a, const oracle::TableSchema& b) {
  if (a.columns.size() != b.columns.size()) return false;
  for (size_t i = 0; i < a.columns.size(); ++i) {
    if (a.columns[i].name != b.columns[i].name || a.columns[i].type != b.columns[i].type)
      return false;
    if (a.columns[i].type == "text" && a.columns[i].size != b.columns[i].size) return false;
  }
  return true;
}

// The two readers agree on every table, column and cell, but for mdbtools'
// known defects (quirks.h), taking mdb-reader's cell as the stored value.
void ExpectReadersAgree(const View& tools, const View& js) {
  ASSERT_EQ(tools.tables.size(), js.tables.size());
  for (const auto& [name, schema] : tools.tables) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(js.tables.count(name)) << "mdb-reader does not list it";
    EXPECT_TRUE(SameColumns(schema, js.tables.at(name)));
    const oracle::Rows& a = tools.rows.at(name);
    const oracle::Rows& b = js.rows.at(name);
    ASSERT_EQ(a.size(), b.size());
    int shown = 0;
    for (size_t r = 0; r < a.size(); ++r)
      for (size_t c = 0; c < a[r].size() && c < b[r].size(); ++c)
        if (a[r][c] != b[r][c] &&
            ExcuseFor(oracle::Oracle::kMdbTools, schema.columns[c], b[r][c], a[r][c]).empty() &&
            shown++ < 5)
          ADD_FAILURE() << "row " << r << " column " << schema.columns[c].name << ": mdbtools "
                        << Show(a[r][c]) << ", mdb-reader " << Show(b[r][c]);
  }
}

// Tables the step does not touch read as before it; a touched one reads
// differently (columns or rows), so that the step did reach the file.
void ExpectOnlyTouchedTablesChanged(const View& before, const View& after, const SeriesStep& step) {
  for (const auto& [name, schema] : after.tables) {
    SCOPED_TRACE(name);
    const bool existed = before.tables.count(name) != 0;
    if (step.touched.count(name)) {
      if (existed) {
        EXPECT_TRUE(!SameColumns(before.tables.at(name), schema) ||
                    before.rows.at(name) != after.rows.at(name))
            << "unchanged by " << step.name;
      }
      continue;
    }
    ASSERT_TRUE(existed) << "a new table";
    EXPECT_TRUE(SameColumns(before.tables.at(name), schema));
    EXPECT_EQ(before.rows.at(name), after.rows.at(name));
  }
  EXPECT_EQ(before.tables.size() + (step.name == "CreateTable" ? 1 : 0), after.tables.size());
}

const oracle::Cell* CellOf(const View& v, const std::string& table, const std::string& key_column,
                           const std::string& key, const std::string& column) {
  const oracle::TableSchema& schema = v.tables.at(table);
  size_t k = schema.columns.size(), c = schema.columns.size();
  for (size_t i = 0; i < schema.columns.size(); ++i) {
    if (schema.columns[i].name == key_column) k = i;
    if (schema.columns[i].name == column) c = i;
  }
  if (k == schema.columns.size() || c == schema.columns.size()) return nullptr;
  for (const auto& row : v.rows.at(table))
    if (row[k] == key) return &row[c];
  return nullptr;
}

const oracle::ColumnInfo* ColumnOf(const View& v, const std::string& table,
                                   const std::string& column) {
  for (const oracle::ColumnInfo& c : v.tables.at(table).columns)
    if (c.name == column) return &c;
  return nullptr;
}

// What the readers must see at the end of the series, beyond "only the
// touched tables changed".
void ExpectTheSeriesResult(const View& first, const View& last) {
  const oracle::Cell* memo = CellOf(last, "ItemData", "商品コード", "ZZ-CRASH-1", "説明");
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(*memo, testing::Repeat("説明文", 200));
  const oracle::Cell* serial = CellOf(last, "ItemData", "商品コード", "ZZ-CRASH-1", "連番");
  ASSERT_NE(serial, nullptr);
  EXPECT_EQ(*serial, "1");
  EXPECT_EQ(last.rows.at("ItemData").size(), first.rows.at("ItemData").size() + 1);
  EXPECT_NE(CellOf(last, "OrderMain", "受注番号", "20990101-0009", "顧客ID"), nullptr);
  EXPECT_EQ(CellOf(last, "OrderMain", "受注番号", "20990101-0001", "顧客ID"), nullptr);
  EXPECT_EQ(last.rows.at("OrderMain").size(), first.rows.at("OrderMain").size() + 1);
  EXPECT_EQ(last.rows.at("OrderSub1").size(), 280u);
  ASSERT_NE(ColumnOf(last, "OrderSub2", "オプション"), nullptr);
  EXPECT_EQ(ColumnOf(last, "OrderSub2", "オプション")->type, "text");
  EXPECT_EQ(ColumnOf(last, "OrderSub2", "オプション")->size, 510);
  ASSERT_NE(ColumnOf(last, "OrderSub1", "送付先住所"), nullptr);
  EXPECT_EQ(ColumnOf(last, "OrderSub1", "送付先住所")->type, "memo");
  EXPECT_EQ(ColumnOf(last, "CrashLog", "Note")->size, 200);
}

class ChangeCrashTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::FixClock(); }
  void TearDown() override { SetClockForTesting(std::nullopt); }

  std::string PathFor(const std::string& what) const {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return testing::ScratchDir() + "/crash_" + info->name() + "_" + what + ".mdb";
  }

  // Runs the series on `path` without faults: the file's bytes before the
  // first step and after each.
  static std::vector<Bytes> Snapshots(const std::string& path,
                                      const std::vector<SeriesStep>& series) {
    std::vector<Bytes> states = {testing::ReadFileBytes(path)};
    for (const SeriesStep& step : series) {
      testing::RunStep(path, step);
      states.push_back(testing::ReadFileBytes(path));
      EXPECT_NE(states.back(), states[states.size() - 2]) << step.name << " changed nothing";
    }
    return states;
  }

  struct CrashCounts {
    int kills = 0;
    int before = 0;  // recovered to the state before the change
    int after = 0;   // the change was complete when the child died
  };

  // For every k until the step gets through: a child runs `step` on a file
  // holding `before`, killed at its k-th write (or sync); the file, once
  // opened again, must hold the state before or after the step.
  static CrashCounts CrashEvery(bool at_sync, const std::string& path, const SeriesStep& step,
                                const Bytes& before, const Bytes& after) {
    CrashCounts counts;
    const auto run = [&](const std::string& copy, const testing::FaultPlan& plan) {
      auto db = Database::Open(copy, {.writable = true, .env = &testing::FaultInjectingEnv()});
      testing::ArmFaults(plan);
      step.run(*db);
    };
    const auto check = [&](const testing::CrashedRun& child) {
      if (!child.killed) {
        EXPECT_TRUE(testing::ReadFileBytes(child.copy) == after)
            << step.name << ": completed run differs";
        return;
      }
      const int k = child.k;
      EXPECT_FALSE(child.after_a_complete_run)
          << step.name << ": killed at k=" << k << " after a complete run below k";
      Database::Open(
          child.copy,
          {.writable = true, .env = &testing::FaultInjectingEnv()});  // rolls a hot journal back
      const Bytes seen = testing::ReadFileBytes(child.copy);
      if (seen == before) {
        ++counts.before;
      } else if (seen == after) {
        ++counts.after;
      } else {
        ADD_FAILURE() << step.name << ": killed at " << (at_sync ? "sync " : "write ") << k
                      << ", the file is neither the state before nor after it (" << seen.size()
                      << " bytes, " << before.size() << " before, " << after.size() << " after)";
      }
      EXPECT_FALSE(testing::FaultInjectingEnv().Exists(journal::JournalPathFor(child.copy)))
          << step.name << ", k=" << k;
    };
    SCOPED_TRACE(step.name);
    counts.kills = testing::KillAtEveryWrite({.at_sync = at_sync, .max_k = 5000, .max_children = 6},
                                             path, before, run, check);
    return counts;
  }

  // Reads every distinct state once, several at a time (the readers are
  // separate programs), and compares them.
  void CheckStates(const std::vector<SeriesStep>& series, const std::vector<Bytes>& states,
                   bool check_result) {
    std::vector<std::future<StateCheck>> pending;
    for (size_t i = 0; i < states.size(); ++i) {
      const std::string path = PathFor("state" + std::to_string(i));
      testing::WriteFileBytes(path, states[i]);
      pending.push_back(std::async(std::launch::async, [path] {
        return StateCheck{ReadWithMdbTools(path), ReadWithMdbReader(path), IndexProblems(path)};
      }));
    }
    std::vector<StateCheck> checks;
    for (auto& p : pending) checks.push_back(p.get());
    for (size_t i = 0; i < checks.size(); ++i) {
      SCOPED_TRACE(i == 0 ? std::string("before the series") : "after " + series[i - 1].name);
      EXPECT_TRUE(checks[i].index_problems.empty())
          << ::testing::PrintToString(checks[i].index_problems);
      ExpectReadersAgree(checks[i].mdbtools, checks[i].mdb_reader);
      if (i == 0) continue;
      {
        SCOPED_TRACE("mdbtools");
        ExpectOnlyTouchedTablesChanged(checks[i - 1].mdbtools, checks[i].mdbtools, series[i - 1]);
      }
      {
        SCOPED_TRACE("mdb-reader");
        ExpectOnlyTouchedTablesChanged(checks[i - 1].mdb_reader, checks[i].mdb_reader,
                                       series[i - 1]);
      }
    }
    if (check_result) {
      ExpectTheSeriesResult(checks.front().mdbtools, checks.back().mdbtools);
      ExpectTheSeriesResult(checks.front().mdb_reader, checks.back().mdb_reader);
    }
  }

  // Kills at every write of every step; with `at_syncs` also at every sync,
  // where the last one (after the journal is closed) leaves the change whole.
  void RunCrashSeries(const std::string& path, const std::vector<SeriesStep>& series,
                      const std::vector<Bytes>& states, bool at_syncs) {
    for (size_t j = 0; j < series.size(); ++j) {
      for (const bool at_sync : {false, true}) {
        if (at_sync && !at_syncs) continue;
        const auto start = std::chrono::steady_clock::now();
        const CrashCounts c = CrashEvery(at_sync, path, series[j], states[j], states[j + 1]);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        std::cout << "[ crashes  ] " << series[j].name << ": killed at "
                  << (at_sync ? "syncs" : "writes") << " 1.." << c.kills << ", " << c.before
                  << " rolled back, " << c.after << " complete (" << ms.count() << " ms)\n";
        EXPECT_GT(c.before, 0) << series[j].name;
        if (at_sync) {
          EXPECT_GT(c.after, 0) << series[j].name;
        }
      }
    }
  }
};

TEST_F(ChangeCrashTest, EachChangeKilledAtEveryWriteLeavesTheStateBeforeOrAfterIt) {
  const std::string path =
      testing::MutatedCopy("tavi/tavi-v5.mdb", "crash_main.mdb", [](Bytes&) {});
  const std::vector<SeriesStep> series = testing::MainSeries();
  const std::vector<Bytes> states = Snapshots(path, series);

  // A second run of the whole series on one open database writes the same
  // bytes: the states do not depend on how the steps are run.
  {
    testing::WriteFileBytes(path, states.front());
    auto db = Database::Open(path, {.writable = true, .env = &testing::FaultInjectingEnv()});
    for (const SeriesStep& step : series) step.run(*db);
  }
  EXPECT_TRUE(testing::ReadFileBytes(path) == states.back()) << "the series is not deterministic";

  CheckStates(series, states, true);
  RunCrashSeries(path, series, states, true);
}

TEST_F(ChangeCrashTest, ChangesOverThousandsOfRowsKilledAtEveryWrite) {
  const std::string path =
      testing::MutatedCopy("tavi/tavi-v5.mdb", "crash_large.mdb", [](Bytes&) {});
  testing::GrowOrderSub1(path, 3000);
  const std::vector<SeriesStep> series = testing::LargeTableSeries();
  const std::vector<Bytes> states = Snapshots(path, series);
  CheckStates(series, states, false);
  RunCrashSeries(path, series, states, false);
}

}  // namespace
}  // namespace jet
