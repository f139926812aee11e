// The benchmark database generator writes a file that our reader, the index
// check and two independent readers (mdbtools, mdb-reader) all accept, holding
// exactly the rows it meant to write, and the same file for the same seed.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/tavi_generator.h"
#include "jet/database/database.h"
#include "jet/database/database_check.h"
#include "jet/database/database_internal.h"
#include "jet/database/index_check.h"
#include "jet/page/change.h"
#include "jet/page/data_page.h"
#include "tests/jet/db_test_util.h"
#include "tests/oracle/quirks.h"
#include "tests/oracle/readers.h"
#include "tools/dump_format.h"
#include "tools/json_writer.h"
#include "util/utf8.h"

namespace tavi_bench {
namespace {

// Builds one database from the template and checks it from several sides against rows computed
// afresh. The fixture runs the generator once and keeps the path and report, and its tests share
// that file. ExpectedRows feeds the same seed and the reported sizes to TaviRows, then adds the
// IDs that follow the template's counters, so the expected rows never come from reading the
// generated rows back. The tests compare these with a scan, check the indexes, and set our dump
// beside the outside readers. A test that needs a damaged file works on a copy, because the shared
// one must stay as generated.
const std::string kTemplate = std::string(TAVI_TEST_DATA_DIR) + "/tavi/tavi-v5.mdb";
constexpr uint32_t kOrders = 400;
// ExpectedRows must use the seed the file was generated with; with another one it would describe
// rows that are not in the file.
constexpr uint64_t kSeed = 7;

// The index test and the outside reader comparison visit just these tables; the template's other
// tables are passed over there.
const std::vector<std::string> kGeneratedTables = {"Main", "ItemData", "OrderMain", "OrderSub1",
                                                   "OrderSub2"};

// Writes into the scratch directory and returns the path; the caller removes the file. Two calls
// with one name write to the same path, so files that must exist side by side need different
// names.
std::string Generate(const std::string& name, uint32_t orders, uint64_t seed,
                     GenerateReport* report = nullptr) {
  GenerateOptions options;
  options.template_path = kTemplate;
  options.out_path = jet::testing::ScratchDir() + "/" + name;
  options.orders = orders;
  options.seed = seed;
  options.rows_per_commit = 700;  // several commits, each with many rows
  const GenerateReport result = GenerateTaviDatabase(options);
  if (report != nullptr) *report = result;
  return options.out_path;
}

// The keys of Expected and the lookups during a scan both go through this text, so a primary key
// matches only if both sides hold it as the same kind of value.
std::string Text(const jet::Value& value) {
  jet_tool::JsonWriter out;
  jet_tool::WriteValue(out, value);
  return out.text();
}

// For failure messages only. Each value is cut to 80 bytes so that long memos stay readable, which
// means two rows that differ further on can print alike.
std::string Text(const Values& values) {
  std::string text;
  for (const auto& value : values) text += (text.empty() ? "" : ", ") + Text(value).substr(0, 80);
  return text;
}

class GeneratedDatabaseTest : public testing::Test {
 protected:
  // Generation runs once for the whole suite, and report_ is filled in the same call; ExpectedRows
  // depends on that report belonging to this file.
  static void SetUpTestSuite() {
    path_ = new std::string(Generate("generated.mdb", kOrders, kSeed, &report_));
  }
  static void TearDownTestSuite() {
    std::filesystem::remove(*path_);
    delete path_;
  }

