// Decoded values against what the files are known to hold (the format notes'
// annotated rows, the fixtures README).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db_test_util.h"
#include "jet/database/database_internal.h"

namespace jet::testing {
namespace {

// Finds the column by its exact name, then turns its address within def.columns into an index,
// because row.values runs parallel to def.columns. The row must have been decoded with a
// definition of the same table, and the name must exist in it. The returned reference points into
// the row, so it lives only as long as that row does.
const Value& Col(const TableDef& def, const Row& row, const char16_t* name) {
  const Column* col = def.FindColumn(name);
  EXPECT_NE(col, nullptr) << ToUtf8(name);
  return row.values.at(static_cast<size_t>(col - def.columns.data()));
}

struct Table1Case {
  const char* file;
};

// GoogleTest finds this overload by argument lookup and prints the file path for a failing
// parameter instead of the raw bytes of the struct.
void PrintTo(const Table1Case& c, std::ostream* out) { *out << c.file; }

class BasicTypesTest : public ::testing::TestWithParam<Table1Case> {};

// testV*.mdb Table1 in both Jet 3 and Jet 4: one row of every basic type.
TEST_P(BasicTypesTest, Table1HoldsTheAnnotatedRow) {
  auto db = Database::Open(Fixture(GetParam().file));
  std::vector<Row> rows = ReadAllRows(*db, "Table1");
  ASSERT_EQ(rows.size(), 2u);
  // The row is found by its text rather than by position, so this test does not depend on scan
  // order.
  auto it = std::find_if(rows.begin(), rows.end(),
                         [](const Row& r) { return Text(r.values[0]) == u"abcdefg"; });
  ASSERT_NE(it, rows.end());
  // One entry per column, in column order. Equality of Value compares the held type as well as the
  // content, so uint8_t{2} would not match an int32_t 2. Currency counts ten-thousandths: 35000 is
  // 3.5. DateTime counts days from 1899-12-30: 27293 is 1974-09-21.
  std::vector<Value> expected = {std::u16string(u"abcdefg"),
                                 std::u16string(u"hijklmnop"),
                                 uint8_t{2},
                                 int16_t{222},
                                 int32_t{333333333},
                                 444.555,
                                 DateTime{27293.0},
                                 Currency{35000},
                                 true};
  EXPECT_EQ(it->values, expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, BasicTypesTest,
                         ::testing::Values(Table1Case{"access/V2000/testV2000.mdb"},
                                           Table1Case{"access/V2003/testV2003.mdb"},
                                           Table1Case{"access/V1997/testV1997.mdb"}),
                         [](const ::testing::TestParamInfo<Table1Case>& c) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter's test name, so the path cannot be used as it stands.
                           return TestNameOf(c.param.file);
                         });

TEST(RowValuesTest, RowLocationsAreTheHeaderSlots) {
  auto db = Database::Open(Fixture("access/V2000/testV2000.mdb"));
  std::vector<Row> rows = ReadAllRows(*db, "Table1");
  // Fatal on purpose: the checks below index rows[0].
  ASSERT_FALSE(rows.empty());
  // The annotated row: page 27, row 0.
  EXPECT_EQ(rows[0].location, (RowPointer{27, 0}));
  EXPECT_EQ(Text(rows[0].values[0]), u"abcdefg");
}

TEST(RowValuesTest, ShortRowsReadLaterColumnsAsNull) {
  // Columns were added after rows were written, and rows were moved by
  // updates: each row is seen once, with the columns it never had NULL.
  for (const char* file :
       {"access/V2000/overflowTestV2000.mdb", "access/V1997/overflowTestV1997.mdb"}) {
    auto db = Database::Open(Fixture(file));
    TableDef def = db->ReadTableDef(db->FindTable(u"Table1")->id);
    std::vector<Row> rows = ReadAllRows(*db, "Table1");
    std::vector<std::string> seen;
    for (const Row& r : rows) {
      std::string line;
      // Flattens the row to one string, with "-" for a NULL cell and no separators. The second
      // expected row reads as two texts and seven NULLs, which makes the table's nine columns.
      for (const Value& v : r.values) line += IsNull(v) ? "-" : ToUtf8(Text(v));
      seen.push_back(line);
      (void)def;
    }
    // The comparison covers order and count: a moved row reported at both its old and its new
    // place would add an eighth line.
    std::vector<std::string> expected = {"row1col1--------",        "row2col1row2col3-------",
                                         "-row3col3-----row3col9-", "row4col1row4col2-------",
                                         "-row5col2-------",        "-row6col2row6col3------",
                                         "row7col1----row7col7---"};
    EXPECT_EQ(seen, expected) << file;
  }
}

TEST(RowValuesTest, DeletedColumnsLeaveGapsThatAreSkipped) {
  for (const char* file :
       {"access/V2000/delColTestV2000.mdb", "access/V1997/delColTestV1997.mdb"}) {
    auto db = Database::Open(Fixture(file));
    TableDef def = db->ReadTableDef(db->FindTable(u"Table1")->id);
    std::vector<std::u16string> names;
    for (const Column& c : def.columns) names.push_back(c.name);
    // The definition lists the surviving columns only, in order, so values[i] still pairs with
    // columns[i] although the column numbers have gaps.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"id", u"id2", u"data", u"data2"}));
    std::vector<Row> rows = ReadAllRows(*db, "Table1");
    ASSERT_EQ(rows.size(), 2u);
    // The id 0, id2 2 sequence shows the gap: the deleted column between them held 1, and a reader
    // that ignored fixed offsets would return that instead of 2.
    EXPECT_EQ(rows[0].values, (std::vector<Value>{int32_t{0}, int32_t{2}, std::u16string(u"foo"),
                                                  std::u16string(u"foo2")}));
    EXPECT_EQ(rows[1].values, (std::vector<Value>{int32_t{3}, int32_t{5}, std::u16string(u"bar"),
                                                  std::u16string(u"bar2")}));
  }
  auto db = Database::Open(Fixture("access/V2000/delColTestV2000.mdb"));
  TableDef def = db->ReadTableDef(db->FindTable(u"Table1")->id);
  // Two text columns survive, yet the slot count stays at three, because the stored rows still
  // carry three slots. Likewise max_cols keeps counting deleted columns, so neither number may be
  // derived from columns.size().
  EXPECT_EQ(def.num_var, 3);  // slot 1 belonged to the deleted column
  EXPECT_GT(def.max_cols, def.columns.size());
}

TEST(RowValuesTest, CompressedAndPlainUnicodeText) {
  auto db = Database::Open(Fixture("access/V2003/testUnicodeCompV2003.mdb"));
  std::vector<Row> rows = ReadAllRows(*db, "Table");
  std::vector<std::u16string> texts;
  // Column 0 is skipped; the text under test is the second column.
  for (const Row& r : rows) texts.push_back(Text(r.values[1]));
  ASSERT_EQ(texts.size(), 8u);
  // Text whose characters all lie in U+0001..U+00FF can be stored as one byte each, while Cyrillic
  // and kanji need two. The samples cover both kinds, and the reader must return the same UTF-16
  // for either.
  EXPECT_EQ(texts[0], u"only ascii chars");
  EXPECT_EQ(texts[1], u"ääkkösiä");
  EXPECT_EQ(texts[2], u"Мир");
  EXPECT_EQ(texts[4], u"漢字仮名交じり文");
  EXPECT_EQ(texts[6], u"ümlaut");
  EXPECT_EQ(texts[7].size(), 255u);  // every character U+0001..U+00FF
}

TEST(RowValuesTest, TaviJapaneseTextAndSurrogatePairs) {
  auto db = Database::Open(Fixture("tavi/tavi-v5.mdb"));
  TableDef def = db->ReadTableDef(db->FindTable(u"Main")->id);
  std::vector<Row> rows = ReadAllRows(*db, "Main");
  ASSERT_EQ(rows.size(), 60u);
  // These point into rows, which must not be resized or reassigned while they are in use.
  const Row* id7 = nullptr;
  const Row* id11 = nullptr;
  for (const Row& r : rows) {
    if (Col(def, r, u"ID") == Value(int32_t{7})) id7 = &r;
    if (Col(def, r, u"ID") == Value(int32_t{11})) id11 = &r;
  }
  ASSERT_TRUE(id7 && id11);
  // U+20BB7 lies outside the 16-bit range and takes two char16_t units, so both halves of the pair
  // must survive decoding in order.
  EXPECT_EQ(Text(Col(def, *id7, u"顧客名")), u"\U00020BB7田 一郎");
  EXPECT_EQ(Text(Col(def, *id11, u"フリガナ")), u"ｻﾄｳ ﾊﾅｺ");
  EXPECT_EQ(Text(Col(def, rows[0], u"顧客名")), u"坂本 健太");
  EXPECT_EQ(Col(def, rows[0], u"住所2"), Value{});               // NULL
  EXPECT_EQ(Col(def, *id7, u"住所2"), Value(std::u16string()));  // empty, not NULL
}

TEST(RowValuesTest, TaviLongMemosOnLongValuePages) {
  for (const char* file : {"tavi/tavi-v5.mdb", "tavi/tavi-v5-2003.mdb"}) {
    auto db = Database::Open(Fixture(file));
    TableDef def = db->ReadTableDef(db->FindTable(u"OrderMain")->id);
    std::vector<size_t> long_lengths;
    int nulls = 0;
    int empties = 0;
    std::u16string ascii_memo;
    // The vector returned here lives until the loop ends, so the reference to the memo stays valid
    // throughout each pass.
    for (const Row& r : ReadAllRows(*db, "OrderMain")) {
      const Value& memo = Col(def, r, u"メモ");
      // NULL is counted before Text is called, which keeps absent memos apart from those that hold
      // an empty string.
      if (IsNull(memo)) {
        ++nulls;
        continue;
      }
      std::u16string text = Text(memo);
      if (text.empty()) ++empties;
      // Lengths are in UTF-16 units. The 6000-unit memo lands both in this list and in ascii_memo.
      if (text.size() >= 2300) long_lengths.push_back(text.size());
      if (text.size() == 6000) ascii_memo = text;
    }
    // Sorting makes the check independent of the order in which the rows are scanned.
    std::sort(long_lengths.begin(), long_lengths.end());
    EXPECT_EQ(long_lengths, (std::vector<size_t>{2300, 2600, 3100, 4200, 6000})) << file;
    EXPECT_EQ(nulls, 140) << file;
    EXPECT_EQ(empties, 11) << file;
    // all_of is true for an empty string too, so it is the 6000 in the length list that shows the
    // memo was found.
    EXPECT_TRUE(
        std::all_of(ascii_memo.begin(), ascii_memo.end(), [](char16_t c) { return c < 0x80; }));
  }
}

TEST(RowValuesTest, TaviCurrencyDatesAndBooleans) {
  auto db = Database::Open(Fixture("tavi/tavi-v5.mdb"));
  TableDef def = db->ReadTableDef(db->FindTable(u"Main")->id);
  std::vector<Row> rows = ReadAllRows(*db, "Main");
  CivilTime when = ToCivil(std::get<DateTime>(Col(def, rows[0], u"登録日")));
  EXPECT_EQ(when, (CivilTime{2010, 8, 18, 8, 58, 38}));

  TableDef items = db->ReadTableDef(db->FindTable(u"ItemData")->id);
  int booleans = 0;
  for (const Row& r : ReadAllRows(*db, "ItemData")) {
    // A Yes/No column always decodes to true or false: its value sits in the row's null mask, so
    // there is no separate NULL state.
    EXPECT_TRUE(std::holds_alternative<bool>(Col(items, r, u"表示")));
    const auto& price = std::get<Currency>(Col(items, r, u"価格"));
    EXPECT_EQ(price.scaled % 10000, 0);  // whole yen
    ++booleans;
  }
  // Counting the rows keeps the checks inside the loop from passing on an empty scan.
  EXPECT_EQ(booleans, 120);
}

TEST(RowValuesTest, Jet3NegativeDatesCountTheTimeForward) {
  auto db = Database::Open(Fixture("access/V1997/testIndexCodesV1997.mdb"));
  TableDef def = db->ReadTableDef(db->FindTable(u"Table6")->id);
  for (const Row& r : ReadAllRows(*db, "Table6")) {
    if (Text(Col(def, r, u"name")) != u"row19") continue;
    const auto& stored = std::get<DateTime>(Col(def, r, u"data"));
    // The whole days count back from 1899-12-30 but the fraction counts forward. So -1.1 is
    // 1899-12-29 plus 0.1 day, 02:24; plain arithmetic would give 21:36 on the 28th.
    EXPECT_LT(stored.days, 0);
    EXPECT_EQ(ToCivil(stored), (CivilTime{1899, 12, 29, 2, 24, 0}));
    return;
  }
  FAIL() << "row19 not found";
}

TEST(RowValuesTest, Jet3LongMemoChain) {
  auto db = Database::Open(Fixture("access/V1997/test2V1997.mdb"));
  TableDef def = db->ReadTableDef(db->FindTable(u"MSP_PROJECTS")->id);
  std::vector<Row> rows = ReadAllRows(*db, "MSP_PROJECTS");
  ASSERT_EQ(rows.size(), 1u);
  std::u16string author = Text(Col(def, rows[0], u"PROJ_PROP_AUTHOR"));
  // The length matters as much as the prefix: a chain that stopped after its first piece could
  // still begin correctly.
  EXPECT_EQ(author.size(), 348u);
  EXPECT_EQ(author.substr(0, 16), u"Jon Iles this is");
  EXPECT_EQ(Text(Col(def, rows[0], u"PROJ_NAME")), u"Project1");
}

TEST(RowValuesTest, DecimalSignAndMagnitude) {
  auto db = Database::Open(Fixture("access/mdb-reader/V2000/numeric.mdb"));
  TableDef def = db->ReadTableDef(db->FindTable(u"test")->id);
  std::vector<Row> rows = ReadAllRows(*db, "test");
  ASSERT_EQ(rows.size(), 1u);
  const auto& minus_one = std::get<Numeric>(Col(def, rows[0], u"col6"));
  EXPECT_TRUE(minus_one.negative);
  // The magnitude is three 32-bit words, least significant first, with the sign held apart, so
  // minus one is {1, 0, 0} and negative.
  EXPECT_EQ(minus_one.magnitude, (std::array<uint32_t, 3>{1, 0, 0}));
  EXPECT_EQ(minus_one.precision, 18);
  const auto& four = std::get<Numeric>(Col(def, rows[0], u"col5"));
  EXPECT_FALSE(four.negative);
  EXPECT_EQ(four.magnitude[0], 4u);
}

TEST(RowValuesTest, OleLongValueAsBytes) {
  // Table2's properties blob is a 16175-byte chain over pages 703..706.
  auto db = Database::Open(Fixture("access/V2000/testV2000.mdb"));
  // ReadTableDef takes the page of a definition, and the catalog's own is on page 2, so it needs
  // no lookup by name.
  TableDef catalog = db->ReadTableDef(2);
  const Column* prop = catalog.FindColumn(u"LvProp");
  const Column* name = catalog.FindColumn(u"Name");
  // Both indexes are worked out once, before the scan, and then used for each row.
  size_t p = static_cast<size_t>(prop - catalog.columns.data());
  size_t n = static_cast<size_t>(name - catalog.columns.data());
  bool found = false;
  // The callback returns true to go on and false to stop, so the scan ends at Table2; found tells
  // a match from a scan that ran out.
  db->ScanRows(catalog, [&](const Row& r) {
    if (Text(r.values[n]) != u"Table2") return true;
    const Bytes& blob = std::get<Bytes>(r.values[p]);
    EXPECT_EQ(blob.size(), 16175u);
    // The length is given because the literal holds a zero byte, where a plain C string would end
    // after three characters.
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), std::string("MR2\0", 4));
    found = true;
    return false;
  });
  EXPECT_TRUE(found);
}

