// Schema changes on in-memory copies of real databases, checked with the engine's own
// reader and index check: add a column of every type, spill a definition to
// a second page, create a table (also under the Japanese sort order), set and
// read column properties, and refuse what Jet refuses without touching the
// file.
#include "jet/table/schema_ops.h"
#include "jet/database/database_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/database/index_check.h"
#include "jet/page/format.h"
#include "jet/page/row_codec.h"
#include "jet/page/tdef_writer.h"
#include "jet/page/usage_map.h"
#include "jet/table/catalog_writer.h"
#include "jet/table/properties.h"
#include "jet/table/table_writer.h"
#include "tests/jet/db_test_util.h"
#include "tests/support/memory_env.h"

namespace jet {
namespace {

using testing::Fixture;

// The copies live in memory: these tests change databases through the engine
// but test nothing of durability, and the disk would only slow them down.
testing::MemoryEnv& Memory() {
  // A function-local static, so the environment is built on first use and then shared by the whole
  // test process. Files put into it outlive the test that made them, which is why each test needs
  // a path of its own.
  static testing::MemoryEnv memory;
  return memory;
}

// Loads the fixture's bytes and stores them in memory under a path built from `name`, so changes
// land on the copy and not on the fixture. The returned path means something just to Memory():
// open it through OpenWritable, or pass the same environment by hand. Two calls with the same
// `name` would share one path.
std::string Copy(const std::string& fixture, const std::string& name) {
  const std::string path = "schema_ops_" + name + ".mdb";
  Memory().Put(path, testing::ReadFileBytes(Fixture(fixture)));
  return path;
}

// A file name for the running test, unique across the parameterised cases.
std::string ScratchName() {
  // Works just while a test is running, since outside one there is no current test info. A
  // parameterised test's suite and test names contain slashes, as in "Fixtures/AddEveryType" and
  // ".../case3"; they become underscores, and the case number keeps the cases of one test apart.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

// The environment must be the one Copy stored the file in. When replacing an open Database, reset
// the old pointer first: in `db = OpenWritable(path)` the right side runs before the old object is
// destroyed, so two writers would be open at once.
std::unique_ptr<Database> OpenWritable(const std::string& path) {
  return Database::Open(path, {.writable = true, .env = &Memory()});
}

// The columns of every type the schema operations add.
std::vector<NewColumn> EveryType() {
  // Thirteen columns, four of them of variable length: the three text columns and the memo. Text
  // lengths 1 and 255 sit right at the limits, as the refusal test shows 0 and 256 being turned
  // down. Neither `required` nor `allow_zero_length` is set here; the property tests cover those.
  return {
      {.name = u"New_Text1", .type = ColumnType::kText, .text_length = 1},
      {.name = u"New_Text255", .type = ColumnType::kText, .text_length = 255},
      {.name = u"New_Memo", .type = ColumnType::kMemo},
      {.name = u"New_Long", .type = ColumnType::kLong},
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

// Copies the rows out in scan order, so a snapshot taken before a change can be compared by index
// with one taken after it. Returning true keeps the scan going to the last row.
std::vector<Row> Rows(Database& db, const TableDef& def) {
  std::vector<Row> rows;
  db.ScanRows(def, [&](const Row& row) {
    rows.push_back(row);
    return true;
  });
  return rows;
}

// A failed check is recorded without ending the test, so one run can report several damaged
// tables; `what` tells them apart in the output.
void ExpectIndexesExact(Database& db, const TableDef& def, const std::string& what) {
  IndexCheckReport report = CheckTableIndexes(db, def);
  EXPECT_TRUE(report.ok()) << what << ": " << ::testing::PrintToString(report.problems);
}

// Every table's indexes, the catalog's included.
void ExpectAllIndexesExact(Database& db) {
  // The catalog is checked first, by its fixed definition page, because the loop skips system
  // tables. MSysACEs is the exception in the loop, since creating a table adds access entries to
  // it.
  ExpectIndexesExact(db, db.ReadTableDef(kCatalogTdefPage), "MSysObjects");
  for (const CatalogEntry& t : db.Tables()) {
    if (t.is_system && t.name != u"MSysACEs") continue;
    ExpectIndexesExact(db, db.ReadTableDef(t.id), ToUtf8(t.name));
  }
}

// Goes from name to catalog entry, and from the entry's location to the full row, because the
// entry holds just part of what the row stores. With no match it records a failure and returns an
// empty row, on which the at() in CatalogValue then throws.
Row CatalogRowOf(Database& db, std::u16string_view name) {
  TableDef catalog = db.ReadTableDef(kCatalogTdefPage);
  const CatalogEntry* entry = nullptr;
  for (const CatalogEntry& e : db.CatalogObjects())
    if (NamesEqual(e.name, name)) entry = &e;
  EXPECT_NE(entry, nullptr) << ToUtf8(name);
  // EXPECT_NE above does not stop the function, so `entry` can still be null here and has to be
  // tested before its location is read.
  for (Row& row : Rows(db, catalog))
    if (entry && row.location == entry->location) return row;
  ADD_FAILURE() << "no catalog row for " << ToUtf8(name);
  return {};
}

// FindColumn returns a pointer into `catalog.columns`, and subtracting the start of that vector
// gives the column's index, which is also the index of its value in the row. Both pointers must
// come from the same TableDef object.
Value CatalogValue(Database& db, std::u16string_view object, std::u16string_view column) {
  TableDef catalog = db.ReadTableDef(kCatalogTdefPage);
  return CatalogRowOf(db, object)
      .values.at(static_cast<size_t>(catalog.FindColumn(column) - catalog.columns.data()));
}

double DaysOf(const Value& v) {
  const auto* d = std::get_if<DateTime>(&v);
  // The fallback lies far before any real date, so a value that is not a date fails the "later
  // than" checks made on it instead of passing by accident.
  return d ? d->days : -1e9;
}

struct AddCase {
  const char* fixture;
  const char* table;
};

// GoogleTest finds this overload by argument type and uses it to print the parameter in failure
// messages; without it the struct would be shown as raw bytes.
void PrintTo(const AddCase& c, std::ostream* out) { *out << c.fixture << " " << c.table; }

class AddEveryType : public ::testing::TestWithParam<AddCase> {};

// Takes a snapshot of the definition, rows and update time, adds the thirteen columns, reopens the
// file and compares. Column numbers, variable slots and fixed offsets must all continue from the
// old definition, and no old row may change.
TEST_P(AddEveryType, NewColumnsAreNumberedAfterTheOldOnesAndOldRowsReadThemAsNull) {
  const AddCase& param = GetParam();
  const std::u16string table = FromUtf8(param.table);
  const std::string path = Copy(param.fixture, ScratchName());
  auto db = OpenWritable(path);
  const TableDef before = db->ReadTableDef(db->FindTable(table)->id);
  const std::vector<Row> old_rows = Rows(*db, before);
  const double date_before = DaysOf(CatalogValue(*db, table, u"DateUpdate"));

  const std::vector<NewColumn> added = EveryType();
  for (const NewColumn& c : added) AddColumn(*db, table, c);

  // Everything below is read through a new Database object, so it shows what reached the file and
  // not what the first object held in memory.
  db.reset();  // one writer at a time, as on Windows
  db = OpenWritable(path);
  const TableDef after = db->ReadTableDef(db->FindTable(table)->id);
  ASSERT_EQ(after.columns.size(), before.columns.size() + added.size());
  // `max_cols` counts numbers ever given out, so it can exceed the count of live columns where one
  // was deleted. New columns are numbered from it: with `max_cols` at 5 they get 5 to 17 and it
  // ends at 18, even if just four columns are live.
  EXPECT_EQ(after.max_cols, before.max_cols + added.size());
  EXPECT_EQ(after.row_count, before.row_count);
  // Adding New_Auto must not move the table's counter: existing rows are not numbered, they read
  // the new column as NULL.
  EXPECT_EQ(after.autonumber, before.autonumber);
  EXPECT_EQ(after.real_indexes.size(), before.real_indexes.size());
  // Variable slots also continue from the old total and leave earlier ones alone. With `num_var`
  // at 3, the four new variable columns get slots 3, 4, 5 and 6, and `num_var` must end at 7.
  uint16_t next_slot = before.num_var;
  std::set<uint16_t> fixed_bytes;  // every byte of the fixed area a live column uses
  for (const Column& c : after.columns) {
    // Yes/No columns are fixed but keep their value in the row's null mask, so they take no bytes
    // here and could not overlap anything.
    if (!c.IsFixed() || c.type == ColumnType::kBoolean) continue;
    Column probe = c;
    // insert() reports false for a byte already claimed. A Long at offset 4 claims bytes 4 to 7,
    // so another column placed at offset 6 would fail on its first byte.
    for (uint16_t b = 0; b < FixedDataSize(probe); ++b)
      EXPECT_TRUE(fixed_bytes.insert(static_cast<uint16_t>(c.fixed_offset + b)).second)
          << ToUtf8(c.name) << " overlaps another fixed column";
  }
  for (size_t i = 0; i < added.size(); ++i) {
    const Column& c = after.columns[before.columns.size() + i];
    const NewColumn& wanted = added[i];
    SCOPED_TRACE(ToUtf8(wanted.name));
    EXPECT_EQ(c.name, wanted.name);
    EXPECT_EQ(c.type, wanted.type);
    EXPECT_EQ(c.number, before.max_cols + i);
    const bool variable = wanted.type == ColumnType::kText || wanted.type == ColumnType::kMemo;
    EXPECT_EQ(c.IsFixed(), !variable);
    if (variable) {
      EXPECT_EQ(c.var_index, next_slot++);
    }
    // Bit 0x01 is set for the fixed columns and bit 0x04 for the autonumber, while 0x02 is set on
    // all of them: a text column has 0x02, a Long 0x03 and the autonumber 0x07.
    EXPECT_EQ(c.flags, variable ? 0x02 : wanted.autonumber ? 0x07 : 0x03);
    EXPECT_EQ(c.extra_flags, 0);
    if (wanted.type == ColumnType::kText) {
      // The stored length is in bytes at two per character, so 255 characters give 510.
      EXPECT_EQ(c.length, 2 * wanted.text_length);
      EXPECT_EQ(c.sort_order, db->header().sort_order);
    }
    // A memo has no length of its own. It needs two usage maps for its long-value pages, present
    // from the start but empty, because no row holds a value in the new column yet. These are
    // ASSERTs since the reads below need valid map references.
    if (wanted.type == ColumnType::kMemo) {
      EXPECT_EQ(c.length, 0);
      ASSERT_FALSE(c.lv_owned_map.IsNull());
      ASSERT_FALSE(c.lv_free_map.IsNull());
      EXPECT_TRUE(ReadUsageMap(PagerOf(*db), c.lv_owned_map, db->header().version).pages.empty());
      EXPECT_TRUE(ReadUsageMap(PagerOf(*db), c.lv_free_map, db->header().version).pages.empty());
    }
  }
  EXPECT_EQ(after.num_var, next_slot);

  // Old rows: the old values unchanged, the new columns NULL (a Yes/No
  // column has no NULL: false).
  const std::vector<Row> rows = Rows(*db, after);
  ASSERT_EQ(rows.size(), old_rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    // Comparing by position is enough, because the new columns come after the old ones and leave
    // the old indexes as they were.
    for (size_t c = 0; c < before.columns.size(); ++c)
      EXPECT_EQ(rows[r].values[c], old_rows[r].values[c]) << "row " << r << " column " << c;
    for (size_t c = before.columns.size(); c < after.columns.size(); ++c) {
      if (after.columns[c].type == ColumnType::kBoolean) {
        EXPECT_EQ(rows[r].values[c], Value(false));
      } else {
        EXPECT_TRUE(IsNull(rows[r].values[c]))
            << "row " << r << " column " << ToUtf8(after.columns[c].name);
      }
    }
  }
  ExpectAllIndexesExact(*db);
  // AddColumn must also stamp the table's catalog row, which is one reason the catalog's own
  // indexes are checked above.
  EXPECT_GT(DaysOf(CatalogValue(*db, table, u"DateUpdate")), date_before);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, AddEveryType,
    ::testing::Values(AddCase{"tavi/tavi-v5.mdb", "OrderMain"},  // rows, text primary key, memo
                      AddCase{"tavi/tavi-v5.mdb", "ItemData"},   // rows with a Yes/No column
                      AddCase{"tavi/tavi-v5-2003.mdb", "RFM分析結果"},  // no variable columns yet
                      AddCase{"access/V2000/testV2000.mdb", "Table4"},  // empty, GUID key
                      AddCase{"access/V2003/delColTestV2003.mdb",
                              "Table1"},  // a deleted column's slot
                      AddCase{"access/V2000/overflowTestV2000.mdb", "Table1"},  // rows of 3 widths
                      AddCase{"access/ja/sort1041-sample.mdb", "item"}),  // Japanese sort order
    [](const ::testing::TestParamInfo<AddCase>& param) {
      // GoogleTest allows just letters, digits and underscores in test names, so fixture paths
      // cannot be used. The index also ends up in ScratchName; inserting a case in the middle of
      // the list renumbers those after it.
      return "case" + std::to_string(param.index);
    });

// A row written after the change fills every new column, long values and
// the autonumber included, and reads back.
TEST(AddColumn, NewRowsFillTheNewColumns) {
  const std::string path = Copy("tavi/tavi-v5.mdb", ScratchName());
  auto db = OpenWritable(path);
  for (const NewColumn& c : EveryType()) AddColumn(*db, u"OrderSub2", c);

  const TableDef def = db->ReadTableDef(db->FindTable(u"OrderSub2")->id);
  // Values start as NULL and stay so unless set below. That includes the autonumber columns, whose
  // numbers the writer must supply itself.
  std::vector<Value> values(def.columns.size());
  auto set = [&](std::u16string_view name, Value v) {
    values[static_cast<size_t>(def.FindColumn(name) - def.columns.data())] = std::move(v);
  };
  set(u"受注番号", std::u16string(u"20110401-0001"));
  set(u"New_Text1", std::u16string(u"x"));
  set(u"New_Text255", std::u16string(255, u'長'));
  set(u"New_Memo", std::u16string(3000, u'メ'));
  set(u"New_Long", int32_t{-7});
  set(u"New_Int", int16_t{300});
  set(u"New_Byte", uint8_t{200});
  set(u"New_Single", 1.5f);
  set(u"New_Double", 2.25);
  set(u"New_Date", DateTime{40000.5});
  set(u"New_Money", Currency{123450000});
  set(u"New_Bool", true);
  set(u"新しい列", std::u16string(u"値"));
  {
    // The block ends the writer and the change before the database they refer to is closed. The
    // row reaches the file through Commit.
    auto change = BeginChange(*db);
    TableWriter writer(*db, *change, def.tdef_page);
    writer.Insert(values);
    change->Commit();
  }
  db.reset();  // one writer at a time, as on Windows
  db = OpenWritable(path);
  const TableDef reread = db->ReadTableDef(def.tdef_page);
  std::vector<Row> rows = Rows(*db, reread);
  // `def` was read before the insert, so its row count is still the old one. The new row is then
  // taken to be the last one in scan order.
  ASSERT_EQ(rows.size(), def.row_count + 1);
  const Row& last = rows.back();
  for (size_t c = 0; c < def.columns.size(); ++c) {
    // The input for an autonumber column was NULL, so comparing with it would be wrong; what
    // counts is that some number was assigned. Columns that were not set are compared too and must
    // read back as NULL.
    if (def.columns[c].IsAutoNumber()) {
      EXPECT_FALSE(IsNull(last.values[c])) << ToUtf8(def.columns[c].name);
      continue;
    }
    EXPECT_EQ(last.values[c], values[c]) << ToUtf8(def.columns[c].name);
  }
  ExpectIndexesExact(*db, reread, "OrderSub2");
}

// Sixty more columns outgrow the first definition page: the definition
// continues on a newly allocated page, and a second batch keeps using it.
TEST(AddColumn, DefinitionSpillsToAContinuationPage) {
  const std::string path = Copy("tavi/tavi-v5.mdb", ScratchName());
  auto db = OpenWritable(path);
  const uint32_t tdef = db->FindTable(u"Main")->id;
  const std::vector<Row> old_rows = Rows(*db, db->ReadTableDef(tdef));
  auto name = [](int i) { return FromUtf8("Column_with_a_long_name_" + std::to_string(i)); };
  // Twenty Yes/No and forty text columns. The long names take up most of the room in the
  // definition, so it passes one page well before the limit of 255 columns.
  for (int i = 0; i < 60; ++i)
    AddColumn(*db, u"Main",
              {.name = name(i),
               .type = i % 3 == 0 ? ColumnType::kBoolean : ColumnType::kText,
               .text_length = 20});

  db.reset();  // one writer at a time, as on Windows
  db = OpenWritable(path);
  const TableDef def = db->ReadTableDef(tdef);
  ASSERT_EQ(def.tdef_pages.size(), 2u);
  // Main starts with ten columns, so the added ones begin at index 10; the loops below rely on the
  // same number.
  ASSERT_EQ(def.columns.size(), 70u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(def.columns[10 + static_cast<size_t>(i)].name, name(i));

  // Page headers: the first page full, the continuation's free space by the
  // definition's length, the chain closed.
  const Bytes buffer = ReadDefinitionBuffer(*BeginChange(*db), def);
  PageRef first = PagerOf(*db).Read(def.tdef_pages[0]);
  PageRef second = PagerOf(*db).Read(def.tdef_pages[1]);
  // The buffer holds the whole first page followed by what spilled over. For a definition of 5000
  // bytes, 904 are on the second page, and the free space expected there is 4096 - 8 - 904 - 8 =
  // 3176.
  const size_t on_second = buffer.size() - 4096;
  EXPECT_EQ((*first)[2] | (*first)[3] << 8, 0);
  // The next page's number is stored low byte first: page 0x0123 appears as 23 01 00. On the last
  // page of the chain the field is zero, and the OR below is zero just when all four of its bytes
  // are.
  EXPECT_EQ(uint32_t((*first)[4] | (*first)[5] << 8 | (*first)[6] << 16), def.tdef_pages[1]);
  EXPECT_EQ(size_t((*second)[2] | (*second)[3] << 8), 4096 - 8 - on_second - 8);
  EXPECT_EQ((*second)[4] | (*second)[5] | (*second)[6] | (*second)[7], 0);
  EXPECT_EQ((*second)[0], page_type::kTableDef);

  std::vector<Row> rows = Rows(*db, def);
  ASSERT_EQ(rows.size(), old_rows.size());
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < 10; ++c) EXPECT_EQ(rows[r].values[c], old_rows[r].values[c]);
  ExpectAllIndexesExact(*db);
}

// Each refusal leaves the file exactly as it was.
TEST(AddColumn, RefusalsLeaveTheFileUntouched) {
  const std::string path = Copy("tavi/tavi-v5.mdb", ScratchName());
  // Taken before the database is opened, so that writes made by opening or closing it would also
  // show up in the comparison.
  const std::vector<uint8_t> original = Memory().Take(path);
  struct Refusal {
    const char* what;
    std::u16string table;
    NewColumn column;
    ErrorKind kind;
  };
  // Names are compared without regard to case, hence "email" against the existing column. The
  // limits are tried one step outside: 65 characters for a name, 0 and 256 for a text length.
  const std::vector<Refusal> refusals = {
      {"name the table has",
       u"Main",
       {.name = u"ID", .type = ColumnType::kLong},
       ErrorKind::kExists},
      {"same name in other case",
       u"Main",
       {.name = u"email", .type = ColumnType::kText},
       ErrorKind::kExists},
      {"Japanese name the table has",
       u"Main",
       {.name = u"顧客名", .type = ColumnType::kMemo},
       ErrorKind::kExists},
      {"missing table",
       u"NoSuchTable",
       {.name = u"X", .type = ColumnType::kLong},
       ErrorKind::kNotFound},
      {"empty name",
       u"Main",
       {.name = u"", .type = ColumnType::kLong},
       ErrorKind::kInvalidArgument},
      {"65 characters", u"Main", {.name = std::u16string(65, u'a')}, ErrorKind::kInvalidArgument},
      {"period", u"Main", {.name = u"a.b"}, ErrorKind::kInvalidArgument},
      {"exclamation mark", u"Main", {.name = u"a!b"}, ErrorKind::kInvalidArgument},
      {"grave accent", u"Main", {.name = u"a`b"}, ErrorKind::kInvalidArgument},
      {"brackets", u"Main", {.name = u"a[b]"}, ErrorKind::kInvalidArgument},
      {"leading space", u"Main", {.name = u" a"}, ErrorKind::kInvalidArgument},
      {"control character", u"Main", {.name = u"a\tb"}, ErrorKind::kInvalidArgument},
      {"text of 0 characters",
       u"Main",
       {.name = u"T0", .text_length = 0},
       ErrorKind::kInvalidArgument},
      {"text of 256 characters",
       u"Main",
       {.name = u"T256", .text_length = 256},
       ErrorKind::kInvalidArgument},
      {"autonumber that is not Long",
       u"Main",
       {.name = u"A", .type = ColumnType::kInteger, .autonumber = true},
       ErrorKind::kInvalidArgument},
      {"a type the operations do not add",
       u"Main",
       {.name = u"G", .type = ColumnType::kGuid},
       ErrorKind::kInvalidArgument},
  };
  auto db = OpenWritable(path);
  // All refusals run on one open database, so a refused call must also leave it fit for the next.
  // ADD_FAILURE is reached just when nothing was thrown, and it lets the loop go on. An exception
  // that is not an Error escapes and fails the test.
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    try {
      AddColumn(*db, r.table, r.column);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), r.kind) << e.what();
    }
  }
  // A name of exactly 64 characters is accepted.
  db.reset();
  EXPECT_EQ(Memory().Take(path), original);
  db.reset();  // one writer at a time, as on Windows
  db = OpenWritable(path);
  // This runs after the comparison because it does change the file. It has no check of its own: an
  // exception would fail the test.
  AddColumn(*db, u"Main", {.name = std::u16string(64, u'z'), .type = ColumnType::kLong});
}

// Opening a Jet 3 file with `writable` set succeeds; the refusal is expected from AddColumn, which
// is why Open stands outside the try block.
TEST(AddColumn, Jet3IsReadOnly) {
  const std::string path = Copy("access/V1997/testV1997.mdb", ScratchName());
  const std::vector<uint8_t> original = Memory().Take(path);
  auto db = Database::Open(path, {.writable = true, .env = &Memory()});
  try {
    AddColumn(*db, u"Table1", {.name = u"X", .type = ColumnType::kLong});
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kReadOnly);
  }
  EXPECT_EQ(Memory().Take(path), original);
}

// 255 live columns are the most; the 256th is refused and changes nothing.
TEST(AddColumn, The256thColumnIsRefused) {
  const std::string path = Copy("tavi/tavi-v5.mdb", ScratchName());
  auto db = OpenWritable(path);
  // The fill starts from however many columns the fixture has: with 20 present, 235 are added, B20
  // to B254. Yes/No columns use no fixed bytes and no variable slot, so the column count is the
  // limit that gets reached.
  const size_t have = db->ReadTableDef(db->FindTable(u"HDS_Master")->id).columns.size();
  for (size_t i = have; i < 255; ++i)
    AddColumn(*db, u"HDS_Master",
              {.name = FromUtf8("B" + std::to_string(i)), .type = ColumnType::kBoolean});
  db.reset();
  // The reference image is the table already filled to 255 columns, not the fixture, so the last
  // comparison isolates the refused addition.
  const std::vector<uint8_t> full = Memory().Take(path);
  db.reset();  // one writer at a time, as on Windows
  db = OpenWritable(path);
  EXPECT_EQ(db->ReadTableDef(db->FindTable(u"HDS_Master")->id).columns.size(), 255u);
  try {
    AddColumn(*db, u"HDS_Master", {.name = u"OneTooMany", .type = ColumnType::kBoolean});
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kInvalidArgument);
  }
  db.reset();
  EXPECT_EQ(Memory().Take(path), full);
}

