// Compares what `jet` reads from every fixture database with two independent
// readers, mdbtools (mdb-tables, mdb-schema, mdb-export) and mdb-reader, after
// bringing all three into one text form. Where an oracle is known to differ
// from what Access stored, the difference is accepted only under the named
// quirk that produces exactly that text (quirks.cpp); every such cell is
// counted and printed.
#include <algorithm>
#include <iostream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/oracle/fixtures.h"
#include "tests/oracle/quirks.h"
#include "tests/oracle/readers.h"

namespace oracle {
namespace {

class OracleTest : public testing::TestWithParam<Fixture> {};

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::string Show(const Cell& cell) {
  if (!cell) return "NULL";
  constexpr size_t kMax = 120;
  return "\"" + (cell->size() > kMax ? cell->substr(0, kMax) + "..." : *cell) + "\"";
}

// The unexcused differences between two rows, or none.
std::vector<std::string> CompareRow(Oracle oracle, const TableSchema& table,
                                    const std::vector<Cell>& ours, const std::vector<Cell>& theirs,
                                    std::map<std::string, int>* excused) {
  std::vector<std::string> differences;
  for (size_t c = 0; c < table.columns.size(); ++c) {
    if (ours[c] == theirs[c]) continue;
    const std::string excuse = ExcuseFor(oracle, table.columns[c], ours[c], theirs[c]);
    if (excuse.empty()) {
      differences.push_back("column " + table.columns[c].name + " (" + table.columns[c].type +
                            "): jet " + Show(ours[c]) + ", oracle " + Show(theirs[c]));
    } else if (excused != nullptr) {
      ++(*excused)[excuse];
    }
  }
  return differences;
}

// Row by row in scan order. A row that does not match its counterpart may
// still match another one: a row moved to another page is reported by our
// reader at its original slot and by both oracles where its data now lies,
// so only the set of rows is compared, not their order.
std::vector<std::string> CompareRows(Oracle oracle, const TableSchema& table, const Rows& ours,
                                     const Rows& theirs, std::map<std::string, int>& excused) {
  std::vector<std::string> differences;
  if (ours.size() != theirs.size()) {
    differences.push_back(table.name + ": " + std::to_string(ours.size()) + " rows, oracle " +
                          std::to_string(theirs.size()));
    return differences;
  }
  std::vector<bool> taken(theirs.size(), false);
  for (size_t r = 0; r < ours.size(); ++r) {
    size_t match = r;
    if (taken[r] || !CompareRow(oracle, table, ours[r], theirs[r], nullptr).empty()) {
      match = theirs.size();
      for (size_t k = 0; k < theirs.size(); ++k) {
        if (!taken[k] && CompareRow(oracle, table, ours[r], theirs[k], nullptr).empty()) {
          match = k;
          break;
        }
      }
    }
    if (match < theirs.size()) {
      taken[match] = true;
      CompareRow(oracle, table, ours[r], theirs[match], &excused);
      if (match != r) ++excused["row found at another position (moved row)"];
      continue;
    }
    for (const auto& d : CompareRow(oracle, table, ours[r], theirs[r], nullptr)) {
      if (differences.size() < 20)
        differences.push_back(table.name + " row " + std::to_string(r) + " " + d);
    }
  }
  return differences;
}

void CompareAllTables(const Fixture& db, Oracle oracle) {
  // mdb-reader's column list decides how each column is normalised; that jet
  // agrees with it is the schema test's business.
  std::map<std::string, int> excused;
  std::vector<std::string> differences;
  for (const TableSchema& table : MdbReaderSchema(db)) {
    const Rows ours = JetDump(db, table);
    const Rows theirs =
        oracle == Oracle::kMdbTools ? MdbToolsExport(db, table) : MdbReaderDump(db, table);
    for (auto& d : CompareRows(oracle, table, ours, theirs, excused))
      differences.push_back(std::move(d));
  }
  for (const auto& [quirk, count] : excused) {
    std::cout << "[ excused  ] " << count << " x " << quirk << '\n';
  }
  std::ostringstream report;
  for (const auto& d : differences) report << "\n  " << d;
  EXPECT_TRUE(differences.empty()) << db.path << ":" << report.str();
}

TEST_P(OracleTest, TableListsAgree) {
  const Fixture& db = GetParam();
  const auto ours = Sorted(JetTables(db));
  EXPECT_EQ(ours, Sorted(MdbReaderTables(db))) << "mdb-reader";
  EXPECT_EQ(ours, Sorted(MdbToolsTables(db))) << "mdb-tables";
}

TEST_P(OracleTest, ColumnsAgreeWithMdbReader) {
  const Fixture& db = GetParam();
  const auto theirs = MdbReaderSchema(db);
  std::map<std::string, TableSchema> ours;
  for (auto& table : JetSchema(db)) ours[table.name] = std::move(table);
  for (const TableSchema& expected : theirs) {
    ASSERT_TRUE(ours.count(expected.name)) << expected.name;
    const TableSchema& actual = ours[expected.name];
    ASSERT_EQ(actual.columns.size(), expected.columns.size()) << expected.name;
    for (size_t i = 0; i < expected.columns.size(); ++i) {
      const ColumnInfo& e = expected.columns[i];
      const ColumnInfo& a = actual.columns[i];
      EXPECT_EQ(a.name, e.name) << expected.name << " column " << i;
      EXPECT_EQ(a.type, e.type) << expected.name << "." << e.name;
      // mdb-reader does not read the stored length of a Yes/No column: it
      // reports 0 for every one (the value lives in the null mask), while
      // Access stores 1 there.
      if (e.type == "boolean" && e.size == 0) continue;
      EXPECT_EQ(a.size, e.size) << expected.name << "." << e.name << " (" << e.type << ")";
    }
  }
}

TEST_P(OracleTest, ColumnsAgreeWithMdbSchema) {
  const Fixture& db = GetParam();
  std::map<std::string, TableSchema> ours;
  for (auto& table : JetSchema(db)) ours[table.name] = std::move(table);
  for (const TableSchema& expected : MdbToolsSchema(db)) {
    ASSERT_TRUE(ours.count(expected.name)) << expected.name;
    const TableSchema& actual = ours[expected.name];
    ASSERT_EQ(actual.columns.size(), expected.columns.size()) << expected.name;
    for (size_t i = 0; i < expected.columns.size(); ++i) {
      const ColumnInfo& e = expected.columns[i];
      const ColumnInfo& a = actual.columns[i];
      EXPECT_EQ(a.name, e.name) << expected.name << " column " << i;
      EXPECT_EQ(a.type, e.type) << expected.name << "." << e.name;
      if (e.type == "text") {
        EXPECT_EQ(a.size, e.size) << expected.name << "." << e.name;
      }
    }
  }
}

TEST_P(OracleTest, RowsAgreeWithMdbExport) { CompareAllTables(GetParam(), Oracle::kMdbTools); }

TEST_P(OracleTest, RowsAgreeWithMdbReader) { CompareAllTables(GetParam(), Oracle::kMdbReader); }

INSTANTIATE_TEST_SUITE_P(Fixtures, OracleTest, testing::ValuesIn(AllFixtures()),
                         [](const testing::TestParamInfo<Fixture>& param) {
                           return FixtureTestName(param.param);
                         });

}  // namespace
}  // namespace oracle
