// Plans of the statements that change data, made on the order database
// without writing: the rows each fix-up text targets, values converted to
// their columns' types, and the refusals that stop a statement before any
// write.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/sql/sql_parser.h"
#include "jet/sql/sql_plan.h"
#include "tests/jet/db_test_util.h"

namespace jet::sql {
namespace {

// Parses and plans in one call, so an Error thrown by either stage reaches the caller the same
// way; the refusal test below tells them apart only by kind and message.
Plan PlanText(Database& db, const char* text) { return PlanStatement(db, Parse(FromUtf8(text))); }

TEST(SqlPlanTest, FixUpTextsTargetTheRowsTheirConditionsName) {
  auto db = Database::Open(jet::testing::Fixture("tavi/tavi-v5.mdb"));
  const auto update = std::get<UpdatePlan>(
      PlanText(*db, "UPDATE HDS_Time SET time_code='0' WHERE (ID=1 AND time_zone='指定なし')"));
  ASSERT_EQ(update.rows.size(), 1u);
  // Assigned columns are kept as zero-based positions in the table, and values runs parallel to
  // them: one assignment gives one position and one value, not an entry for each column of
  // HDS_Time.
  EXPECT_EQ(update.assigned, std::vector<size_t>{2});
  EXPECT_EQ(update.values, std::vector<Value>{std::u16string(u"0")});

  const auto insert = std::get<InsertPlan>(
      PlanText(*db, "INSERT INTO HDS_Invoice (ID, type, type_code) VALUES (2,'着払', '2')"));
  // The unquoted 2 becomes an int32_t because ID is a LONG column, while the quoted '2' stays text
  // for type_code.
  EXPECT_EQ(insert.values,
            (std::vector<Value>{int32_t{2}, std::u16string(u"着払"), std::u16string(u"2")}));

  // A condition that matches no row still gives a valid plan, with an empty row list. Only unknown
  // names are reported as not found.
  const auto none =
      std::get<UpdatePlan>(PlanText(*db, "UPDATE HDS_Type SET type_code='0' WHERE ID=9"));
  EXPECT_TRUE(none.rows.empty());
  const auto remove =
      std::get<DeletePlan>(PlanText(*db, "DELETE FROM HDS_Invoice WHERE type = '元払'"));
  EXPECT_EQ(remove.rows.size(), 3u);
}

TEST(SqlPlanTest, SchemaStatementsResolveTheirNames) {
  auto db = Database::Open(jet::testing::Fixture("tavi/tavi-v5.mdb"));
  const auto alter = std::get<AlterColumnPlan>(
      PlanText(*db, "ALTER TABLE ordersub2 ALTER COLUMN オプション Text(255)"));
  // The statement spells the table ordersub2; the plan carries the name as the database stores it,
  // so lookup ignores case but later steps see one spelling.
  EXPECT_EQ(alter.table, u"OrderSub2");
  EXPECT_EQ(alter.type.type, ColumnType::kText);
  EXPECT_EQ(alter.type.size, 255);
  const auto add =
      std::get<AddColumnPlan>(PlanText(*db, "ALTER TABLE Main ADD COLUMN 顧客ID TEXT(30)"));
  EXPECT_EQ(add.column.name, u"顧客ID");
  EXPECT_EQ(add.column.text_length, 30);
  const auto create = std::get<CreateTablePlan>(PlanText(*db, "CREATE TABLE HDS_TypeDefinition"));
  // A CREATE TABLE without a column list is accepted and planned with no columns.
  EXPECT_TRUE(create.columns.empty());
}

TEST(SqlPlanTest, RefusalsBeforeAnyWrite) {
  struct Case {
    const char* text;
    ErrorKind kind;
  };
  // Several cases sit just past a limit: 2147483648 is one more than an int32_t holds, 256 one
  // more than a byte holds, and 1.00001 needs a fifth decimal where Currency keeps four. ID and
  // id, or a and A, count as the same name, so they collide. The INSERT without a column list
  // gives two values to a table that has at least three columns.
  const Case cases[] = {
      {"UPDATE NoSuch SET a = 1", ErrorKind::kNotFound},
      {"UPDATE HDS_Invoice SET nosuch = 1", ErrorKind::kNotFound},
      {"UPDATE HDS_Invoice SET type_code = 1", ErrorKind::kInvalidArgument},
      {"UPDATE HDS_Invoice SET ID = 2.5", ErrorKind::kInvalidArgument},
      {"UPDATE HDS_Invoice SET ID = 2147483648", ErrorKind::kInvalidArgument},
      {"UPDATE HDS_Invoice SET ID = 1, id = 2", ErrorKind::kExists},
      {"UPDATE HDS_Invoice SET ID = 1 WHERE type = 1", ErrorKind::kInvalidArgument},
      {"INSERT INTO HDS_Invoice (ID, ID) VALUES (1, 2)", ErrorKind::kExists},
      {"INSERT INTO HDS_Invoice VALUES (1, 'x')", ErrorKind::kInvalidArgument},
      {"INSERT INTO OrderMain (受注日) VALUES ('2011-04-01')", ErrorKind::kInvalidArgument},
      {"INSERT INTO OrderMain (合計金額) VALUES (1.00001)", ErrorKind::kInvalidArgument},
      {"INSERT INTO OrderMain (ステータス) VALUES (256)", ErrorKind::kInvalidArgument},
      {"DELETE FROM HDS_Invoice WHERE nosuch IS NULL", ErrorKind::kNotFound},
      {"ALTER TABLE OrderSub1 ALTER COLUMN nosuch MEMO", ErrorKind::kNotFound},
      {"ALTER TABLE Main ADD COLUMN id LONG", ErrorKind::kExists},
      {"CREATE TABLE hds_invoice", ErrorKind::kExists},
      {"CREATE TABLE t (a LONG, A TEXT)", ErrorKind::kExists},
  };
  // One open database serves all the cases, which works because planning leaves it unchanged.
  auto db = Database::Open(jet::testing::Fixture("tavi/tavi-v5.mdb"));
  for (const auto& c : cases) {
    try {
      PlanText(*db, c.text);
      // Without this line a statement that was planned instead of refused would pass unnoticed, as
      // nothing would be thrown and no check would run.
      ADD_FAILURE() << "planned: " << c.text;
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.text << ": " << e.what();
    }
  }
}

TEST(SqlPlanTest, LiteralsBecomeTheColumnsTypes) {
  // Sends the literal through the real parser as the single value of an INSERT, then converts it
  // for a hand-made column. Table t need not exist, because the statement is parsed but not
  // planned. Precision is set for each type, though it has meaning only for kNumeric.
  auto value = [](const char* literal, ColumnType type, uint8_t scale = 0) {
    const Statement s = Parse(FromUtf8(std::string("INSERT INTO t VALUES (") + literal + ")"));
    Column c;
    c.name = u"c";
    c.type = type;
    c.precision = 18;
    c.scale = scale;
    return ColumnValue(std::get<InsertStatement>(s).values.at(0), c);
  };
  // Currency counts ten-thousandths, so 1.25 is stored as 1.25 * 10000 = 12500.
  EXPECT_EQ(value("1.25", ColumnType::kCurrency), Value(Currency{12500}));
  // The lowest Currency has no positive counterpart in int64_t, so reading the digits into an
  // int64_t first and negating afterwards would overflow.
  EXPECT_EQ(value("-922337203685477.5808", ColumnType::kCurrency), Value(Currency{INT64_MIN}));
  EXPECT_EQ(value("True", ColumnType::kLong), Value(int32_t{-1}));
  EXPECT_EQ(value("0", ColumnType::kBoolean), Value(false));
  EXPECT_EQ(value("255", ColumnType::kByte), Value(uint8_t{255}));
  EXPECT_EQ(value("-32768", ColumnType::kInteger), Value(int16_t{-32768}));
  EXPECT_EQ(value("0.1", ColumnType::kDouble), Value(0.1));
  EXPECT_EQ(value("0.1", ColumnType::kSingle), Value(0.1f));
  // Dates count days from 1899-12-30, which makes 2011-04-01 day 40634.
  EXPECT_EQ(value("#2011-04-01#", ColumnType::kDateTime), Value(DateTime{40634}));
  EXPECT_EQ(value("Null", ColumnType::kLong), Value(std::monostate{}));
  Numeric n;
  n.precision = 18;
  n.scale = 2;
  n.negative = true;
  // The magnitude is the number without its decimal point at the column's scale: -12.5 at scale 2
  // is 1250, with the sign held apart in negative.
  n.magnitude = {1250, 0, 0};
  EXPECT_EQ(value("-12.5", ColumnType::kNumeric, 2), Value(n));
  // A third decimal does not fit scale 2 and is refused rather than rounded. The two lines after
  // it show that text and numbers are not converted into each other either.
  EXPECT_THROW(value("-12.555", ColumnType::kNumeric, 2), Error);
  EXPECT_THROW(value("'1'", ColumnType::kLong), Error);
  EXPECT_THROW(value("1", ColumnType::kText), Error);
}

}  // namespace
}  // namespace jet::sql
