// Changing a column's type on copies of the order database, checked by two
// independent readers (mdbtools' mdb-export / mdb-schema and mdb-reader):
// after the change each reads every row exactly as before and shows the new
// type; the table's indexes still match its rows. A change that a value does
// not fit, or that is not supported, leaves the file byte for byte as it was.
#include "jet/table/alter_column.h"
#include "jet/database/database_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "jet/base/text.h"
#include "jet/database/index_check.h"
#include "jet/os/env.h"
#include "jet/page/change.h"
#include "jet/page/data_page.h"
#include "jet/page/format.h"
#include "jet/page/tdef_writer.h"
#include "jet/page/usage_map.h"
#include "jet/page/usage_map_edit.h"
#include "jet/table/schema_ops.h"
#include "jet/table/table_writer.h"
#include "tests/jet/db_test_util.h"
#include "tests/oracle/readers.h"
#include "tests/support/fault_env.h"

namespace jet {
namespace {

using testing::Fixture;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

const char* const kOrders = "tavi/tavi-v5.mdb";
const RowPointer kGlobalMap{1, 0};

// A fresh copy of the order database, named after the running test so that
// tests run in parallel never share a file.
std::string Copy(const std::string& name) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string unique = std::string(test->test_suite_name()) + "_" + test->name() + "_" + name;
  for (char& c : unique)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  const std::string path = testing::ScratchDir() + "/alter_" + unique + ".mdb";
  WriteFileBytes(path, ReadFileBytes(Fixture(kOrders)));
  return path;
}

std::unique_ptr<Database> OpenWritable(const std::string& path,
                                       size_t spill_budget_pages = kSpillBudgetPages) {
  OpenOptions options;
  options.writable = true;
  options.spill_budget_pages = spill_budget_pages;
  options.env = &testing::FaultInjectingEnv();
  return Database::Open(path, options);
}

void Alter(const std::string& path, const std::string& table, const std::string& column,
           ColumnTypeSpec type, size_t spill_budget_pages = kSpillBudgetPages) {
  auto db = OpenWritable(path, spill_budget_pages);
  AlterColumnType(*db, FromUtf8(table), FromUtf8(column), type);
}

ColumnTypeSpec Text(uint16_t characters) { return {ColumnType::kText, characters}; }
ColumnTypeSpec Of(ColumnType type) { return {type, 0}; }

// One reader's view of one table.
struct ReaderTable {
  oracle::TableSchema schema;
  oracle::Rows rows;
  const oracle::ColumnInfo& column(const std::string& name) const {
    for (const auto& c : schema.columns)
      if (c.name == name) return c;
    throw std::runtime_error("no column " + name);
  }
  size_t position(const std::string& name) const {
    for (size_t i = 0; i < schema.columns.size(); ++i)
      if (schema.columns[i].name == name) return i;
    throw std::runtime_error("no column " + name);
  }
};

enum class Reader { kMdbTools, kMdbReader };
const Reader kReaders[] = {Reader::kMdbTools, Reader::kMdbReader};
const char* NameOf(Reader r) { return r == Reader::kMdbTools ? "mdbtools" : "mdb-reader"; }

ReaderTable Read(Reader reader, const std::string& path, const std::string& table) {
  const oracle::Fixture db{path, std::nullopt};
  const auto schema =
      reader == Reader::kMdbTools ? oracle::MdbToolsSchema(db) : oracle::MdbReaderSchema(db);
  for (const oracle::TableSchema& t : schema) {
    if (t.name != table) continue;
    return {t, reader == Reader::kMdbTools ? oracle::MdbToolsExport(db, t)
                                           : oracle::MdbReaderDump(db, t)};
  }
  throw std::runtime_error(std::string(NameOf(reader)) + " lists no table " + table);
}

TableDef Definition(Database& db, const std::string& table) {
  const CatalogEntry* entry = db.FindTable(FromUtf8(table));
  if (!entry) throw std::runtime_error("no table " + table);
  return db.ReadTableDef(entry->id);
}

void ExpectIndexesMatchRows(const std::string& path, const std::string& table) {
  auto db = Database::Open(path, {.env = &testing::FaultInjectingEnv()});
  const TableDef def = Definition(*db, table);
  const IndexCheckReport report = CheckTableIndexes(*db, def);
  EXPECT_TRUE(report.ok()) << table << ": " << ::testing::PrintToString(report.problems);
  for (const IndexCheckCounts& counts : report.counts) {
    EXPECT_EQ(counts.keys_equal, counts.entries) << table << " index " << counts.index_number;
  }
  EXPECT_TRUE(CheckTableIndexes(*db, db->ReadTableDef(kCatalogTdefPage)).ok()) << "MSysObjects";
}

// Moved-row pointers (0x4000) among the table's rows.
size_t MovedRows(const std::string& path, const std::string& table) {
  auto db = Database::Open(path, {.env = &testing::FaultInjectingEnv()});
  const TableDef def = Definition(*db, table);
  size_t moved = 0;
  for (uint32_t page : db->DataPages(def)) {
    const PageRef p = PagerOf(*db).Read(page);
    for (uint16_t r = 0; r < RowCount(*p, page); ++r)
      if (ReadRowSpan(*p, page, r).flags == data_page::kMovedPointer) ++moved;
  }
  return moved;
}

std::optional<double> DateUpdate(const std::string& path, const std::string& table) {
  auto db = Database::Open(path, {.env = &testing::FaultInjectingEnv()});
  const uint32_t id = db->FindTable(FromUtf8(table))->id;
  const TableDef catalog = db->ReadTableDef(kCatalogTdefPage);
  const size_t id_at = static_cast<size_t>(catalog.FindColumn(u"Id") - catalog.columns.data());
  const size_t date_at =
      static_cast<size_t>(catalog.FindColumn(u"DateUpdate") - catalog.columns.data());
  std::optional<double> date;
  db->ScanRows(catalog, [&](const Row& row) {
    const auto* row_id = std::get_if<int32_t>(&row.values[id_at]);
    if (row_id && static_cast<uint32_t>(*row_id) == id)
      date = std::get<DateTime>(row.values[date_at]).days;
    return !date;
  });
  return date;
}

// Rows in a fixed order: mdbtools and mdb-reader list a moved row where its
// moved copy lies, not at its header slot, so a change that moves rows
// changes the order they read them in, not the rows.
oracle::Rows Sorted(oracle::Rows rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Every reader reads every row of `table` as it did before `change`, and
// shows `column` with the reader type and size given (a size < 0 is not
// checked).
void ExpectSameRowsWithNewType(const std::string& path, const std::string& table,
                               const std::string& column, const std::string& reader_type, int size,
                               const std::function<void()>& change) {
  std::vector<ReaderTable> before;
  for (Reader r : kReaders) {
    before.push_back(Read(r, path, table));
    before.back().rows = Sorted(before.back().rows);
  }
  const auto date_before = DateUpdate(path, table);
  change();
  for (size_t i = 0; i < std::size(kReaders); ++i) {
    SCOPED_TRACE(NameOf(kReaders[i]));
    ReaderTable after = Read(kReaders[i], path, table);
    after.rows = Sorted(after.rows);
    EXPECT_EQ(after.column(column).type, reader_type);
    if (size >= 0 && kReaders[i] == Reader::kMdbReader) {
      EXPECT_EQ(after.column(column).size, size);
    }
    ASSERT_EQ(after.rows.size(), before[i].rows.size());
    for (size_t r = 0; r < after.rows.size(); ++r)
      ASSERT_EQ(after.rows[r], before[i].rows[r]) << "row " << r;
  }
  ExpectIndexesMatchRows(path, table);
  const auto date_after = DateUpdate(path, table);
  const auto date_of_fixture = DateUpdate(Fixture(kOrders), table);
  ASSERT_TRUE(date_before && date_after && date_of_fixture);
  // Two changes within one second give the same date.
  EXPECT_GE(*date_after, *date_before) << "DateUpdate of " << table;
  EXPECT_GT(*date_after, *date_of_fixture) << "DateUpdate of " << table;
}

void ExpectRefusedAndUnchanged(const std::string& path, const std::string& table,
                               const std::string& column, ColumnTypeSpec type, ErrorKind kind,
                               const std::vector<std::string>& message_parts,
                               size_t spill_budget_pages = kSpillBudgetPages) {
  const std::vector<uint8_t> before = ReadFileBytes(path);
  try {
    Alter(path, table, column, type, spill_budget_pages);
    ADD_FAILURE() << table << "." << column << " to " << static_cast<int>(type.type)
                  << " was accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), kind) << e.what();
    for (const std::string& part : message_parts)
      EXPECT_NE(std::string(e.what()).find(part), std::string::npos)
          << "\"" << e.what() << "\" does not say " << part;
  }
  EXPECT_TRUE(ReadFileBytes(path) == before) << "the file changed";
}

TEST(AlterColumnTypeTest, MemoToText255KeepsEveryValueOfOrderSub2) {
  const std::string path = Copy("memo_to_text");
  Column memo;
  std::vector<uint32_t> long_value_pages;
  {
    auto db = OpenWritable(path);
    memo = *Definition(*db, "OrderSub2").FindColumn(u"オプション");
    auto look = BeginChange(*db);  // abandoned: only reads
    long_value_pages = PagesInMap(*look, memo.lv_owned_map);
  }
  ASSERT_FALSE(long_value_pages.empty());
  ExpectSameRowsWithNewType(path, "OrderSub2", "オプション", "text", 510,
                            [&] { Alter(path, "OrderSub2", "オプション", Text(255)); });
  // Values of up to 200 Japanese characters no longer fit their rows' old
  // spans: those rows moved behind their header slots, across pages.
  EXPECT_GT(MovedRows(path, "OrderSub2"), 0u);

  auto db = Database::Open(path, {.env = &testing::FaultInjectingEnv()});
  const TableDef def = Definition(*db, "OrderSub2");
  const Column& column = *def.FindColumn(u"オプション");
  EXPECT_EQ(column.number, 6);
  EXPECT_EQ(&column - def.columns.data(), 6);
  EXPECT_TRUE(column.lv_owned_map.IsNull());
  EXPECT_EQ(column.sort_order, (SortOrder{1033, 0}));

  // The memo's LVAL pages went back to the file (some were taken again for
  // moved rows), and its two map rows are left holding no page.
  Database& reader = *db;
  const std::vector<uint32_t> free_pages =
      ReadUsageMap(PagerOf(reader), kGlobalMap, JetVersion::kJet4).pages;
  for (uint32_t page : long_value_pages) {
    const bool is_free = std::binary_search(free_pages.begin(), free_pages.end(), page);
    const bool reused = !is_free && PageOwner(*PagerOf(reader).Read(page), page) == def.tdef_page;
    EXPECT_TRUE(is_free || reused) << "page " << page;
  }
  for (RowPointer map : {memo.lv_owned_map, memo.lv_free_map}) {
    const PageRef p = PagerOf(reader).Read(map.page);
    const RowSlot slot = DataPageRow(*p, map.page, map.row, JetVersion::kJet4);
    ASSERT_NE(slot.state, RowState::kDeleted) << "map row " << int{map.row};
    EXPECT_TRUE(
        std::all_of(slot.bytes.begin() + 1, slot.bytes.end(), [](uint8_t b) { return b == 0; }))
        << "map row " << int{map.row};
  }
}

// mdb-reader ends a map row at the offset of the row before it without
// masking the deleted flag. The memo's map rows, retired by the change, must
// not leave a deleted row in front of a live map: one added before the
// change, behind the memo's maps, or one added after it.
TEST(AlterColumnTypeTest, RetiredMapRowsLeaveNoDeletedRowBeforeALiveMap) {
  for (const bool added_before : {true, false}) {
    SCOPED_TRACE(added_before ? "a MEMO added before the change" : "a MEMO added after it");
    const std::string path = Copy(added_before ? "maps_before" : "maps_after");
    auto add_memo = [&] {
      auto db = OpenWritable(path);
      AddColumn(*db, u"OrderSub2", {.name = u"備考", .type = ColumnType::kMemo});
    };
    if (added_before) add_memo();
    Column memo;
    {
      auto db = Database::Open(path, {.env = &testing::FaultInjectingEnv()});
      memo = *Definition(*db, "OrderSub2").FindColumn(u"オプション");
    }
    Alter(path, "OrderSub2", "オプション", Text(255));
    if (!added_before) add_memo();

    auto db = Database::Open(path, {.env = &testing::FaultInjectingEnv()});
    const Column added = *Definition(*db, "OrderSub2").FindColumn(u"備考");
    ASSERT_EQ(added.lv_owned_map.page, memo.lv_owned_map.page) << "not the case this test needs";
    const PageRef page = PagerOf(*db).Read(memo.lv_owned_map.page);
    const uint16_t rows = RowCount(*page, memo.lv_owned_map.page);
    for (uint16_t r = 0; r + 1 < rows; ++r)
      EXPECT_FALSE(ReadRowSpan(*page, memo.lv_owned_map.page, r).IsDeleted() &&
                   !ReadRowSpan(*page, memo.lv_owned_map.page, r + 1).IsDeleted())
          << "row " << r << " is deleted and row " << r + 1 << " is live";
    db.reset();
    ExpectIndexesMatchRows(path, "OrderSub2");
  }
}

// The value sits in the table's last row with one, and the change may hold
// only a few pages: it has spilled many times when it meets the value, and
// the journal must put back every page it wrote.
TEST(AlterColumnTypeTest, A300CharacterValueBlocksMemoToText255AndTheFileStaysAsItWas) {
  const std::string path = Copy("memo_300");
  {
    auto db = OpenWritable(path);
    const TableDef def = Definition(*db, "OrderSub2");
    const size_t at = static_cast<size_t>(def.FindColumn(u"オプション") - def.columns.data());
    Row target;
    size_t ordinal = 0, target_ordinal = 0;
    db->ScanRows(def, [&](const Row& row) {
      ++ordinal;
      if (IsNull(row.values[at])) return true;
      target = row;
      target_ordinal = ordinal;
      return true;
    });
    ASSERT_GT(target_ordinal, 700u);
    auto change = BeginChange(*db);
    TableWriter writer(*db, *change, def.tdef_page);
    target.values[at] = std::u16string(299, u'包') + u"X";
    writer.Update(target.location, target.values);
    change->Commit();
  }
  ExpectRefusedAndUnchanged(path, "OrderSub2", "オプション", Text(255), ErrorKind::kInvalidArgument,
                            {"300 characters", "TEXT(255)", "OrderSub2", "包包包"},
                            kPagesKeptAtSpill + 1);
}

TEST(AlterColumnTypeTest, LongMemosOnLongValuePagesBlockText255) {
  const std::string path = Copy("long_memos");
  ExpectRefusedAndUnchanged(path, "OrderMain", "メモ", Text(255), ErrorKind::kInvalidArgument,
                            {"OrderMain", "メモ", "characters", "TEXT(255)"});
}

// A table of seven TEXT(255) columns and a MEMO, holding one row. Its MEMO
// value is written as a long value, so the row fits whatever the texts are;
// as TEXT the value moves into the row.
std::string WideRowTable(const std::string& name, const std::u16string& text,
                         const std::u16string& memo) {
  const std::string path = Copy(name);
  auto db = OpenWritable(path);
  CreateTable(*db, u"BroadRows");
  for (int i = 0; i < 7; ++i)
    AddColumn(*db, u"BroadRows",
              {.name = std::u16string(u"t") + static_cast<char16_t>(u'0' + i),
               .type = ColumnType::kText});
  AddColumn(*db, u"BroadRows", {.name = u"m", .type = ColumnType::kMemo});
  auto change = BeginChange(*db);
  TableWriter writer(*db, *change, db->FindTable(u"BroadRows")->id);
  std::vector<Value> values(7, Value{text});
  values.push_back(memo);
  writer.Insert(values);
  change->Commit();
  return path;
}

// Eight texts of 252 characters make a row of 4,055 bytes, just within the
// 4,060 a row may take; of 255 characters, a row of 4,103 that is not.
TEST(AlterColumnTypeTest, MemoToTextRefusesOnlyARowThatDoesNotFitAPage) {
  const std::u16string latin(252, u'a');
  const std::string fits = WideRowTable("wide_latin", latin, latin);
  Alter(fits, "BroadRows", "m", Text(255));
  {
    auto db = Database::Open(fits, {.env = &testing::FaultInjectingEnv()});
    const TableDef def = Definition(*db, "BroadRows");
    std::vector<Row> rows;
    db->ScanRows(def, [&](const Row& row) {
      rows.push_back(row);
      return true;
    });
    ASSERT_EQ(rows.size(), 1u);
    for (const Value& value : rows[0].values) EXPECT_EQ(std::get<std::u16string>(value), latin);
  }
  const std::u16string longer(255, u'包');
  const std::string too_long = WideRowTable("wide_255", longer, longer);
  ExpectRefusedAndUnchanged(too_long, "BroadRows", "m", Text(255), ErrorKind::kInvalidArgument,
                            {"row 1 of table \"BroadRows\"", "row of 4103 bytes", "4060"});
}

TEST(AlterColumnTypeTest, TextToMemoAndBackKeepsEveryValueAndTheDefinition) {
  // 送付先住所 holds Japanese addresses: the longer ones leave the row for
  // LVAL pages as MEMO values and come back inline as TEXT.
  const std::string path = Copy("text_memo_text");
  Bytes definition_before;
  {
    auto db = Database::Open(path, {.env = &testing::FaultInjectingEnv()});
    const TableDef def = Definition(*db, "OrderSub1");
    const PageRef first = PagerOf(*db).Read(def.tdef_page);
    definition_before = Bytes(first->begin(), first->end());
  }
  ExpectSameRowsWithNewType(path, "OrderSub1", "送付先住所", "memo", -1,
                            [&] { Alter(path, "OrderSub1", "送付先住所", Of(ColumnType::kMemo)); });
  {
    auto db = Database::Open(path, {.env = &testing::FaultInjectingEnv()});
    const TableDef def = Definition(*db, "OrderSub1");
    const Column& column = *def.FindColumn(u"送付先住所");
    EXPECT_EQ(column.number, 4);
    EXPECT_FALSE(column.lv_owned_map.IsNull());
    EXPECT_FALSE(column.lv_free_map.IsNull());
  }
  ExpectSameRowsWithNewType(path, "OrderSub1", "送付先住所", "text", 510,
                            [&] { Alter(path, "OrderSub1", "送付先住所", Text(255)); });
  auto db = Database::Open(path, {.env = &testing::FaultInjectingEnv()});
  const TableDef def = Definition(*db, "OrderSub1");
  const PageRef first = PagerOf(*db).Read(def.tdef_page);
  // Same descriptor, no map entry left: the definition reads as it was.
  EXPECT_TRUE(Bytes(first->begin(), first->end()) == definition_before);
}

// The upgrade adds ラッピング to OrderSub1 as TEXT(128) and later makes it a
// MEMO. Rows older than the column are shorter than the definition; the
// change rewrites them in full, so both readers then read their new column
// as NULL instead of guessing past the end of their null masks.
TEST(AlterColumnTypeTest, AddedTextColumnBecomesMemoKeepingValuesAndProperties) {
  const std::string path = Copy("added_memo");
  std::vector<ReaderTable> original;
  for (Reader r : kReaders) original.push_back(Read(r, path, "OrderSub1"));

  NewColumn wrapping;
  wrapping.name = u"ラッピング";
  wrapping.text_length = 128;
  wrapping.required = false;
  wrapping.allow_zero_length = true;
  // ID -> value given; every other row keeps NULL.
  const std::map<std::string, std::u16string> given = {
      {"2", u"赤"},
      {"3", u""},
      {"150", std::u16string(100, u'紺')},  // 200 bytes: an LVAL row
      {"299", u"ribbon, red, with a card saying Thank you"}};
  {
    auto db = OpenWritable(path);
    AddColumn(*db, u"OrderSub1", wrapping);
  }
  {
    auto db = OpenWritable(path);
    const TableDef def = Definition(*db, "OrderSub1");
    auto change = BeginChange(*db);
    TableWriter writer(*db, *change, def.tdef_page);
    db->ScanRows(def, [&](const Row& row) {
      const auto it = given.find(std::to_string(std::get<int32_t>(row.values[0])));
      if (it == given.end()) return true;
      std::vector<Value> values = row.values;
      values.back() = it->second;
      writer.Update(row.location, values);
      return true;
    });
    change->Commit();
  }
  Alter(path, "OrderSub1", "ラッピング", Of(ColumnType::kMemo));

  for (size_t i = 0; i < std::size(kReaders); ++i) {
    SCOPED_TRACE(NameOf(kReaders[i]));
    ReaderTable after = Read(kReaders[i], path, "OrderSub1");
    EXPECT_EQ(after.column("ラッピング").type, "memo");
    const size_t at = after.position("ラッピング");
    ASSERT_EQ(at, after.schema.columns.size() - 1);
    oracle::Rows others;
    for (std::vector<oracle::Cell> row : after.rows) {
      const auto it = given.find(row.at(0).value_or(""));
      // mdb-export prints an empty string as it prints NULL.
      const bool as_null =
          it == given.end() || (it->second.empty() && kReaders[i] == Reader::kMdbTools);
      const oracle::Cell expected = as_null ? oracle::Cell{} : oracle::Cell{ToUtf8(it->second)};
      EXPECT_EQ(row[at], expected) << "ID " << row.at(0).value_or("NULL");
      row.pop_back();
      others.push_back(std::move(row));
    }
    EXPECT_EQ(Sorted(others), Sorted(original[i].rows));
  }
  ExpectIndexesMatchRows(path, "OrderSub1");
  auto db = Database::Open(path, {.env = &testing::FaultInjectingEnv()});
  EXPECT_EQ(ColumnProperty(*db, u"OrderSub1", u"ラッピング", u"Required"), false);
  EXPECT_EQ(ColumnProperty(*db, u"OrderSub1", u"ラッピング", u"AllowZeroLength"), true);
}

// A write that fails while the change commits (disk error, full disk)
// leaves the file as it was, with every row of the old type: the journal
// takes back what reached the file.
TEST(AlterColumnTypeTest, AFailedWriteDuringTheChangeLeavesTheFileAsItWas) {
  const std::string path = Copy("fault");
  const std::vector<uint8_t> original = ReadFileBytes(path);
  testing::ArmFaults({});
  Alter(path, "OrderSub2", "オプション", Text(255));
  const int writes = testing::FaultCountersSinceArm().writes;
  testing::DisarmFaults();
  ASSERT_GT(writes, 10);

  for (int at : {1, 2, writes / 4, writes / 2, writes - 2, writes - 1}) {
    SCOPED_TRACE("write " + std::to_string(at) + " of " + std::to_string(writes) + " fails");
    WriteFileBytes(path, original);
    testing::FaultPlan plan;
    plan.fail_write_at = at;
    testing::ArmFaults(plan);
    EXPECT_THROW(Alter(path, "OrderSub2", "オプション", Text(255)), Error);
    testing::DisarmFaults();
    OpenWritable(path);  // recovers an interrupted change, if any is left
    EXPECT_TRUE(ReadFileBytes(path) == original);
  }
}

TEST(AlterColumnTypeTest, IndexedTextColumnIsNotMadeMemo) {
  const std::string path = Copy("indexed_memo");
  ExpectRefusedAndUnchanged(path, "OrderSub1", "受注番号", Of(ColumnType::kMemo),
                            ErrorKind::kUnsupported, {"受注番号", "TEXT(50)", "MEMO", "index"});
}

TEST(AlterColumnTypeTest, TextLengthChangesKeepTheIndexedKeyColumn) {
  const std::string path = Copy("text_length");
  // Every order number has 13 characters.
  ExpectRefusedAndUnchanged(path, "OrderMain", "受注番号", Text(12), ErrorKind::kInvalidArgument,
                            {"13 characters", "TEXT(12)"});
  ExpectSameRowsWithNewType(path, "OrderMain", "受注番号", "text", 26,
                            [&] { Alter(path, "OrderMain", "受注番号", Text(13)); });
  ExpectSameRowsWithNewType(path, "OrderMain", "受注番号", "text", 510,
                            [&] { Alter(path, "OrderMain", "受注番号", Text(255)); });
}

struct SameTypeCase {
  const char* table;
  const char* column;
  ColumnTypeSpec type;
};

void PrintTo(const SameTypeCase& c, std::ostream* out) { *out << c.table << "." << c.column; }

class AlterColumnSameTypeTest : public ::testing::TestWithParam<SameTypeCase> {};

TEST_P(AlterColumnSameTypeTest, ChangesNothing) {
  const SameTypeCase& c = GetParam();
  const std::string path = Copy("same");
  const std::vector<uint8_t> before = ReadFileBytes(path);
  Alter(path, c.table, c.column, c.type);
  EXPECT_TRUE(ReadFileBytes(path) == before);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, AlterColumnSameTypeTest,
    ::testing::Values(SameTypeCase{"OrderSub2", "オプション", Of(ColumnType::kMemo)},
                      SameTypeCase{"OrderSub1", "受注番号", Text(50)},
                      SameTypeCase{"OrderMain", "ステータス", Of(ColumnType::kByte)}));

struct WideningCase {
  const char* table;
  const char* column;
  ColumnType to;
  const char* reader_type;
  int size;
};

void PrintTo(const WideningCase& c, std::ostream* out) {
  *out << c.table << "." << c.column << " to " << ColumnTypeName(c.to);
}

class AlterColumnWideningTest : public ::testing::TestWithParam<WideningCase> {};

// The numbers read the same after the change; as texts they differ by type
// (Currency prints four decimals), so the column is compared by value.
TEST_P(AlterColumnWideningTest, EveryNumberKeepsItsValue) {
  const WideningCase& c = GetParam();
  const std::string path = Copy("widen");
  std::vector<ReaderTable> before;
  for (Reader r : kReaders) {
    before.push_back(Read(r, path, c.table));
    before.back().rows = Sorted(before.back().rows);
  }
  Alter(path, c.table, c.column, Of(c.to));
  for (size_t i = 0; i < std::size(kReaders); ++i) {
    SCOPED_TRACE(NameOf(kReaders[i]));
    ReaderTable after = Read(kReaders[i], path, c.table);
    after.rows = Sorted(after.rows);
    EXPECT_EQ(after.column(c.column).type, c.reader_type);
    if (kReaders[i] == Reader::kMdbReader) {
      EXPECT_EQ(after.column(c.column).size, c.size);
    }
    const size_t at = after.position(c.column);
    ASSERT_EQ(after.rows.size(), before[i].rows.size());
    for (size_t r = 0; r < after.rows.size(); ++r) {
      for (size_t k = 0; k < after.rows[r].size(); ++k) {
        if (k != at) {
          ASSERT_EQ(after.rows[r][k], before[i].rows[r][k]) << "row " << r << " cell " << k;
          continue;
        }
        ASSERT_EQ(after.rows[r][k].has_value(), before[i].rows[r][k].has_value());
        if (after.rows[r][k]) {
          ASSERT_EQ(std::strtod(after.rows[r][k]->c_str(), nullptr),
                    std::strtod(before[i].rows[r][k]->c_str(), nullptr))
              << "row " << r;
        }
      }
    }
  }
  ExpectIndexesMatchRows(path, c.table);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, AlterColumnWideningTest,
    ::testing::Values(
        // ステータス (Byte) sits inside the fixed area: a wider value moves to its end.
        WideningCase{"OrderMain", "ステータス", ColumnType::kInteger, "integer", 2},
        WideningCase{"OrderMain", "ステータス", ColumnType::kLong, "long", 4},
        WideningCase{"OrderMain", "ステータス", ColumnType::kSingle, "float", 4},
        WideningCase{"OrderMain", "ステータス", ColumnType::kCurrency, "currency", 8},
        // 顧客ID is indexed: its index is rebuilt with the new keys.
        WideningCase{"OrderMain", "顧客ID", ColumnType::kDouble, "double", 8},
        WideningCase{"OrderMain", "顧客ID", ColumnType::kCurrency, "currency", 8},
        // The primary key of RFM分析結果, and an Integer.
        WideningCase{"RFM分析結果", "顧客ID", ColumnType::kDouble, "double", 8},
        WideningCase{"RFM分析結果", "R", ColumnType::kLong, "long", 4}));

struct RefusalCase {
  const char* table;
  const char* column;
  ColumnTypeSpec type;
  ErrorKind kind;
  std::vector<std::string> message_parts;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.table << "." << c.column << " to " << ColumnTypeName(c.type.type);
}

class AlterColumnRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(AlterColumnRefusalTest, RefusedWithTheFileAsItWas) {
  const RefusalCase& c = GetParam();
  const std::string path = Copy("refused");
  ExpectRefusedAndUnchanged(path, c.table, c.column, c.type, c.kind, c.message_parts);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AlterColumnRefusalTest,
    ::testing::Values(
        RefusalCase{"OrderMain",
                    "顧客ID",
                    Of(ColumnType::kInteger),
                    ErrorKind::kUnsupported,
                    {"LONG", "INTEGER"}},
        RefusalCase{"OrderMain",
                    "送料",
                    Of(ColumnType::kDouble),
                    ErrorKind::kUnsupported,
                    {"CURRENCY", "DOUBLE"}},
        RefusalCase{"OrderMain",
                    "顧客ID",
                    Of(ColumnType::kSingle),
                    ErrorKind::kUnsupported,
                    {"LONG", "SINGLE"}},
        RefusalCase{"OrderSub1",
                    "送付先名",
                    Of(ColumnType::kLong),
                    ErrorKind::kUnsupported,
                    {"TEXT(50)", "LONG"}},
        RefusalCase{
            "OrderMain", "受注日", Text(50), ErrorKind::kUnsupported, {"DATETIME", "TEXT(50)"}},
        RefusalCase{
            "OrderSub1", "ID", Of(ColumnType::kDouble), ErrorKind::kUnsupported, {"AutoNumber"}},
        RefusalCase{"OrderSub2", "オプション", Text(0), ErrorKind::kInvalidArgument, {"1 to 255"}},
        RefusalCase{"OrderSub2", "オプション", Text(256), ErrorKind::kInvalidArgument, {"256"}},
        RefusalCase{"OrderSub2", "NoSuchColumn", Text(10), ErrorKind::kNotFound, {"NoSuchColumn"}},
        RefusalCase{"NoSuchTable", "x", Text(10), ErrorKind::kNotFound, {"NoSuchTable"}}));

}  // namespace
}  // namespace jet
