// Schema changes as two independent readers see them: mdbtools (mdb-schema,
// mdb-export, mdb-tables) and mdb-reader read a copy of a real database
// before and after the change. Afterwards each must list the new tables and
// columns with their types, read every old row exactly as before, and read
// the new columns of old rows as NULL.
//
// One known defect of both readers is excused, and only for the cells it
// produces: for a row written before a column was added, they look the new
// column's null-mask bit up past the end of the row's own (shorter) mask, in
// the bytes that follow the row on its page. Where that stray bit is set, a
// Yes/No column reads true, and any other column reads whatever its offsets
// point at, instead of NULL. Each such cell is checked against the stray bit
// itself, read from the file.
#include "jet/database/database_internal.h"
#include "jet/table/schema_ops.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "jet/base/text.h"
#include "jet/database/index_check.h"
#include "jet/page/data_page.h"
#include "tests/jet/db_test_util.h"
#include "tests/oracle/readers.h"

namespace jet {
namespace {

using oracle::Cell;
using oracle::TableSchema;

enum class Reader { kMdbTools, kMdbReader };

const char* NameOf(Reader r) { return r == Reader::kMdbTools ? "mdbtools" : "mdb-reader"; }

// What one reader makes of a database: every user table's columns and rows.
struct Snapshot {
  std::map<std::string, TableSchema> tables;
  std::map<std::string, oracle::Rows> rows;
  std::set<std::string> listed;  // the reader's table list
};

Snapshot Read(Reader reader, const std::string& path) {
  const oracle::Fixture db{path, std::nullopt};
  Snapshot s;
  const auto schema =
      reader == Reader::kMdbTools ? oracle::MdbToolsSchema(db) : oracle::MdbReaderSchema(db);
  for (const TableSchema& t : schema) {
    s.tables[t.name] = t;
    s.rows[t.name] =
        reader == Reader::kMdbTools ? oracle::MdbToolsExport(db, t) : oracle::MdbReaderDump(db, t);
  }
  for (const std::string& name :
       reader == Reader::kMdbTools ? oracle::MdbToolsTables(db) : oracle::MdbReaderTables(db))
    s.listed.insert(name);
  return s;
}

struct Expected {
  std::string table;
  std::string column;
  std::string type;  // mdb-reader's type names, onto which both readers are mapped
  int text_length = 0;
};

std::string ReaderType(ColumnType t) {
  switch (t) {
    case ColumnType::kText: return "text";
    case ColumnType::kMemo: return "memo";
    case ColumnType::kLong: return "long";
    case ColumnType::kInteger: return "integer";
    case ColumnType::kByte: return "byte";
    case ColumnType::kSingle: return "float";
    case ColumnType::kDouble: return "double";
    case ColumnType::kDateTime: return "datetime";
    case ColumnType::kCurrency: return "currency";
    case ColumnType::kBoolean: return "boolean";
    default: return "?";
  }
}

// For each table, row (in page order) and column added after the row was
// written: whether the readers' lookup past the row's null mask finds a set
// bit (true also where the lookup runs off the page: the byte is undefined).
using StrayBits = std::map<std::string, std::vector<std::map<std::string, bool>>>;

StrayBits ReadStrayBits(const std::string& path) {
  StrayBits out;
  auto db = Database::Open(path);
  for (const CatalogEntry& t : db->Tables()) {
    if (t.is_system) continue;
    const TableDef def = db->ReadTableDef(t.id);
    auto& rows = out[ToUtf8(t.name)];
    db->ScanRows(def, [&](const Row& row) {
      PageRef page = PagerOf(*db).Read(row.location.page);
      const RowSpan span = ReadRowSpan(*page, row.location.page, row.location.row);
      const size_t row_end = size_t{span.offset} + span.length;
      const size_t columns = size_t{(*page)[span.offset]} | size_t{(*page)[span.offset + 1u]} << 8;
      const size_t mask_size = (columns + 7) / 8;
      std::map<std::string, bool> stray;
      for (const Column& c : def.columns) {
        if (c.number / 8 < mask_size) continue;
        const size_t at = row_end - mask_size + c.number / 8;
        stray[ToUtf8(c.name)] = at >= page->size() || ((*page)[at] >> (c.number % 8) & 1) != 0;
      }
      rows.push_back(std::move(stray));
      return true;
    });
  }
  return out;
}

std::string Show(const Cell& c) { return c ? "\"" + c->substr(0, 60) + "\"" : "NULL"; }

// Compares the snapshot after the change with the one before: same tables
// (plus `created`), old columns then exactly the `added` ones, old rows
// unchanged, new cells NULL. Counts the excused cells in `excused`.
void ExpectOnlyTheChange(Reader reader, const Snapshot& before, const Snapshot& after,
                         const std::vector<Expected>& added, const std::set<std::string>& created,
                         const StrayBits& stray_bits, int& excused) {
  SCOPED_TRACE(NameOf(reader));
  std::set<std::string> expected_listed = before.listed;
  expected_listed.insert(created.begin(), created.end());
  EXPECT_EQ(after.listed, expected_listed);

  for (const auto& [name, table] : after.tables) {
    SCOPED_TRACE(name);
    const bool is_new = created.count(name) != 0;
    ASSERT_TRUE(is_new || before.tables.count(name)) << "a table that was not there";
    const std::vector<oracle::ColumnInfo> no_columns;
    const auto& old_columns = is_new ? no_columns : before.tables.at(name).columns;
    std::vector<Expected> new_columns;
    for (const Expected& e : added)
      if (e.table == name) new_columns.push_back(e);

    ASSERT_EQ(table.columns.size(), old_columns.size() + new_columns.size());
    for (size_t c = 0; c < old_columns.size(); ++c) {
      EXPECT_EQ(table.columns[c].name, old_columns[c].name);
      EXPECT_EQ(table.columns[c].type, old_columns[c].type);
    }
    for (size_t i = 0; i < new_columns.size(); ++i) {
      const oracle::ColumnInfo& got = table.columns[old_columns.size() + i];
      EXPECT_EQ(got.name, new_columns[i].column);
      EXPECT_EQ(got.type, new_columns[i].type) << got.name;
      if (new_columns[i].type == "text") {
        EXPECT_EQ(got.size, 2 * new_columns[i].text_length) << got.name;
      }
    }

    const oracle::Rows& rows = after.rows.at(name);
    if (is_new) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    const oracle::Rows& old_rows = before.rows.at(name);
    const auto& stray = stray_bits.at(name);
    ASSERT_EQ(rows.size(), old_rows.size());
    ASSERT_EQ(rows.size(), stray.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < old_columns.size(); ++c)
        EXPECT_EQ(rows[r][c], old_rows[r][c]) << "row " << r << " column " << old_columns[c].name;
      for (size_t c = old_columns.size(); c < table.columns.size(); ++c) {
        const Cell& cell = rows[r][c];
        const std::string& column = table.columns[c].name;
        const Cell expected = table.columns[c].type == "boolean" ? Cell("false") : Cell();
        if (cell == expected) continue;
        const auto bit = stray[r].find(column);
        if (bit != stray[r].end() && bit->second) {
          ++excused;
          continue;
        }
        ADD_FAILURE() << "row " << r << " column " << column << ": " << Show(cell) << ", expected "
                      << Show(expected);
      }
    }
  }
}

void ExpectEngineChecksPass(const std::string& path) {
  auto db = Database::Open(path);
  for (const CatalogEntry& t : db->Tables()) {
    if (t.is_system && t.name != u"MSysACEs" && t.name != u"MSysObjects") continue;
    const IndexCheckReport report = CheckTableIndexes(*db, db->ReadTableDef(t.id));
    EXPECT_TRUE(report.ok()) << ToUtf8(t.name) << ": " << ::testing::PrintToString(report.problems);
  }
}

std::string ScratchCopy(const std::string& fixture) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      std::string("schema_readers_") + info->test_suite_name() + "_" + info->name() + ".mdb";
  for (char& c : name)
    if (c == '/') c = '_';
  return testing::MutatedCopy(fixture, name, [](std::vector<uint8_t>&) {});
}

