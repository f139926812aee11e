// Every fixture lists the user tables its README names, each with the rows
// the README counts, and a scan sees exactly that many live rows.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "db_test_util.h"

namespace jet::testing {
namespace {

// Checks the catalog listing and the row scan against a fixed list of expected results, one entry
// per database file. The list feeds a parameterized suite whose two tests run once per entry: one
// compares names, order and scanned counts of the user tables, the other reads through the system
// tables as well and uses only the path. Two plain tests then check the system flag and the lookup
// by name on single files. Each test opens its own database, so no test depends on another having
// run.
struct FixtureTables {
  // Handed to Fixture() to open the database, and also the source of the test's name, so two
  // entries must not share a path.
  const char* file;
  // An empty list is an expectation too: access/misc/emptyJet4.mdb passes only if it has no user
  // table.
  std::vector<std::pair<const char*, int>> tables;  // catalog order
};

// From the fixtures README ("Contents").
// clang-format off
const std::vector<FixtureTables> kFixtures = {
  {"access/V1997/compIndexTestV1997.mdb",   {{"Table1", 512}}},
  {"access/V1997/delColTestV1997.mdb",      {{"Table1", 2}}},
  {"access/V1997/delTestV1997.mdb",         {{"Table", 2}}},
  {"access/V1997/indexTestV1997.mdb",       {{"Table1", 4}, {"Table2", 3}, {"Table3", 4}}},
  {"access/V1997/overflowTestV1997.mdb",    {{"Table1", 7}}},
  {"access/V1997/queryTestV1997.mdb",       {{"Table1", 0}, {"Table2", 0}, {"Table3", 0}}},
  {"access/V1997/test2V1997.mdb",           {{"MSP_PROJECTS", 1}}},
  {"access/V1997/testV1997.mdb",            {{"Table1", 2}, {"Table2", 0}, {"Table3", 0}, {"Table4", 0}}},
  {"access/V2000/bigIndexTestV2000.mdb",    {{"Table1", 0}}},
  {"access/V2000/compIndexTestV2000.mdb",   {{"Table1", 512}}},
  {"access/V2000/delColTestV2000.mdb",      {{"Table1", 2}}},
  {"access/V2000/delTestV2000.mdb",         {{"Table", 2}}},
  {"access/V2000/fixedNumericTestV2000.mdb", {{"test", 1}}},
  {"access/V2000/fixedTextTestV2000.mdb",   {{"users", 2}}},
  {"access/V2000/indexCursorTestV2000.mdb", {{"test", 0}}},
  {"access/V2000/indexTestV2000.mdb",       {{"Table1", 4}, {"Table2", 3}, {"Table3", 4}}},
  {"access/V2000/overflowTestV2000.mdb",    {{"Table1", 7}}},
  {"access/V2000/queryTestV2000.mdb",       {{"Table1", 0}, {"Table2", 0}, {"Table3", 0}}},
  {"access/V2000/test2V2000.mdb",           {{"MSP_PROJECTS", 1}}},
  {"access/V2000/testIndexPropertiesV2000.mdb",
      {{"TableIgnoreNulls1", 10}, {"TableIgnoreNulls1_temp", 0}, {"TableIgnoreNulls2", 11},
       {"TableIgnoreNulls2_temp", 0}, {"TableUnique1_temp", 10}, {"TableUnique2_temp", 11}}},
  {"access/V2000/testPromotionV2000.mdb",   {{"jobDB1", 0}}},
  {"access/V2000/testRefGlobalV2000.mdb",   {{"Table1", 2}, {"Table2", 0}, {"Table3", 0}, {"Table4", 0}}},
  {"access/V2000/testV2000.mdb",            {{"Table1", 2}, {"Table2", 0}, {"Table3", 0}, {"Table4", 0}}},
  {"access/V2003/bigIndexTestV2003.mdb",    {{"Table1", 0}}},
  {"access/V2003/compIndexTestV2003.mdb",   {{"Table1", 512}}},
  {"access/V2003/delColTestV2003.mdb",      {{"Table1", 2}}},
  {"access/V2003/delTestV2003.mdb",         {{"Table", 2}}},
  {"access/V2003/fixedNumericTestV2003.mdb", {{"test", 1}}},
  {"access/V2003/fixedTextTestV2003.mdb",   {{"users", 2}}},
  {"access/V2003/indexCursorTestV2003.mdb", {{"test", 0}}},
  {"access/V2003/indexTestV2003.mdb",       {{"Table1", 4}, {"Table2", 3}, {"Table3", 4}}},
  {"access/V2003/overflowTestV2003.mdb",    {{"Table1", 7}}},
  {"access/V2003/queryTestV2003.mdb",       {{"Table1", 0}, {"Table2", 0}, {"Table3", 0}}},
  {"access/V2003/test2V2003.mdb",           {{"MSP_PROJECTS", 1}}},
  {"access/V2003/testIndexPropertiesV2003.mdb",
      {{"TableIgnoreNulls1", 10}, {"TableIgnoreNulls1_temp", 0}, {"TableIgnoreNulls2", 11},
       {"TableIgnoreNulls2_temp", 0}, {"TableUnique1_temp", 10}, {"TableUnique2_temp", 11}}},
  {"access/V2003/testPromotionV2003.mdb",   {{"jobDB1", 0}}},
  {"access/V2003/testUnicodeCompV2003.mdb", {{"Table", 8}}},
  {"access/V2003/testV2003.mdb",            {{"Table1", 2}, {"Table2", 0}, {"Table3", 0}, {"Table4", 0}}},
  {"access/ja/sort1033-sample.mdb",         {{"Parties", 3}}},
  {"access/ja/sort1041-sample.mdb",         {{"order", 1}, {"item", 2}}},
  {"access/misc/adox_jet4.mdb",             {}},
  {"access/misc/emptyJet4.mdb",             {}},
  {"access/mdb-reader/V1997/test.mdb",      {{"Table1", 2}, {"Table2", 0}, {"Table3", 0}, {"Table4", 0}}},
  {"access/mdb-reader/V2000/empty.mdb",     {}},
  {"access/mdb-reader/V2000/numeric.mdb",   {{"test", 1}}},
  {"access/mdb-reader/V2003/empty.mdb",     {}},
  {"access/mdb-reader/V2003/numeric.mdb",   {{"test", 1}}},
  {"access/mdb-reader/password/V1997_no-password.mdb", {{"Table1", 2}, {"Table2", 0}, {"Table3", 0}, {"Table4", 0}}},
  {"access/mdb-reader/password/V2000_no-password.mdb", {{"Table1", 3}}},
  {"access/mdb-reader/password/V2003_no-password.mdb", {{"Table1", 3}}},
  {"tavi/tavi-v5.mdb",      {{"Main", 60}, {"Master", 1}, {"OrderMain", 300}, {"OrderSub1", 300},
                             {"OrderSub2", 772}, {"ItemData", 120}, {"HDS_Master", 5}, {"RFM分析結果", 60},
                             {"HDS_Invoice", 5}, {"HDS_Time", 4}, {"HDS_Type", 3}}},
  {"tavi/tavi-v5-2003.mdb", {{"Main", 60}, {"Master", 1}, {"OrderMain", 300}, {"OrderSub1", 300},
                             {"OrderSub2", 772}, {"ItemData", 120}, {"HDS_Master", 5}, {"RFM分析結果", 60},
                             {"HDS_Invoice", 5}, {"HDS_Time", 4}, {"HDS_Type", 3}}},
};
// clang-format on

void PrintTo(const FixtureTables& fixture, std::ostream* out) { *out << fixture.file; }

class CatalogFixtureTest : public ::testing::TestWithParam<FixtureTables> {};

// Three counts have to agree for each table: the one stored in its definition, the rows the scan
// delivers, and the number in the list.
TEST_P(CatalogFixtureTest, ListsUserTablesWithTheirRowCounts) {
  const FixtureTables& fx = GetParam();
  auto db = Database::Open(Fixture(fx.file));
  std::vector<std::pair<std::string, int>> found;
  for (const CatalogEntry& t : db->Tables()) {
    if (t.is_system) continue;
    TableDef def = db->ReadTableDef(t.id);
    int rows = 0;
    // The comma expression counts the row, then yields true whatever the count, so the callback
    // never asks the scan to stop early.
    db->ScanRows(def, [&](const Row&) { return ++rows, true; });
    // Not fatal: a wrong stored count is reported with its table's name, and the loop still
    // gathers the remaining tables for the comparison below.
    EXPECT_EQ(def.row_count, static_cast<uint32_t>(rows)) << ToUtf8(t.name);
    found.emplace_back(ToUtf8(t.name), rows);
  }
  // The range constructor turns each const char* into a std::string, so names are compared by
  // their text and not by pointer.
  std::vector<std::pair<std::string, int>> expected(fx.tables.begin(), fx.tables.end());
  // Vector equality covers length and order: a missing, extra or reordered table fails, even if
  // every count is right.
  EXPECT_EQ(found, expected);
}

TEST_P(CatalogFixtureTest, EveryTableOfTheCatalogReads) {
  // System tables included: their definitions and rows (long values too)
  // use every structure the format has.
  auto db = Database::Open(Fixture(GetParam().file));
  for (const CatalogEntry& t : db->Tables()) {
    TableDef def = db->ReadTableDef(t.id);
    // The id in the catalog is itself the page of the table's definition, which is why it can be
    // passed straight to ReadTableDef.
    EXPECT_EQ(def.tdef_page, t.id);
    EXPECT_FALSE(def.columns.empty()) << ToUtf8(t.name);
    // The rows are ignored; what counts is that the scan gets to the end, since an exception on
    // the way fails the test.
    db->ScanRows(def, [](const Row&) { return true; });
  }
}

INSTANTIATE_TEST_SUITE_P(AllFixtures, CatalogFixtureTest, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<FixtureTables>& fixture) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique, so a path with its slashes and dots cannot serve as it is.
                           return TestNameOf(fixture.param.file);
                         });

