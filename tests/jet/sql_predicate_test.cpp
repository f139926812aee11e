// Criteria evaluated against rows: three-valued logic, numbers compared by
// value (Currency and Decimal exactly), text compared as the engine documents
// it, and the errors that a bad condition raises before any row is read.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/sql/sql_parser.h"
#include "jet/sql/sql_predicate.h"

namespace jet::sql {
namespace {

// Builds the columns in the same order as the values of MakeRow. Tests below reach into rows by
// fixed position (1 for Price, 4 for Name, 6 for When), so reordering the list breaks them.
TableDef MakeTable() {
  TableDef t;
  const std::pair<const char16_t*, ColumnType> columns[] = {
      {u"ID", ColumnType::kLong},        {u"Price", ColumnType::kCurrency},
      {u"Ratio", ColumnType::kDouble},   {u"Small", ColumnType::kSingle},
      {u"Name", ColumnType::kText},      {u"Note", ColumnType::kMemo},
      {u"When", ColumnType::kDateTime},  {u"Flag", ColumnType::kBoolean},
      {u"Amount", ColumnType::kNumeric}, {u"Key", ColumnType::kGuid},
      {u"Count", ColumnType::kByte},     {u"Other", ColumnType::kLong},
  };
  uint16_t n = 0;
  for (const auto& [name, type] : columns) {
    Column c;
    c.name = name;
    c.type = type;
    c.number = n++;
    t.columns.push_back(c);
  }
  return t;
}

// Takes the magnitude without its decimal point: 1250 at scale 2, negative, is -12.50. Only one of
// the three words is filled, so the magnitude must fit 32 bits.
Numeric MakeNumeric(uint32_t magnitude, uint8_t scale, bool negative) {
  Numeric v;
  v.precision = 18;
  v.scale = scale;
  v.negative = negative;
  v.magnitude = {magnitude, 0, 0};
  return v;
}

// ID 2, Price 1.5, Ratio 0.1, Small 0.1f, Name 'Émile Zola', Note NULL,
// When 2011-04-01 10:30, Flag true, Amount -12.50, Key NULL, Count 200, Other NULL.
Row MakeRow() {
  Row r;
  // The C++ type of each initializer picks the alternative of the variant, so 0.1 and 0.1f are
  // different kinds of value and std::monostate is NULL. The time 10:30 is 10.5 / 24 = 0.4375 of a
  // day.
  r.values = {int32_t{2},
              Currency{15000},
              0.1,
              0.1f,
              std::u16string(u"Émile Zola"),
              std::monostate{},
              DateTime{40634 + 10.5 / 24},
              true,
              MakeNumeric(1250, 2, true),
              std::monostate{},
              uint8_t{200},
              std::monostate{}};
  return r;
}

// Wraps the condition in a SELECT to get it through the parser, then evaluates it against a new
// copy of the table definition. The result is a plain bool, so an unknown outcome and a false one
// both come back as false; tests need NOT to tell them apart.
bool Eval(const std::string& condition, const Row& row) {
  const Statement s = Parse(FromUtf8("SELECT * FROM t WHERE " + condition));
  // The expression belongs to the local statement, which stays alive until Matches has returned.
  return Matches(*std::get<SelectStatement>(s).where, MakeTable(), row);
}

struct Case {
  const char* condition;
  bool matches;
};

TEST(SqlPredicateTest, ThreeValuedLogic) {
  // NOT separates unknown from false. Other is NULL, so Other = 1 is unknown and its negation does
  // not match either. Unknown AND false is false, so NOT (Other = 1 AND ID = 3) matches; unknown
  // OR false stays unknown, so NOT (Other = 1 OR ID = 3) does not. A bare number counts as true
  // when it is not zero, and True equals -1.
  const Case cases[] = {
      {"Other = 1", false},
      {"Other <> 1", false},
      {"NOT Other = 1", false},
      {"Other IS NULL", true},
      {"Other IS NOT NULL", false},
      {"ID IS NOT NULL", true},
      {"Other = Null", false},
      {"Null = Null", false},
      {"Null IS NULL", true},
      {"Other = 1 OR ID = 2", true},
      {"Other = 1 AND ID = 2", false},
      {"NOT (Other = 1 AND ID = 3)", true},
      {"NOT (Other = 1 OR ID = 3)", false},
      {"Other = 1 OR ID = 3", false},
      {"NOT (Other = 1 OR ID = 2)", false},
      {"Flag", true},
      {"NOT Flag", false},
      {"Flag = True", true},
      {"Flag = -1", true},
      {"Flag = False", false},
      {"True", true},
      {"False OR Null", false},
      {"Other", false},
      {"NOT Other", false},
      {"0", false},
      {"ID", true},
  };
  const Row row = MakeRow();
  for (const auto& c : cases) EXPECT_EQ(Eval(c.condition, row), c.matches) << c.condition;
}

TEST(SqlPredicateTest, NumbersCompareByValue) {
  // Values are compared, not their stored forms: Price < ID is 1.5 < 2, although Currency holds
  // 15000. The long literal 2.000000000000000000001 would round to 2 as a double and wrongly
  // match. The float 0.1f widens to about 0.1000000015, which is above 0.1 yet below 0.10000001. A
  // date compares with a number as its day count, here 40634.4375.
  const Case cases[] = {
      {"ID = 2", true},
      {"ID = 2.0", true},
      {"ID = 2.000000000000000000001", false},
      {"ID < 2.5", true},
      {"ID > 1.99", true},
      {"ID >= -3", true},
      {"Price = 1.5", true},
      {"Price = 1.50000", true},
      {"Price = 1.50001", false},
      {"Price > 1.4999", true},
      {"Price < 1.5001", true},
      {"Price <> 1.5", false},
      {"Price = ID", false},
      {"Price < ID", true},
      {"Ratio = 0.1", true},
      {"Ratio = .1", true},
      {"Small = 0.1", false},
      {"Small > 0.1", true},
      {"Small < 0.10000001", true},
      {"Amount = -12.5", true},
      {"Amount < -12.49", true},
      {"Amount > -12.51", true},
      {"Amount = Price", false},
      {"Count = 200", true},
      {"Count > 199.5", true},
      {"When > 40634", true},
      {"When < 40635", true},
      {"When = #2011-04-01 10:30#", true},
      {"When > #4/1/2011#", true},
      {"When < #2011-04-01 10:30:01#", true},
  };
  const Row row = MakeRow();
  for (const auto& c : cases) EXPECT_EQ(Eval(c.condition, row), c.matches) << c.condition;
}

TEST(SqlPredicateTest, CurrencyAtItsLimitsComparesExactly) {
  Row row = MakeRow();
  // This value has 19 significant digits, more than a double can keep, so a comparison through
  // double could not tell .5807 from .5806.
  row.values[1] = Currency{INT64_MAX};  // 922337203685477.5807
  EXPECT_TRUE(Eval("Price = 922337203685477.5807", row));
  EXPECT_FALSE(Eval("Price = 922337203685477.5806", row));
  // The literal has more decimals than Currency. Rounding it to four places would give .5807 and
  // turn this result into equality.
  EXPECT_TRUE(Eval("Price > 922337203685477.58069999", row));
  row.values[1] = Currency{INT64_MIN};
  EXPECT_TRUE(Eval("Price = -922337203685477.5808", row));
  EXPECT_TRUE(Eval("Price < -922337203685477.5807", row));
}

TEST(SqlPredicateTest, DatesBeforeTheEpochCompareAsTime) {
  Row row = MakeRow();
  // The whole part counts days back from 1899-12-30, and the fraction is the time of day, running
  // forward whatever the sign: -1 is 12-29 and .25 is 06:00.
  row.values[6] = DateTime{-1.25};  // 1899-12-29 06:00, stored as Jet stores it
  EXPECT_TRUE(Eval("When = #1899-12-29 06:00#", row));
  // In the stored form 05:00 on that day is about -1.2083, which is the larger number although the
  // earlier time. Comparing the raw doubles would reverse this result and the next.
  EXPECT_TRUE(Eval("When > #1899-12-29 05:00#", row));
  EXPECT_TRUE(Eval("When < #1899-12-29 07:00#", row));
  EXPECT_TRUE(Eval("When < #1899-12-30#", row));
}

TEST(SqlPredicateTest, TextComparesWithoutLatinCaseOnly) {
  Row row = MakeRow();
  // Case is ignored for accented letters too, so É equals é, but the accent itself counts and so
  // does a trailing space. A text that continues past a shared beginning sorts after the shorter
  // one.
  const Case latin[] = {
      {"Name = 'Émile Zola'", true},   {"Name = 'émile zola'", true},
      {"Name = 'ÉMILE ZOLA'", true},   {"Name = 'Emile Zola'", false},
      {"Name = 'Émile Zola '", false}, {"Name = 'Émile'", false},
      {"Name > 'Émile'", true},        {"Name < 'émile zolb'", true},
      {"Name <> 'x'", true},           {"Name = Note", false},
      {"Note = 'x'", false},           {"Note IS NULL", true},
  };
  for (const auto& c : latin) EXPECT_EQ(Eval(c.condition, row), c.matches) << c.condition;

  struct TextCase {
    const char16_t* stored;
    const char* literal;
    bool equal;
  };
  // Kana script, small kana and character width all make a difference; only Latin case is ignored,
  // also among full-width letters. The signs × and ÷ are 0x20 apart just like É and é, so folding
  // by offset alone would equate them, while ÿ has its capital outside Latin-1. The character 𠮷
  // takes two UTF-16 units.
  const TextCase kana[] = {
      {u"指定なし", "'指定なし'", true},
      {u"指定なし", "'指定ナシ'", false},
      {u"アイ", "'ｱｲ'", false},
      {u"あい", "'アイ'", false},
      {u"ァ", "'ア'", false},
      {u"ＡＢＣ", "'ａｂｃ'", true},
      {u"ＡＢＣ", "'ABC'", false},
      {u"着払", "'元払'", false},
      {u"𠮷田", "'𠮷田'", true},
      {u"ÿ", "'Ÿ'", true},
      {u"×", "'÷'", false},
      {u"", "''", true},
  };
  for (const auto& c : kana) {
    // Replaces Name, column 4, and keeps the rest of the row.
    row.values[4] = std::u16string(c.stored);
    EXPECT_EQ(Eval(std::string("Name = ") + c.literal, row), c.equal)
        << ToUtf8(c.stored) << " = " << c.literal;
  }
}

struct ErrorCase {
  const char* condition;
  ErrorKind kind;
  const char* message;
};

TEST(SqlPredicateTest, BadConditionsFailWhenCompiled) {
  // Positions count from zero in the whole statement. The text before the condition is 22
  // characters long, so a mismatch at its start reports 22, and Name after the 11 characters of
  // "ID = 2 AND " reports 33.
  const ErrorCase cases[] = {
      {"ID = '2'", ErrorKind::kInvalidArgument,
       "data type mismatch in criteria expression at position 22: LONG column \"ID\" = text '2'"},
      {"'a' < Price", ErrorKind::kInvalidArgument,
       "data type mismatch in criteria expression at position 22: text 'a' < CURRENCY column "
       "\"Price\""},
      {"Name = 1", ErrorKind::kInvalidArgument,
       "data type mismatch in criteria expression at position 22: TEXT column \"Name\" = number 1"},
      {"When = 'x'", ErrorKind::kInvalidArgument,
       "data type mismatch in criteria expression at position 22: DATETIME column \"When\" = text "
       "'x'"},
      {"ID = 2 AND Name", ErrorKind::kInvalidArgument,
       "data type mismatch in criteria expression at position 33: TEXT column \"Name\" used as a "
       "condition"},
      {"Key = 1", ErrorKind::kUnsupported, ""},
      {"Missing = 1", ErrorKind::kNotFound, "no column named Missing in table t"},
      {"ID = 1 OR [no such] IS NULL", ErrorKind::kNotFound, "no column named no such in table t"},
  };
  const TableDef table = MakeTable();
  for (const auto& c : cases) {
    const Statement s = Parse(FromUtf8(std::string("SELECT * FROM t WHERE ") + c.condition));
    try {
      // Constructing the predicate is the whole test: no row is supplied, so an error here must
      // come from names and types alone.
      Predicate(std::get<SelectStatement>(s).where.get(), table, u"t");
      ADD_FAILURE() << "compiled: " << c.condition;
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.condition << ": " << e.what();
      // An empty message in the table means that only the kind is checked.
      if (*c.message) {
        EXPECT_EQ(std::string(e.what()), c.message) << c.condition;
      }
    }
  }
  // Comparing a GUID column is refused above, but IS NULL needs no comparison of its value and
  // must compile and run.
  EXPECT_NO_THROW(Eval("Key IS NULL", MakeRow()));
}

TEST(SqlPredicateTest, ReadsOnlyTheColumnsItNames) {
  const Statement s = Parse(u"SELECT * FROM t WHERE ID = 1 AND (name = 'x' OR other IS NULL)");
  // The table definition is a temporary that is gone after this line, so the predicate has to
  // answer columns_read from what it keeps itself.
  const Predicate p(std::get<SelectStatement>(s).where.get(), MakeTable(), u"t");
  // One flag for each of the 12 columns of MakeTable. The lowercase name and other still resolve
  // to positions 4 and 11, and a column used only in IS NULL counts as read.
  std::vector<bool> expected(12, false);
  expected[0] = expected[4] = expected[11] = true;
  EXPECT_EQ(p.columns_read(), expected);
}

}  // namespace
}  // namespace jet::sql