TEST(RowValuesTest, TinyCacheGivesTheSameRows) {
  OpenOptions tiny;
  // With room for a single page, moving between data and long-value pages keeps evicting the page
  // just used, which would expose any decoder that holds on to a page's bytes too long.
  tiny.cache_pages = 1;
  auto small = Database::Open(Fixture("tavi/tavi-v5.mdb"), tiny);
  auto normal = Database::Open(Fixture("tavi/tavi-v5.mdb"));
  for (const char* table : {"OrderMain", "OrderSub2"}) {
    std::vector<Row> a = ReadAllRows(*small, table);
    std::vector<Row> b = ReadAllRows(*normal, table);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
      EXPECT_EQ(a[i].values, b[i].values) << table << " row " << i;
  }
  // Both databases did the same work, so the higher count shows that the small cache really took
  // effect.
  EXPECT_GT(PagerOf(*small).pages_read(), PagerOf(*normal).pages_read());
}

TEST(RowValuesTest, ColumnsCanBeLeftUndecoded) {
  auto db = Database::Open(Fixture("tavi/tavi-v5.mdb"));
  TableDef def = db->ReadTableDef(db->FindTable(u"OrderMain")->id);
  // One flag per column in definition order; a column whose flag is false comes back as NULL,
  // whatever the row stores.
  std::vector<bool> only_key(def.columns.size(), false);
  only_key[0] = true;
  // Taken after the definition is read, so that its pages do not count.
  uint64_t before = PagerOf(*db).pages_read();
  int rows = 0;
  db->ScanRows(
      def,
      [&](const Row& r) {
        EXPECT_FALSE(IsNull(r.values[0]));
        for (size_t i = 1; i < r.values.size(); ++i) EXPECT_TRUE(IsNull(r.values[i]));
        // Counts the row and then yields true, which keeps the scan going.
        return ++rows, true;
      },
      &only_key);
  EXPECT_EQ(rows, 300);
  // Only the data pages and their map (its row page, maybe one bitmap page):
  // none of the long-value pages the memos of this table live on.
  uint64_t undecoded = PagerOf(*db).pages_read() - before;
  // The difference is fixed before DataPages runs, so pages which that call may read are not
  // charged to the scan.
  EXPECT_LE(undecoded, db->DataPages(def).size() + 2);
  // A second database starts with an empty cache; on the first one, pages already cached would
  // lower the count for the full scan.
  auto fresh = Database::Open(Fixture("tavi/tavi-v5.mdb"));
  TableDef same = fresh->ReadTableDef(def.tdef_page);
  before = PagerOf(*fresh).pages_read();
  fresh->ScanRows(same, [](const Row&) { return true; });
  EXPECT_GT(PagerOf(*fresh).pages_read() - before, undecoded);
}

}  // namespace
}  // namespace jet::testing