// Runs `change` on a copy of `fixture` and compares both readers' view of
// the file before and after.
void CheckWithBothReaders(const std::string& fixture, const std::vector<Expected>& added,
                          const std::set<std::string>& created,
                          const std::function<void(Database&)>& change) {
  const std::string path = ScratchCopy(fixture);
  const Snapshot tools_before = Read(Reader::kMdbTools, path);
  const Snapshot js_before = Read(Reader::kMdbReader, path);
  {
    auto db = Database::Open(path, {.writable = true});
    change(*db);
  }
  const StrayBits stray = ReadStrayBits(path);
  int excused = 0;
  ExpectOnlyTheChange(Reader::kMdbTools, tools_before, Read(Reader::kMdbTools, path), added,
                      created, stray, excused);
  ExpectOnlyTheChange(Reader::kMdbReader, js_before, Read(Reader::kMdbReader, path), added, created,
                      stray, excused);
  if (excused)
    std::cout << "[ excused  ] " << excused << " x null-mask bit read past a short row's mask\n";
  ExpectEngineChecksPass(path);
}

std::vector<NewColumn> EveryType() {
  return {
      {.name = u"New_Text1", .type = ColumnType::kText, .text_length = 1},
      {.name = u"New_Text255",
       .type = ColumnType::kText,
       .text_length = 255,
       .allow_zero_length = true},
      {.name = u"New_Memo",
       .type = ColumnType::kMemo,
       .required = false,
       .allow_zero_length = true},
      {.name = u"New_Long", .type = ColumnType::kLong, .required = true},
      {.name = u"New_Auto", .type = ColumnType::kLong, .autonumber = true},
      {.name = u"New_Int", .type = ColumnType::kInteger},
      {.name = u"New_Byte", .type = ColumnType::kByte},
      {.name = u"New_Single", .type = ColumnType::kSingle},
      {.name = u"New_Double", .type = ColumnType::kDouble},
      {.name = u"New_Date", .type = ColumnType::kDateTime},
      {.name = u"New_Money", .type = ColumnType::kCurrency},
      {.name = u"New_Bool", .type = ColumnType::kBoolean},
      {.name = u"新しい列", .type = ColumnType::kText, .text_length = 50},
  };
}