  static std::string* path_;
  static GenerateReport report_;
};

std::string* GeneratedDatabaseTest::path_ = nullptr;
GenerateReport GeneratedDatabaseTest::report_;

// What a table's definition says before generation. New rows add to `rows`, and new IDs start one
// above `autonumber`.
struct TemplateCounts {
  uint32_t rows = 0;
  uint32_t autonumber = 0;
};

// Reads the counters stored in the definition without scanning. The table must exist, since the
// result of FindTable is dereferenced unchecked.
TemplateCounts CountsOf(jet::Database& db, std::u16string_view table) {
  const jet::TableDef def = db.ReadTableDef(db.FindTable(table)->id);
  return {def.row_count, def.autonumber};
}

// Every row the generator meant to write, in display order with the
// AutoNumber IDs the tables hand out, keyed by the dump text of the primary key.
using Expected = std::map<std::string, Values>;

// The values must already be in the table's column order, because the position of the ID column is
// used as the index into them. A table without such a column gets its values back unchanged.
Values WithId(const jet::TableDef& table, Values values, int32_t id) {
  for (size_t c = 0; c < table.columns.size(); ++c) {
    if (table.columns[c].name == u"ID") values[c] = id;
  }
  return values;
}

// The generated file supplies only the column layout here; the values come from TaviRows and the
// starting IDs from the template.
std::map<std::u16string, Expected> ExpectedRows(jet::Database& generated,
                                                const GenerateReport& report) {
  auto template_db = jet::Database::Open(kTemplate);
  const TaviRows rows(kSeed, report.sizes, report.template_customers);
  const auto def = [&](std::u16string_view name) {
    return generated.ReadTableDef(generated.FindTable(name)->id);
  };
  const jet::TableDef main = def(u"Main"), items = def(u"ItemData"), orders = def(u"OrderMain"),
                      deliveries = def(u"OrderSub1"), lines = def(u"OrderSub2");
  const auto main_order = ColumnPositions(main, kMainColumns);
  const auto item_order = ColumnPositions(items, kItemDataColumns);
  const auto order_order = ColumnPositions(orders, kOrderMainColumns);
  const auto delivery_order = ColumnPositions(deliveries, kOrderSub1Columns);
  const auto line_order = ColumnPositions(lines, kOrderSub2Columns);

  std::map<std::u16string, Expected> expected;
  const auto main_id = static_cast<int32_t>(CountsOf(*template_db, u"Main").autonumber);
  for (uint32_t i = 0; i < report.sizes.customers; ++i) {
    // With a template counter of 10, customer 0 gets ID 11 and customer 1 gets ID 12.
    const int32_t id = main_id + 1 + static_cast<int32_t>(i);
    expected[u"Main"][Text(id)] = WithId(main, InTableOrder(main_order, rows.Customer(i)), id);
  }
  for (uint32_t i = 0; i < report.sizes.items; ++i) {
    Values values = InTableOrder(item_order, rows.Item(i));
    // The key is built from values[0] before the assignment moves the row out, as std::move by
    // itself is only a cast.
    expected[u"ItemData"][Text(values[0])] = std::move(values);
  }
  // Both counters run on across all orders and are raised before use. With a line counter of 50
  // and a first order of three lines, those lines get 51 to 53 and the next order starts at 54, so
  // the order of these loops decides which ID each row is expected to have.
  auto delivery_id = static_cast<int32_t>(CountsOf(*template_db, u"OrderSub1").autonumber);
  auto line_id = static_cast<int32_t>(CountsOf(*template_db, u"OrderSub2").autonumber);
  for (uint32_t i = 0; i < report.sizes.orders; ++i) {
    Order order = rows.OrderAt(i);
    expected[u"OrderMain"][Text(rows.OrderKey(i))] =
        InTableOrder(order_order, std::move(order.main));
    ++delivery_id;
    expected[u"OrderSub1"][Text(delivery_id)] =
        WithId(deliveries, InTableOrder(delivery_order, std::move(order.delivery)), delivery_id);
    for (Values& line : order.lines) {
      ++line_id;
      expected[u"OrderSub2"][Text(line_id)] =
          WithId(lines, InTableOrder(line_order, std::move(line)), line_id);
    }
  }
  return expected;
}

// Rows whose key is not expected are taken as the template's: they count as scanned but not as
// found. The two totals together show that no generated row is missing and that no extra row came
// in.
TEST_F(GeneratedDatabaseTest, HoldsTheTemplateRowsAndExactlyTheGeneratedOnes) {
  EXPECT_EQ(report_.sizes.orders, kOrders);
  // Integer division: 400 orders give 133 customers.
  EXPECT_EQ(report_.sizes.customers, kOrders / 3);
  EXPECT_EQ(report_.sizes.items, 200u);
  // Five line items per order on average.
  EXPECT_GT(report_.line_items, kOrders * 45 / 10);
  // For 400 orders the two bounds are 1,800 and 2,200 lines; multiplying before dividing keeps the
  // half in integer arithmetic.
  EXPECT_LT(report_.line_items, kOrders * 55 / 10);
  // About 133 + 200 + 400 + 400 + 2,000 rows at 700 a commit fill more than four batches.
  EXPECT_GT(report_.commits, 3u);

  auto db = jet::Database::Open(*path_);
  auto template_db = jet::Database::Open(kTemplate);
  const auto expected = ExpectedRows(*db, report_);
  for (const auto& entry : expected) {
    const auto& table_name = entry.first;
    const auto& rows = entry.second;  // a plain reference: the scan below captures it
    SCOPED_TRACE(util::ToUtf8(table_name));
    const jet::TableDef table = db->ReadTableDef(db->FindTable(table_name)->id);
    const TemplateCounts before = CountsOf(*template_db, table_name);
    // This holds the count stored in the definition to the expected total; the scan below counts
    // the rows actually read.
    EXPECT_EQ(table.row_count, before.rows + rows.size());
    size_t key_column = 0;  // every primary key here is the table's first column
    size_t found = 0, scanned = 0, mismatches = 0;
    db->ScanRows(table, [&](const jet::Row& row) {
      ++scanned;
      const auto it = rows.find(Text(row.values[key_column]));
      if (it == rows.end()) return true;
      ++found;
      // The counter rises only for rows that differ. All of them are counted, but only the first
      // five are printed.
      if (row.values != it->second && ++mismatches <= 5) {
        ADD_FAILURE() << "row " << it->first << "\n  read:     " << Text(row.values)
                      << "\n  expected: " << Text(it->second);
      }
      return true;
    });
    EXPECT_EQ(found, rows.size());
    EXPECT_EQ(scanned, before.rows + rows.size());
    EXPECT_EQ(mismatches, 0u);
  }
}

// Sorts the expected rows, not the ones read, by length; the row comparison above ties them to the
// file.
TEST_F(GeneratedDatabaseTest, ValuesCoverNullEmptyAndEveryLongValuePlacement) {
  auto db = jet::Database::Open(*path_);
  const auto expected = ExpectedRows(*db, report_);
  // OrderMain.メモ is the last column, OrderSub2.オプション too (display order).
  const auto lengths = [](const Expected& rows, size_t column) {
    std::map<std::string, int> kinds;
    for (const auto& [key, values] : rows) {
      const jet::Value& v = values.at(column);
      if (jet::IsNull(v)) {
        ++kinds["null"];
        continue;
      }
      const size_t units = std::get<std::u16string>(v).size();
      // Lengths are in UTF-16 units: 32 is still inline, 33 to 2,000 is one row, and 2,001 is a
      // chain.
      ++kinds[units == 0 ? "empty" : units <= 32 ? "inline" : units <= 2000 ? "one row" : "chain"];
    }
    return kinds;
  };
  const auto memo = lengths(expected.at(u"OrderMain"), 9);
  const auto options = lengths(expected.at(u"OrderSub2"), 6);
  for (const char* kind : {"null", "empty", "inline", "one row", "chain"}) {
    EXPECT_GT(memo.count(kind) ? memo.at(kind) : 0, 0) << "OrderMain.メモ " << kind;
  }
  for (const char* kind : {"null", "empty", "inline", "one row"}) {
    EXPECT_GT(options.count(kind) ? options.at(kind) : 0, 0) << "OrderSub2.オプション " << kind;
  }
}

TEST_F(GeneratedDatabaseTest, EveryIndexMatchesItsRows) {
  auto db = jet::Database::Open(*path_);
  for (const std::string& name : kGeneratedTables) {
    SCOPED_TRACE(name);
    const jet::TableDef table = db->ReadTableDef(db->FindTable(*util::ParseUtf8(name))->id);
    const jet::IndexCheckReport report = jet::CheckTableIndexes(*db, table);
    std::ostringstream problems;
    for (const auto& p : report.problems) problems << "\n  " << p;
    for (const auto& p : report.not_checked) problems << "\n  not checked: " << p;
    // An index the checker could not examine fails the test too, so a skipped index cannot pass as
    // a matching one.
    EXPECT_TRUE(report.ok() && report.not_checked.empty()) << problems.str();
    for (const auto& counts : report.counts) {
      EXPECT_EQ(counts.entries, table.row_count) << "index " << counts.index_number;
      EXPECT_EQ(counts.keys_equal, table.row_count) << "index " << counts.index_number;
    }
  }
}

// The whole-file check, which folds each index into a digest, holds a
// generated table of some thousand rows to its indexes as the check that
// keeps every key does: it passes the file as written, and names a row
// deleted under its entries, the last one the scan reads, the same way.
TEST_F(GeneratedDatabaseTest, TheWholeFileCheckAgreesWithTheEntryByEntryCheck) {
  {
    auto db = jet::Database::Open(*path_);
    ASSERT_GT(db->ReadTableDef(db->FindTable(u"OrderSub2")->id).row_count, 2048u);
    const jet::DatabaseCheckReport whole = jet::CheckDatabase(*db);
    EXPECT_TRUE(whole.ok());
  }
  const std::string damaged = jet::testing::ScratchDir() + "/generated-damaged.mdb";
  std::filesystem::copy_file(*path_, damaged, std::filesystem::copy_options::overwrite_existing);
  {
    jet::OpenOptions options;
    options.writable = true;
    auto db = jet::Database::Open(damaged, options);
    const jet::TableDef table = db->ReadTableDef(db->FindTable(u"OrderSub2")->id);
    jet::RowPointer last{};
    db->ScanRows(table, [&](const jet::Row& row) {
      // Each row overwrites the one before, leaving the location of the last row scanned.
      last = row.location;
      return true;
    });
    auto change = jet::BeginChange(*db);
    // Deletes the row on its data page alone, so its index entries stay behind and point at
    // nothing.
    jet::DeleteRow(change->Edit(last.page), last.page, last.row);
    change->Commit();
  }
  auto db = jet::Database::Open(damaged);
  const jet::IndexCheckReport kept =
      jet::CheckTableIndexes(*db, db->ReadTableDef(db->FindTable(u"OrderSub2")->id));
  // Without a problem found here, the comparison below could pass on two empty lists.
  ASSERT_FALSE(kept.problems.empty());
  const jet::DatabaseCheckReport whole = jet::CheckDatabase(*db);
  for (const jet::TableCheck& table : whole.tables) {
    if (table.name == u"OrderSub2")
      EXPECT_EQ(table.problems, kept.problems);
    else
      EXPECT_TRUE(table.ok()) << util::ToUtf8(table.name);
  }
  std::filesystem::remove(damaged);
}

// Rows and cells are compared by position, and both dumps use the schema from mdb-reader, even for
// mdbtools, so that the columns line up.
void ExpectOracleAgrees(const std::string& path, oracle::Oracle which) {
  const oracle::Fixture db{path, std::nullopt};
  for (const oracle::TableSchema& table : oracle::MdbReaderSchema(db)) {
    if (std::find(kGeneratedTables.begin(), kGeneratedTables.end(), table.name) ==
        kGeneratedTables.end())
      continue;
    SCOPED_TRACE(table.name);
    const oracle::Rows ours = oracle::JetDump(db, table);
    const oracle::Rows theirs = which == oracle::Oracle::kMdbTools
                                    ? oracle::MdbToolsExport(db, table)
                                    : oracle::MdbReaderDump(db, table);
    // Leaves the helper when the counts differ, since the loop indexes both sides by the same row
    // number.
    ASSERT_EQ(ours.size(), theirs.size());
    size_t differences = 0;
    for (size_t r = 0; r < ours.size(); ++r) {
      for (size_t c = 0; c < table.columns.size(); ++c) {
        if (ours[r][c] == theirs[r][c]) continue;
        // A difference with a known excuse for this reader and column is not counted.
        if (!oracle::ExcuseFor(which, table.columns[c], ours[r][c], theirs[r][c]).empty()) continue;
        if (++differences <= 5) {
          ADD_FAILURE() << "row " << r << " column " << table.columns[c].name << ": jet "
                        << ours[r][c].value_or("NULL").substr(0, 100) << ", oracle "
                        << theirs[r][c].value_or("NULL").substr(0, 100);
        }
      }
    }
    EXPECT_EQ(differences, 0u);
  }
}

TEST_F(GeneratedDatabaseTest, MdbExportReadsTheSameRows) {
  ExpectOracleAgrees(*path_, oracle::Oracle::kMdbTools);
}

TEST_F(GeneratedDatabaseTest, MdbReaderReadsTheSameRows) {
  ExpectOracleAgrees(*path_, oracle::Oracle::kMdbReader);
}

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

TEST(GenerateTaviTest, SameSeedWritesTheSameFileAndAnotherSeedAnotherOne) {
  const std::string a = Generate("seed-a.mdb", 40, 11);
  const std::string b = Generate("seed-b.mdb", 40, 11);
  const std::string c = Generate("seed-c.mdb", 40, 12);
  // Compared inside EXPECT_TRUE so that a failure does not print whole files. The names differ, so
  // the output name must not affect the contents.
  EXPECT_TRUE(FileBytes(a) == FileBytes(b));
  EXPECT_FALSE(FileBytes(a) == FileBytes(c));
  for (const auto& path : {a, b, c}) std::filesystem::remove(path);
}

TEST(GenerateTaviTest, ReplacesAnExistingFile) {
  const std::string path = Generate("replaced.mdb", 40, 1);
  // Read before the second run, which writes to the same path; equal bytes then show that nothing
  // of the old file was kept or added to.
  const auto first = FileBytes(path);
  EXPECT_EQ(Generate("replaced.mdb", 40, 1), path);
  EXPECT_TRUE(FileBytes(path) == first);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tavi_bench
