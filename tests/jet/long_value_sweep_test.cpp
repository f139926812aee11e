// The long values of a table read in page order: a page that holds the values
// of two rows far apart is read once, where reading in row order through a
// small cache reads it twice; and the whole-file check that reads this way
// still reports a broken value as reading in row order does.
#include "jet/database/long_value_sweep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/database/database_check.h"
#include "jet/database/database_internal.h"
#include "jet/page/page_rows.h"
#include "jet/table/table_writer.h"
#include "tests/jet/db_test_util.h"

namespace jet {
namespace {

using Values = std::vector<Value>;
constexpr size_t kPageSize = 4096;

Values MainRow(std::u16string memo) {
  return Values{
      Value{}, u"試験 太郎",    u"シケン タロウ",   u"100-0001",        u"東京都千代田区1-1",
      Value{}, u"03-0000-0000", u"taro@example.jp", DateTime{41000.25}, std::move(memo)};
}

std::u16string Repeat(std::u16string_view text, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A copy of tavi-v5.mdb whose table Main ends in: a row with a MEMO value
// chained over two pages, whose second page keeps room; enough rows with
// short values to fill many data pages; a row whose value fits one LVAL row
// and is put in that room. Returns the header slot of the last row.
RowPointer AddRowsSharingAPage(const std::string& path) {
  auto db = Database::Open(path, {.writable = true});
  auto change = BeginChange(*db);
  TableWriter writer(*db, *change, db->FindTable(u"Main")->id);
  writer.Insert(MainRow(Repeat(u"長い備考。", 500)));  // 5000 bytes: a chain
  for (int i = 0; i < 300; ++i) writer.Insert(MainRow(u"short"));
  const RowPointer last = writer.Insert(MainRow(Repeat(u"備考", 300)));  // 1200 bytes: one row
  change->Commit();
  return last;
}

struct Reads {
  uint64_t pages = 0;  // read from the file
  size_t rows = 0;
};

// Reads every row of Main with its long values, through a cache of
// `cache_pages`, in row order or swept in page order.
Reads ReadMain(const std::string& path, size_t cache_pages, bool sweep) {
  auto db = Database::Open(path, {.cache_pages = cache_pages});
  const TableDef table = db->ReadTableDef(db->FindTable(u"Main")->id);
  LongValueSweep long_values(*db);
  const LongValueReader reader = long_values.Reader();
  const uint64_t before = PagerOf(*db).pages_read();
  Reads reads;
  db->ScanRows(
      table,
      [&](const Row&) {
        ++reads.rows;
        return true;
      },
      nullptr, sweep ? &reader : nullptr);
  if (sweep) long_values.Finish();
  reads.pages = PagerOf(*db).pages_read() - before;
  return reads;
}

TEST(LongValueSweepTest, APageSharedByRowsFarApartIsReadOnce) {
  const std::string path = testing::MutatedCopy("tavi/tavi-v5.mdb", "sweep.mdb", [](auto&) {});
  AddRowsSharingAPage(path);
  // With every page kept, each is read once: the pages the table needs.
  const Reads needed = ReadMain(path, 100000, false);
  const Reads in_row_order = ReadMain(path, 4, false);
  const Reads swept = ReadMain(path, 4, true);
  EXPECT_GT(in_row_order.pages, needed.pages)
      << "the copy does not share a page between rows far apart";
  EXPECT_EQ(swept.pages, needed.pages);
  EXPECT_EQ(swept.rows, needed.rows);
}

TEST(LongValueSweepTest, TheCheckReportsABrokenValueAsInRowOrder) {
  const std::string path =
      testing::MutatedCopy("tavi/tavi-v5.mdb", "sweep_broken.mdb", [](auto&) {});
  const RowPointer last = AddRowsSharingAPage(path);
  // Where the last row's value lies, from its header.
  RowPointer value;
  size_t rows_before = 0;
  {
    auto db = Database::Open(path);
    const TableDef table = db->ReadTableDef(db->FindTable(u"Main")->id);
    const LongValueReader header = [&](std::span<const uint8_t> slot) {
      value = RowPointer::FromLE(slot[4] | slot[5] << 8 | slot[6] << 16 | uint32_t{slot[7]} << 24);
      return Bytes();
    };
    bool found = false;
    db->ScanRows(
        table,
        [&](const Row& row) {
          found = row.location == last;
          if (!found) ++rows_before;
          return !found;
        },
        nullptr, &header);
    ASSERT_TRUE(found);
  }
  // The row that holds it, flagged deleted.
  std::vector<uint8_t> bytes = testing::ReadFileBytes(path);
  const size_t entry = size_t{value.page} * kPageSize + 14 + 2 * size_t{value.row};
  bytes[entry + 1] |= row_entry::kDeleted >> 8;
  testing::WriteFileBytes(path, bytes);

  auto db = Database::Open(path);
  const DatabaseCheckReport report = CheckDatabase(*db);
  for (const TableCheck& table : report.tables) {
    if (table.name != u"Main") {
      EXPECT_TRUE(table.ok()) << ::testing::PrintToString(table.problems);
      continue;
    }
    // Stopped at the row whose value is broken, as a read in row order stops.
    EXPECT_EQ(table.rows, rows_before);
    ASSERT_EQ(table.problems.size(), 1u);
    EXPECT_NE(table.problems[0].find("page " + std::to_string(value.page) +
                                     ": long value points to deleted row"),
              std::string::npos)
        << table.problems[0];
  }
}

}  // namespace
}  // namespace jet