// Required and AllowZeroLength go into the table's property blob as Access
// writes them, next to the properties already there.
TEST(ColumnProperties, AddColumnWritesThemBesideTheOldOnes) {
  const std::string path = Copy("tavi/tavi-v5.mdb", ScratchName());
  auto db = OpenWritable(path);
  const PropertyBlob before = *ReadTableProperties(*db, *db->FindTable(u"Main"));
  AddColumn(*db, u"Main",
            {.name = u"Note",
             .type = ColumnType::kText,
             .text_length = 40,
             .required = false,
             .allow_zero_length = true});
  AddColumn(*db, u"Main", {.name = u"Count", .type = ColumnType::kLong, .required = true});

  db.reset();  // one writer at a time, as on Windows
  db = OpenWritable(path);
  const PropertyBlob after = *ReadTableProperties(*db, *db->FindTable(u"Main"));
  // Required = false is written out as a property of its own, with one byte 0x00, and is not the
  // same as having no property. Count never asked for AllowZeroLength, so nothing may be stored
  // for it.
  const Property* required = after.Find(u"Note", u"Required");
  ASSERT_NE(required, nullptr);
  EXPECT_EQ(required->ddl, 1);
  EXPECT_EQ(required->type, static_cast<uint8_t>(ColumnType::kBoolean));
  EXPECT_EQ(required->data, Bytes{0x00});
  EXPECT_EQ(after.Find(u"Note", u"AllowZeroLength")->data, Bytes{0x01});
  EXPECT_EQ(after.Find(u"Count", u"Required")->data, Bytes{0x01});
  EXPECT_EQ(after.Find(u"Count", u"AllowZeroLength"), nullptr);
  EXPECT_EQ(ColumnProperty(*db, u"Main", u"note", u"allowzerolength"), true);
  // Every property that was there is still there, with its value.
  for (const PropertyBlock& block : before.blocks)
    for (const Property& p : block.properties) {
      // A property's name is looked up through the blob it came from, so NameOf is called on
      // `before`. The search in `after` then goes by object and property name, whatever order the
      // blocks are now in.
      const Property* kept = after.Find(block.object_name, before.NameOf(p));
      ASSERT_NE(kept, nullptr) << ToUtf8(block.object_name) << "." << ToUtf8(before.NameOf(p));
      EXPECT_EQ(kept->data, p.data);
    }
  ExpectIndexesExact(*db, db->ReadTableDef(kCatalogTdefPage), "MSysObjects");
}

