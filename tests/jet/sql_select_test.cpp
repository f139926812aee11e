// SELECT over real files: the upgrade's check query on the order database,
// and criteria over Access-written and generated files cross-checked with the
// rows mdb-export prints, filtered by the same condition written here again
// over the exported text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/database/database.h"
#include "jet/sql/sql_parser.h"
#include "jet/sql/sql_select.h"
#include "tests/jet/db_test_util.h"
#include "tests/oracle/csv_reader.h"
#include "tests/oracle/run_command.h"

namespace jet::sql {
namespace {

using jet::testing::Fixture;

// Accepts SELECT statements only: std::get throws std::bad_variant_access when the text parses to
// another kind.
ResultSet SelectText(Database& db, const std::string& statement) {
  const Statement s = Parse(FromUtf8(statement));
  return Select(db, std::get<SelectStatement>(s));
}

// Renders a value the way the exported text shows it, for LONG and text only. NULL and empty text
// both give an empty string, so a test that must separate them cannot rely on this function.
std::string Cell(const Value& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
  if (const auto* t = std::get_if<std::u16string>(&v)) return ToUtf8(*t);
  if (IsNull(v)) return "";  // as mdb-export prints NULL
  // Gives other types a visible marker, so that selecting one by mistake shows up as a mismatch.
  return "<other>";
}

TEST(SqlSelectTest, UpgradeCheckQueryOnTheOrderDatabase) {
  auto db = Database::Open(Fixture("tavi/tavi-v5.mdb"));
  const ResultSet check =
      SelectText(*db, "SELECT ID, type, type_code From HDS_Invoice WHERE ID=2 AND type='着払'");
  // No row matches, yet the result must still describe the three selected columns.
  EXPECT_EQ(check.RecordCount(), 0u);
  ASSERT_EQ(check.columns.size(), 3u);
  EXPECT_EQ(check.columns[1].name, u"type");

  const ResultSet one = SelectText(*db, "SELECT * FROM HDS_Invoice WHERE ID=1 AND type='着払'");
  ASSERT_EQ(one.RecordCount(), 1u);
  EXPECT_EQ(Cell(one.rows[0][0]) + "," + Cell(one.rows[0][1]) + "," + Cell(one.rows[0][2]),
            "1,着払,2");
  // A matched row carries a key that locates it in the file, even though the statement did not ask
  // for one.
  EXPECT_FALSE(one.keys[0].IsNull());

  // What the other fix-up texts will change: the rows their conditions name.
  struct Expect {
    const char* statement;
    std::vector<std::string> rows;  // "ID,text" of each matching row
  };
  // The last case pins precedence: AND binds tighter than OR, so ID <> 1 restricts only 着払. "1,元払"
  // therefore stays while "1,着払" is dropped; grouping the OR first would lose both.
  const Expect fixups[] = {
      {"SELECT ID, type FROM HDS_Invoice WHERE ID=2 AND type='元払'", {"2,元払"}},
      {"SELECT ID, time_zone FROM HDS_Time WHERE (ID=1 AND time_zone='指定なし')", {"1,指定なし"}},
      {"SELECT ID, type FROM HDS_Type WHERE (ID=1 AND type='通常')", {"1,通常"}},
      {"SELECT ID, type FROM HDS_Invoice WHERE type='元払' OR type = '着払' AND ID <> 1",
       {"1,元払", "2,元払", "3,元払", "3,着払"}},
  };
  for (const auto& f : fixups) {
    const ResultSet r = SelectText(*db, f.statement);
    std::vector<std::string> got;
    for (const auto& row : r.rows) got.push_back(Cell(row[0]) + "," + Cell(row[1]));
    // Comparing vectors checks the order of the rows as well as their content.
    EXPECT_EQ(got, f.rows) << f.statement;
  }
}

TEST(SqlSelectTest, KeysAreTheRowLocationsTheReaderReports) {
  auto db = Database::Open(Fixture("tavi/tavi-v5.mdb"));
  const ResultSet all = SelectText(*db, "SELECT 受注番号 FROM OrderSub2");
  const std::vector<Row> rows = jet::testing::ReadAllRows(*db, "OrderSub2");
  // The sizes must agree before the loop, which indexes both results with the same i.
  ASSERT_EQ(all.RecordCount(), rows.size());
  // The fixed count keeps the test from passing when both ways of reading return too few rows.
  ASSERT_EQ(all.RecordCount(), 772u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(all.keys[i], rows[i].location);
    // The result holds just the selected column at position 0, while the reader returns whole
    // rows, in which 受注番号 is at position 1.
    EXPECT_EQ(all.rows[i][0], rows[i].values[1]);
  }
}

TEST(SqlSelectTest, NullAndEmptyTextAreToldApart) {
  auto db = Database::Open(Fixture("tavi/tavi-v5.mdb"));
  // Counts the generator of the file documents.
  EXPECT_EQ(SelectText(*db, "SELECT 受注番号 FROM OrderMain WHERE メモ IS NULL").RecordCount(),
            140u);
  // Comparing NULL with '' is unknown, so the 140 NULL rows counted above stay out of these 11.
  EXPECT_EQ(SelectText(*db, "SELECT 受注番号 FROM OrderMain WHERE メモ = ''").RecordCount(), 11u);
  EXPECT_EQ(SelectText(*db, "SELECT ID FROM OrderSub2 WHERE オプション IS NULL").RecordCount(),
            263u);
  // Brackets around the name do not change which column it refers to.
  EXPECT_EQ(SelectText(*db, "SELECT ID FROM OrderSub2 WHERE [オプション] = ''").RecordCount(),
            126u);
  // Every row that is neither NULL nor empty: 772 - 263 - 126 = 383.
  EXPECT_EQ(
      SelectText(*db,
                 "SELECT ID FROM OrderSub2 WHERE NOT オプション = '' AND オプション IS NOT NULL")
          .RecordCount(),
      772u - 263u - 126u);
}

// An empty field reads as 0, so a filter in which 0 would satisfy the condition has to test Null
// first.
double Number(const oracle::CsvField& f) { return std::strtod(f.text.c_str(), nullptr); }
// Quotes are the only sign that separates an empty text from NULL in the export, so the parser's
// quoted flag must be consulted and not just the text.
bool Null(const oracle::CsvField& f) { return f.text.empty() && !f.quoted; }

struct CrossCheck {
  const char* fixture;
  const char* table;
  const char* statement;                              // selects the key column first
  size_t key_field;                                   // the key column's field in mdb-export's rows
  std::function<bool(const oracle::CsvRow&)> filter;  // the same condition over exported text
  size_t min_rows;  // the condition must pick something and leave something
};

// Each case runs the condition twice, once as SQL and once as a C++ filter over the exported
// fields, and compares the key columns of the rows that remain.
TEST(SqlSelectTest, MatchesWhatMdbExportShowsFilteredTheSameWay) {
  // The filters compare with the exported spelling: Currency has four decimals, as in "380.0000",
  // and a true Boolean is "1". String comparison in C++ respects case, so a filter says "def"
  // where the statement may say 'DEF'. The first selected column must be LONG or text, since Cell
  // renders nothing else.
  const CrossCheck cases[] = {
      {"tavi/tavi-v5.mdb", "OrderSub2", "SELECT ID FROM OrderSub2 WHERE 数量 >= 3 AND 単価 < 1000",
       0, [](const oracle::CsvRow& r) { return Number(r[4]) >= 3 && Number(r[5]) < 1000; }, 1},
      {"tavi/tavi-v5.mdb", "OrderSub2",
       "SELECT ID FROM OrderSub2 WHERE 単価 = 380 OR 単価 = 3480.0", 0,
       [](const oracle::CsvRow& r) { return r[5].text == "380.0000" || r[5].text == "3480.0000"; },
       1},
      {"tavi/tavi-v5.mdb", "OrderMain",
       "SELECT 受注番号 FROM OrderMain WHERE 支払方法 = '代金引換' AND NOT ステータス = 3", 0,
       [](const oracle::CsvRow& r) { return r[6].text == "代金引換" && r[8].text != "3"; }, 1},
      {"tavi/tavi-v5.mdb", "OrderMain",
       "SELECT 受注番号 FROM OrderMain WHERE 入金日 IS NULL OR 入金日 < #2011-05-01#", 0,
       [](const oracle::CsvRow& r) {
         // This has to come first: the field is empty for NULL, and substr past its end would
         // throw.
         if (Null(r[7])) return true;
         // "MM/DD/YY HH:MM:SS", all in 20xx
         const std::string& t = r[7].text;
         // Rearranges the date to YYMMDD so that string order is date order: "04/30/11" becomes
         // "110430", which sorts before "110501".
         return t.substr(6, 2) + t.substr(0, 2) + t.substr(3, 2) < "110501";
       },
       1},
      {"tavi/tavi-v5-2003.mdb", "ItemData",
       "SELECT 商品コード FROM ItemData WHERE 表示 AND 価格 > 5000", 0,
       [](const oracle::CsvRow& r) { return r[4].text == "1" && Number(r[2]) > 5000; }, 1},
      {"tavi/tavi-v5.mdb", "Main", "SELECT ID FROM Main WHERE フリガナ = 'ｻﾄｳ ﾊﾅｺ' OR ID <= 3", 0,
       [](const oracle::CsvRow& r) { return r[2].text == "ｻﾄｳ ﾊﾅｺ" || Number(r[0]) <= 3; }, 4},
      {"access/V2000/compIndexTestV2000.mdb", "Table1",
       "SELECT CD_AGENTE FROM Table1 WHERE DC_AGENTE <> 'DEF' OR CD_AGENTE > 1000 AND CD_AGENTE <= "
       "2000",
       0,
       [](const oracle::CsvRow& r) {
         return r[2].text != "def" || (!Null(r[0]) && Number(r[0]) > 1000 && Number(r[0]) <= 2000);
       },
       2},
      {"access/V1997/compIndexTestV1997.mdb", "Table1",
       "SELECT CD_AGENTE FROM Table1 WHERE dc_agente = 'EFG' OR cd_agente < 100", 0,
       [](const oracle::CsvRow& r) {
         // Without the Null test a missing key would read as 0 and pass the < 100 check, whereas
         // in the query a comparison with NULL is unknown and selects nothing.
         return r[2].text == "efg" || (!Null(r[0]) && Number(r[0]) < 100);
       },
       1},
      {"access/V2003/testV2003.mdb", "Table1",
       "SELECT A FROM Table1 WHERE H = 3.5 AND F = 444.555 AND G = #9/21/1974# AND I = True", 0,
       [](const oracle::CsvRow& r) {
         return r[7].text == "3.5000" && r[5].text == "444.555" &&
                r[6].text == "09/21/74 00:00:00" && r[8].text == "1";
       },
       1},
  };
  for (const auto& c : cases) {
    const std::string path = Fixture(c.fixture);
    const oracle::CommandResult exported = oracle::RunCommand({MDB_EXPORT_PROGRAM, path, c.table});
    ASSERT_EQ(exported.exit_status, 0) << exported.err;
    std::vector<oracle::CsvRow> rows = oracle::ParseCsv(exported.out);
    ASSERT_FALSE(rows.empty());
    // The header must go before filtering, or it would be treated as data and also raise the row
    // total that the check below compares with. The assertion above guarantees that there is a row
    // to erase.
    rows.erase(rows.begin());  // the header
    // A multiset counts repeated keys but ignores row order, so the two sides need not list rows
    // in the same sequence.
    std::multiset<std::string> expected;
    for (const auto& r : rows) {
      if (c.filter(r)) expected.insert(r[c.key_field].text);
    }
    ASSERT_GE(expected.size(), c.min_rows) << c.statement;
    // A condition that kept every row could not reveal a Select that ignored its WHERE clause.
    ASSERT_LT(expected.size(), rows.size()) << c.statement;

    auto db = Database::Open(path);
    const ResultSet result = SelectText(*db, c.statement);
    std::multiset<std::string> got;
    for (const auto& row : result.rows) got.insert(Cell(row[0]));
    EXPECT_EQ(got, expected) << c.fixture << ": " << c.statement;
    // Checks RecordCount separately, as the comparison above used only the rows themselves.
    EXPECT_EQ(result.RecordCount(), expected.size()) << c.statement;
  }
}

struct FailureCase {
  const char* statement;
  ErrorKind kind;
  const char* message;
};

TEST(SqlSelectTest, UnknownNamesAndMismatchesFailBeforeAnyRow) {
  // Messages name the table as stored, so hds_invoice is reported as HDS_Invoice, but a missing
  // column as typed. Position 33 is the zero-based start of the condition: "SELECT ID FROM
  // HDS_Invoice WHERE " is 33 characters long.
  const FailureCase cases[] = {
      {"SELECT * FROM NoSuchTable", ErrorKind::kNotFound, "no table named NoSuchTable"},
      {"SELECT ID, typo FROM HDS_Invoice", ErrorKind::kNotFound,
       "no column named typo in table HDS_Invoice"},
      {"SELECT ID FROM hds_invoice WHERE Typo = 1", ErrorKind::kNotFound,
       "no column named Typo in table HDS_Invoice"},
      {"SELECT ID FROM HDS_Invoice WHERE ID = '2'", ErrorKind::kInvalidArgument,
       "data type mismatch in criteria expression at position 33: LONG column \"ID\" = text '2'"},
      {"SELECT ID FROM HDS_Invoice WHERE type = 2", ErrorKind::kInvalidArgument,
       "data type mismatch in criteria expression at position 33: TEXT column \"type\" = number 2"},
  };
  auto db = Database::Open(Fixture("tavi/tavi-v5.mdb"));
  for (const auto& c : cases) {
    try {
      SelectText(*db, c.statement);
      ADD_FAILURE() << "ran: " << c.statement;
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.statement;
      // The full text is compared, so a change to the wording of an error must be made here too.
      EXPECT_EQ(std::string(e.what()), c.message) << c.statement;
    }
  }
}

}  // namespace
}  // namespace jet::sql