TEST(CatalogTest, SystemTablesAreToldApart) {
  auto db = Database::Open(Fixture("access/ja/sort1041-sample.mdb"));
  for (const CatalogEntry& t : db->Tables()) {
    // With a start position of 0, rfind can match only at the beginning: "MSysObjects" gives 0,
    // while a name with "MSys" further in gives npos.
    bool expected_system = ToUtf8(t.name).rfind("MSys", 0) == 0;
    // Equality checks both directions: a system table left unflagged fails, and so does a user
    // table flagged by mistake.
    EXPECT_EQ(t.is_system, expected_system) << ToUtf8(t.name);
  }
  // MSysObjects holds containers, the database object and documents too.
  EXPECT_GT(db->CatalogObjects().size(), db->Tables().size());
}

TEST(CatalogTest, FindsTablesIgnoringAsciiCaseOnly) {
  auto db = Database::Open(Fixture("tavi/tavi-v5.mdb"));
  ASSERT_NE(db->FindTable(u"ordermain"), nullptr);
  // The entry carries the spelling stored in the catalog, not that of the query.
  EXPECT_EQ(db->FindTable(u"ORDERMAIN")->name, u"OrderMain");
  // Folding works per character: "rfm" matches the stored "RFM", and the Japanese characters after
  // it match as they are.
  EXPECT_NE(db->FindTable(u"rfm分析結果"), nullptr);
  // A name has to match in full; a prefix one letter short of "OrderMain" finds nothing.
  EXPECT_EQ(db->FindTable(u"OrderMai"), nullptr);
  // Only ASCII letters fold: a full-width "Ｍain" is another name.
  EXPECT_EQ(db->FindTable(u"\uFF2Dain"), nullptr);
}

}  // namespace
}  // namespace jet::testing