TEST(ColumnProperties, SetReadsBackAndCreatesTheBlobWhenThereIsNone) {
  const std::string path = Copy("access/V2000/testV2000.mdb", ScratchName());
  auto db = OpenWritable(path);
  // An Access system table without any properties.
  ASSERT_TRUE(IsNull(CatalogValue(*db, u"MSysAccessObjects", u"LvProp")));
  const std::u16string column =
      db->ReadTableDef(db->FindTable(u"MSysAccessObjects")->id).columns[0].name;
  // nullopt means the property is not stored, which differs from a stored false. Setting it must
  // build a blob where the catalog row had NULL.
  EXPECT_EQ(ColumnProperty(*db, u"MSysAccessObjects", column, u"Required"), std::nullopt);
  SetColumnProperty(*db, u"MSysAccessObjects", column, u"Required", true);
  EXPECT_EQ(ColumnProperty(*db, u"MSysAccessObjects", column, u"Required"), true);

  // Blobs that Access wrote: Table2's is a 16 KB chain of long-value rows.
  const PropertyBlob before = *ReadTableProperties(*db, *db->FindTable(u"Table2"));
  // Table2 gets the same property twice, so the second call has to replace the value left by the
  // first; false is expected after reopening. This one property is left out of the comparison with
  // the old blob below.
  SetColumnProperty(*db, u"Table1", u"A", u"Required", true);
  SetColumnProperty(*db, u"Table2", u"column1", u"Required", true);
  SetColumnProperty(*db, u"Table2", u"column1", u"Required", false);
  db.reset();  // one writer at a time, as on Windows
  db = OpenWritable(path);
  EXPECT_EQ(ColumnProperty(*db, u"MSysAccessObjects", column, u"Required"), true);
  EXPECT_EQ(ColumnProperty(*db, u"Table1", u"a", u"Required"), true);
  EXPECT_EQ(ColumnProperty(*db, u"Table2", u"COLUMN1", u"Required"), false);
  const PropertyBlob after = *ReadTableProperties(*db, *db->FindTable(u"Table2"));
  for (const PropertyBlock& block : before.blocks)
    for (const Property& p : block.properties) {
      if (NamesEqual(block.object_name, u"column1") && NamesEqual(before.NameOf(p), u"Required"))
        continue;
      const Property* kept = after.Find(block.object_name, before.NameOf(p));
      ASSERT_NE(kept, nullptr) << ToUtf8(block.object_name) << "." << ToUtf8(before.NameOf(p));
      EXPECT_EQ(kept->data, p.data);
    }
  ExpectIndexesExact(*db, db->ReadTableDef(kCatalogTdefPage), "MSysObjects");

  // The unary plus turns each lambda into a plain function pointer; the three would otherwise have
  // different types and could not share one list. Reading is refused like writing: an unknown
  // column throws, while an unset property gives nullopt.
  for (auto call :
       {+[](Database& d) { SetColumnProperty(d, u"Table1", u"NoSuchColumn", u"Required", true); },
        +[](Database& d) { SetColumnProperty(d, u"NoSuchTable", u"A", u"Required", true); },
        +[](Database& d) { ColumnProperty(d, u"Table1", u"NoSuchColumn", u"Required"); }}) {
    try {
      call(*db);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kNotFound);
    }
  }
}