std::vector<Expected> ExpectedFor(const std::string& table, const std::vector<NewColumn>& columns) {
  std::vector<Expected> out;
  for (const NewColumn& c : columns)
    out.push_back({table, ToUtf8(c.name), ReaderType(c.type),
                   c.type == ColumnType::kText ? c.text_length : 0});
  return out;
}

struct TableCase {
  const char* fixture;
  const char* table;
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.fixture << " " << c.table; }

class EveryTypeSeenByReaders : public ::testing::TestWithParam<TableCase> {};

TEST_P(EveryTypeSeenByReaders, OldRowsUnchangedNewColumnsNull) {
  const TableCase& param = GetParam();
  const std::vector<NewColumn> columns = EveryType();
  CheckWithBothReaders(param.fixture, ExpectedFor(param.table, columns), {}, [&](Database& db) {
    for (const NewColumn& c : columns) AddColumn(db, FromUtf8(param.table), c);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, EveryTypeSeenByReaders,
    ::testing::Values(TableCase{"tavi/tavi-v5.mdb", "OrderMain"},
                      TableCase{"tavi/tavi-v5-2003.mdb", "ItemData"},
                      TableCase{"access/V2000/testV2000.mdb", "Table1"},
                      TableCase{"access/V2003/delColTestV2003.mdb", "Table1"},
                      TableCase{"access/V2000/overflowTestV2000.mdb", "Table1"},
                      TableCase{"access/ja/sort1041-sample.mdb", "item"}),
    [](const ::testing::TestParamInfo<TableCase>& p) { return "case" + std::to_string(p.index); });

TEST(SchemaOpsReaders, DefinitionOnTwoPages) {
  std::vector<NewColumn> columns;
  for (int i = 0; i < 60; ++i)
    columns.push_back({.name = FromUtf8("Column_with_a_long_name_" + std::to_string(i)),
                       .type = i % 4 == 0   ? ColumnType::kBoolean
                               : i % 4 == 1 ? ColumnType::kCurrency
                                            : ColumnType::kText,
                       .text_length = static_cast<uint16_t>(1 + i)});
  CheckWithBothReaders("tavi/tavi-v5.mdb", ExpectedFor("Main", columns), {}, [&](Database& db) {
    for (const NewColumn& c : columns) AddColumn(db, u"Main", c);
    EXPECT_EQ(db.ReadTableDef(db.FindTable(u"Main")->id).tdef_pages.size(), 2u);
  });
}

TEST(SchemaOpsReaders, CreatedTablesUnderGeneralAndJapaneseSortOrders) {
  const std::vector<NewColumn> columns = {
      {.name = u"ID", .type = ColumnType::kLong, .autonumber = true},
      {.name = u"HDS_ID", .type = ColumnType::kLong, .required = false},
      {.name = u"PaymentMethod",
       .type = ColumnType::kText,
       .text_length = 50,
       .required = false,
       .allow_zero_length = true},
      {.name = u"InvoiceTypeCode",
       .type = ColumnType::kText,
       .text_length = 10,
       .required = false,
       .allow_zero_length = true},
  };
  for (const char* fixture : {"access/ja/sort1041-sample.mdb", "access/V2003/testV2003.mdb"}) {
    SCOPED_TRACE(fixture);
    std::vector<Expected> expected = ExpectedFor("HDS_InvoiceDefinition", columns);
    CheckWithBothReaders(fixture, expected, {"HDS_InvoiceDefinition", "HDS_EmptyTable"},
                         [&](Database& db) {
                           CreateTable(db, u"HDS_InvoiceDefinition");
                           CreateTable(db, u"HDS_EmptyTable");
                           for (const NewColumn& c : columns)
                             AddColumn(db, u"HDS_InvoiceDefinition", c);
                         });
  }
}

// The column additions and table creations of the release upgrade, applied
// in their order to a database of the old release.
struct DeltaStep {
  const char* table;
  const char* column;  // nullptr: create the table
  char type;  // T text, M memo, A autonumber, L long, I integer, B byte, C currency, Y yes/no
  uint16_t size;
};

// clang-format off
constexpr DeltaStep kDelta[] = {
  {"HDS_Master", "SearchUrl", 'T', 255}, {"HDS_Master", "ImportFilePath", 'T', 255},
  {"Main", "O_郵便番号", 'T', 8}, {"Main", "O_都道府県", 'T', 4}, {"Main", "O_市区郡", 'T', 12},
  {"Main", "O_町村域", 'T', 18}, {"Main", "O_丁目", 'T', 18}, {"Main", "O_番地号", 'T', 13},
  {"Main", "顧客ID", 'T', 30}, {"Main", "TargetMark", 'T', 30}, {"Main", "ランク", 'T', 10},
  {"Master", "消費税区分", 'Y', 0}, {"Master", "税率", 'I', 0}, {"Master", "M_郵便番号", 'T', 8},
  {"Master", "M_都道府県", 'T', 4}, {"Master", "M_市区郡", 'T', 12}, {"Master", "M_町村域", 'T', 18},
  {"Master", "M_丁目", 'T', 18}, {"Master", "M_番地号", 'T', 13}, {"Master", "取引銀行", 'T', 255},
  {"Master", "取引支店", 'T', 100}, {"Master", "口座名義", 'T', 255}, {"Master", "口座番号", 'T', 14},
  {"Master", "口座区分", 'T', 10}, {"Master", "ShopEmail", 'T', 255}, {"Master", "ShopUrl", 'T', 255},
  {"Master", "ShopName", 'T', 255}, {"OrderSub1", "S_郵便番号", 'T', 8}, {"OrderSub1", "S_都道府県", 'T', 4},
  {"OrderSub1", "S_市区郡", 'T', 12}, {"OrderSub1", "S_町村域", 'T', 18}, {"OrderSub1", "S_丁目", 'T', 18},
  {"OrderSub1", "S_番地号", 'T', 13}, {"OrderSub1", "S_送料", 'C', 0}, {"OrderSub1", "S_代引料", 'C', 0},
  {"OrderSub1", "S_のし料", 'C', 0}, {"OrderSub1", "S_ラッピング料", 'C', 0}, {"OrderSub1", "S_その他料金", 'C', 0},
  {"OrderSub1", "ラッピング", 'T', 128}, {"OrderSub1", "その他", 'M', 13}, {"OrderSub2", "送り状種別", 'T', 10},
  {"OrderSub2", "備考", 'M', 0}, {"OrderMain", "のし料", 'C', 0}, {"OrderMain", "ラッピング料", 'C', 0},
  {"OrderMain", "のし料_M", 'C', 0}, {"OrderMain", "ラッピング料_M", 'C', 0}, {"RFM分析結果", "ランク値", 'T', 10},
  {"OrderSub2", "同梱フラグ", 'Y', 0}, {"OrderSub2", "同梱商品名", 'T', 255},
  {"OrderMain", "ReceiptMail", 'Y', 0},
  {"OrderMain", "VoidFlag", 'Y', 0}, {"OrderSub1", "旧受注番号", 'T', 50}, {"OrderSub2", "旧受注番号", 'T', 50},
  {"ItemData", "ItemState", 'B', 0}, {"ItemData", "Notice1", 'T', 10}, {"ItemData", "Notice2", 'T', 10},
  {"OrderSub2", "荷扱1", 'T', 10}, {"OrderSub2", "荷扱2", 'T', 10}, {"OrderSub2", "記事", 'T', 12},
  {"OrderSub1", "送付先住所予備1", 'T', 255}, {"OrderSub1", "送付先住所予備2", 'T', 255},
  {"Master", "InventoryControl", 'Y', 0},
  {"HDS_Master", "DefaultCheck", 'Y', 0}, {"HDS_Master", "SubCode", 'T', 20}, {"HDS_Master", "ControlNumber", 'T', 10},
  {"ItemData", "BrandAlias", 'T', 50},
  {"HDS_InvoiceDefinition", nullptr, 0, 0}, {"HDS_InvoiceDefinition", "ID", 'A', 0},
  {"HDS_InvoiceDefinition", "HDS_ID", 'L', 0}, {"HDS_InvoiceDefinition", "PaymentMethod", 'T', 50},
  {"HDS_InvoiceDefinition", "InvoiceTypeCode", 'T', 10},
  {"HDS_TimeDefinition", nullptr, 0, 0}, {"HDS_TimeDefinition", "ID", 'A', 0},
  {"HDS_TimeDefinition", "HDS_ID", 'L', 0}, {"HDS_TimeDefinition", "TimeText", 'T', 50},
  {"HDS_TimeDefinition", "TimeCode", 'T', 10},
  {"HDS_TypeDefinition", nullptr, 0, 0}, {"HDS_TypeDefinition", "ID", 'A', 0},
  {"HDS_TypeDefinition", "HDS_ID", 'L', 0}, {"HDS_TypeDefinition", "TypeText", 'T', 50},
  {"HDS_TypeDefinition", "TypeCode", 'T', 10},
  {"OrderMain", "入金額", 'C', 0}, {"OrderMain", "入金説明", 'T', 255},
  {"Master", "JNB決済利用", 'Y', 0},
  {"Master", "i_Standard", 'Y', 0}, {"Master", "i_Rakuten", 'Y', 0}, {"Master", "i_Yahoo", 'Y', 0},
  {"Master", "i_Bidders", 'Y', 0}, {"Master", "i_Shopserve", 'Y', 0}, {"Master", "i_ColorMeShop", 'Y', 0},
  {"Master", "i_JoyCart", 'Y', 0}, {"Master", "i_ShopManager", 'Y', 0}, {"Master", "i_FutureShop", 'Y', 0},
  {"Master", "i_ShopMaker", 'Y', 0}, {"Master", "i_ShopGear", 'Y', 0},
  {"OrderMain", "Exp_YPP", 'Y', 0}, {"OrderMain", "Exp_JPEX", 'Y', 0}, {"OrderMain", "Exp_EHB", 'Y', 0},
  {"Main", "ProxyEmail", 'T', 255},
};
// clang-format on

// The column as the upgrade asks for it: nullable columns carry Required =
// false, text and memo columns AllowZeroLength = true; autonumber and Yes/No
// columns carry no property.
NewColumn DeltaColumn(const DeltaStep& s) {
  NewColumn c{.name = FromUtf8(s.column)};
  switch (s.type) {
    case 'T':
      c.type = ColumnType::kText;
      c.text_length = s.size;
      break;
    case 'M': c.type = ColumnType::kMemo; break;
    case 'A':
      c.type = ColumnType::kLong;
      c.autonumber = true;
      return c;
    case 'L': c.type = ColumnType::kLong; break;
    case 'I': c.type = ColumnType::kInteger; break;
    case 'B': c.type = ColumnType::kByte; break;
    case 'C': c.type = ColumnType::kCurrency; break;
    case 'Y': c.type = ColumnType::kBoolean; return c;
  }
  c.required = false;
  if (c.type == ColumnType::kText || c.type == ColumnType::kMemo) c.allow_zero_length = true;
  return c;
}

TEST(SchemaOpsReaders, ReleaseUpgradeDeltaOnTheOldRelease) {
  std::vector<Expected> expected;
  std::set<std::string> created;
  size_t additions = 0;
  for (const DeltaStep& s : kDelta) {
    if (!s.column) {
      created.insert(s.table);
      continue;
    }
    ++additions;
    const NewColumn c = DeltaColumn(s);
    expected.push_back(
        {s.table, s.column, ReaderType(c.type), c.type == ColumnType::kText ? c.text_length : 0});
  }
  ASSERT_EQ(additions, 96u);
  ASSERT_EQ(created.size(), 3u);
  CheckWithBothReaders("tavi/tavi-v5.mdb", expected, created, [](Database& db) {
    for (const DeltaStep& s : kDelta) {
      if (s.column) {
        AddColumn(db, FromUtf8(s.table), DeltaColumn(s));
      } else {
        CreateTable(db, FromUtf8(s.table));
      }
    }
    // Every text and memo column the upgrade added allows zero-length strings.
    EXPECT_EQ(ColumnProperty(db, u"Main", u"ProxyEmail", u"AllowZeroLength"), true);
    EXPECT_EQ(ColumnProperty(db, u"OrderSub2", u"備考", u"AllowZeroLength"), true);
    EXPECT_EQ(ColumnProperty(db, u"HDS_TypeDefinition", u"ID", u"Required"), std::nullopt);
  });
}

}  // namespace
}  // namespace jet