struct CreateCase {
  const char* fixture;
};

void PrintTo(const CreateCase& c, std::ostream* out) { *out << c.fixture; }

class CreateTableOn : public ::testing::TestWithParam<CreateCase> {};

// The new table is registered as Access registers one, and takes columns
// and rows like any other.
TEST_P(CreateTableOn, RegistersAnEmptyTableThatTakesColumnsAndRows) {
  const std::string path = Copy(GetParam().fixture, ScratchName());
  auto db = OpenWritable(path);
  // The container, the owner and the layout of the access table are read before the change, so the
  // new entry is compared with values the change cannot have influenced. The time is read from the
  // same environment the engine uses.
  const uint32_t container = TablesContainer(*db).id;
  const Value owner = CatalogValue(*db, u"MSysDb", u"Owner");
  const TableDef aces_def = db->ReadTableDef(db->FindTable(u"MSysACEs")->id);
  const double before = LocalNow(Memory()).days;

  CreateTable(*db, u"HDS_InvoiceDefinition");
  ASSERT_NE(db->FindTable(u"HDS_InvoiceDefinition"), nullptr);  // the catalog is read again

  db.reset();  // one writer at a time, as on Windows
  db = OpenWritable(path);
  const CatalogEntry* entry = db->FindTable(u"hds_invoicedefinition");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->parent_id, container);
  EXPECT_EQ(entry->flags, 0u);
  EXPECT_FALSE(entry->is_system);
  const TableDef def = db->ReadTableDef(entry->id);
  // A table's id is the page number of its definition, so a new definition that fits one page is a
  // chain holding just that id.
  EXPECT_EQ(def.tdef_pages, std::vector<uint32_t>{entry->id});
  EXPECT_TRUE(def.columns.empty());
  EXPECT_EQ(def.table_type, 0x4E);
  EXPECT_EQ(def.owned_map.page, def.free_map.page);
  EXPECT_TRUE(ReadUsageMap(PagerOf(*db), def.owned_map, db->header().version).pages.empty());
  EXPECT_EQ(CatalogValue(*db, entry->name, u"Owner"), owner);
  EXPECT_EQ(CatalogValue(*db, entry->name, u"Type"), Value(int16_t{1}));
  const double created = DaysOf(CatalogValue(*db, entry->name, u"DateCreate"));
  // Times are in days, so 1/86400 is one second of tolerance on either side for a rounded
  // timestamp. Creation and update time must be exactly equal.
  EXPECT_GE(created, before - 1.0 / 86400);
  EXPECT_LE(created, LocalNow(Memory()).days + 1.0 / 86400);
  EXPECT_EQ(DaysOf(CatalogValue(*db, entry->name, u"DateUpdate")), created);
  // Kept in a local variable because `blob` points into it. Even a table without columns must have
  // a property blob, and one that parses.
  const Value lv_prop = CatalogValue(*db, entry->name, u"LvProp");
  const auto* blob = std::get_if<Bytes>(&lv_prop);
  ASSERT_NE(blob, nullptr);
  EXPECT_NO_THROW(PropertyBlob::Parse(*blob));

  // Its access entries: the container's inheritable ones but the creator's.
  size_t expected_aces = 0, aces = 0;
  // Turns a column name into an index into the row values. `aces_def` dates from before the
  // change, but creating a table adds rows to MSysACEs and not columns, so the indexes still hold.
  auto col = [&](std::u16string_view n) {
    return static_cast<size_t>(aces_def.FindColumn(n) - aces_def.columns.data());
  };
  for (const Row& row : Rows(*db, db->ReadTableDef(aces_def.tdef_page))) {
    const int32_t object = std::get<int32_t>(row.values[col(u"ObjectId")]);
    const int32_t mask = std::get<int32_t>(row.values[col(u"ACM")]);
    // ObjectId is stored as a signed Long while ids are unsigned, hence the casts. If the
    // container has four inheritable entries and one of them carries mask 0xF00FE, the table must
    // have three, none of them inheritable in turn.
    if (static_cast<uint32_t>(object) == container &&
        std::get<bool>(row.values[col(u"FInheritable")]) && mask != 0xF00FE)
      ++expected_aces;
    if (static_cast<uint32_t>(object) == entry->id) {
      ++aces;
      EXPECT_FALSE(std::get<bool>(row.values[col(u"FInheritable")]));
    }
  }
  // Without this check, a container with nothing to inherit would let the comparison below pass
  // with zero on both sides.
  EXPECT_GT(aces, 0u);
  EXPECT_EQ(aces, expected_aces);
  ExpectAllIndexesExact(*db);

  // The columns the definition tables get, then a row.
  AddColumn(*db, u"HDS_InvoiceDefinition",
            {.name = u"ID", .type = ColumnType::kLong, .autonumber = true});
  AddColumn(*db, u"HDS_InvoiceDefinition",
            {.name = u"HDS_ID", .type = ColumnType::kLong, .required = false});
  AddColumn(*db, u"HDS_InvoiceDefinition",
            {.name = u"PaymentMethod",
             .type = ColumnType::kText,
             .text_length = 50,
             .required = false,
             .allow_zero_length = true});
  AddColumn(*db, u"HDS_InvoiceDefinition",
            {.name = u"InvoiceTypeCode",
             .type = ColumnType::kText,
             .text_length = 10,
             .required = false,
             .allow_zero_length = true});
  // A memo whose value needs long-value pages, wherever the file ends.
  AddColumn(*db, u"HDS_InvoiceDefinition", {.name = u"Notes", .type = ColumnType::kMemo});
  // 3000 characters at two bytes each make 6000 bytes, more than one 4096-byte page can hold, so
  // the value has to be spread over several.
  const std::u16string long_note(3000, u'注');
  {
    auto change = BeginChange(*db);
    TableWriter writer(*db, *change, entry->id);
    // Values are given in column order: ID, HDS_ID, PaymentMethod, InvoiceTypeCode, Notes. The
    // leading NULL leaves the ID to the writer, which must give 1 and then 2; the table's counter
    // ends at 2, the last number used.
    writer.Insert({Value(), int32_t{1}, std::u16string(u"元払"), std::u16string(u"0"), Value()});
    writer.Insert({Value(), int32_t{1}, std::u16string(u"着払"), std::u16string(u"2"), long_note});
    change->Commit();
  }
  db.reset();  // one writer at a time, as on Windows
  db = OpenWritable(path);
  const TableDef filled = db->ReadTableDef(db->FindTable(u"HDS_InvoiceDefinition")->id);
  std::vector<Row> rows = Rows(*db, filled);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].values[0], Value(int32_t{1}));
  EXPECT_EQ(rows[1].values[0], Value(int32_t{2}));
  EXPECT_EQ(rows[1].values[2], Value(std::u16string(u"着払")));
  EXPECT_EQ(rows[1].values[4], Value(long_note));
  EXPECT_EQ(filled.autonumber, 2u);
  EXPECT_EQ(ColumnProperty(*db, u"HDS_InvoiceDefinition", u"PaymentMethod", u"AllowZeroLength"),
            true);
  ExpectAllIndexesExact(*db);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CreateTableOn,
                         ::testing::Values(CreateCase{"tavi/tavi-v5.mdb"},
                                           CreateCase{"access/V2000/testV2000.mdb"},
                                           CreateCase{"access/misc/adox_jet4.mdb"},
                                           CreateCase{"access/ja/sort1041-sample.mdb"}),
                         [](const ::testing::TestParamInfo<CreateCase>& param) {
                           return "case" + std::to_string(param.index);
                         });

// Under the Japanese sort order the catalog's name index takes only keys
// whose bytes are known; a name with other characters fails after the
// definition pages were staged, and the whole change is dropped.
TEST(CreateTable, AKeyTheCatalogCannotTakeAbandonsTheWholeChange) {
  const std::string path = Copy("access/ja/sort1041-sample.mdb", ScratchName());
  const std::vector<uint8_t> original = Memory().Take(path);
  auto db = OpenWritable(path);
  try {
    CreateTable(*db, u"Ωμέγα");
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kUnsupported) << e.what();
  }
  // The open database must not list the table either, so the failed change may leave no trace in
  // the catalog held in memory. The file is compared after closing.
  EXPECT_EQ(db->FindTable(u"Ωμέγα"), nullptr);
  db.reset();
  EXPECT_EQ(Memory().Take(path), original);
}

TEST(CreateTable, RefusesTakenAndInvalidNamesWithoutTouchingTheFile) {
  const std::string path = Copy("access/V2000/queryTestV2000.mdb", ScratchName());
  const std::vector<uint8_t> original = Memory().Take(path);
  auto db = OpenWritable(path);
  // Tables and queries share one set of names, so a query's name must be refused for a table as
  // well. Which query is picked does not matter; the loop keeps the last, and the assertion makes
  // sure there is one.
  std::u16string query;
  for (const CatalogEntry& e : db->CatalogObjects())
    if (e.type == 5) query = e.name;
  ASSERT_FALSE(query.empty()) << "the fixture has queries";
  struct Refusal {
    std::u16string name;
    ErrorKind kind;
  };
  // Covers an exact match, matches in other case, a query and a system table, then names that are
  // invalid in themselves. The error kind tells a taken name from an invalid one.
  const std::vector<Refusal> refusals = {
      {u"Table1", ErrorKind::kExists},
      {u"TABLE2", ErrorKind::kExists},
      {query, ErrorKind::kExists},
      {u"msysobjects", ErrorKind::kExists},
      {u"", ErrorKind::kInvalidArgument},
      {std::u16string(65, u'x'), ErrorKind::kInvalidArgument},
      {u"a.b", ErrorKind::kInvalidArgument},
      {u" lead", ErrorKind::kInvalidArgument},
      {u"[x]", ErrorKind::kInvalidArgument},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(ToUtf8(r.name));
    try {
      CreateTable(*db, r.name);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), r.kind) << e.what();
    }
  }
  // Closed before the comparison, so that anything written on closing would be noticed too.
  db.reset();
  EXPECT_EQ(Memory().Take(path), original);
}

}  // namespace
}  // namespace jet
