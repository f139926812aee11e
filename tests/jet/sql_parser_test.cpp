// The SQL subset's parser: the statements the upgrade sends, each statement
// form with keywords in any case and names bare, bracketed or Japanese, type
// names, literals, precedence, and the position named by every syntax error.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/sql/sql_parser.h"

namespace jet::sql {
namespace {

// A canonical text of a parsed statement: names in <>, conditions fully
// parenthesised, literals by kind, types resolved.
std::string Show(const Literal& l) {
  // Each kind gets its own mark so that values of different types can't print alike: the number 1
  // becomes n:1, the text '1' keeps its quotes, and the text 'NULL' stays distinct from a bare
  // NULL. A test that expects '1' therefore fails if the parser turns the text into a number.
  switch (l.kind) {
    case Literal::Kind::kNull: return "NULL";
    case Literal::Kind::kBoolean: return l.boolean ? "TRUE" : "FALSE";
    // The decimal text keeps the scale as written but normalises the rest: -1.50 stays n:-1.50,
    // while .5 gives n:0.5, +3 gives n:3 and -0 gives n:0.
    case Literal::Kind::kNumber: return "n:" + ToDecimalText(l.number);
    case Literal::Kind::kText: return "'" + ToUtf8(l.text) + "'";
    // std::to_string writes six decimals, so #2011-04-01# shows as d:40634.000000. Exact fractions
    // of a day are checked in DateLiterals instead.
    case Literal::Kind::kDate: return "d:" + std::to_string(l.date.days);
  }
  // Reached only if the kind holds a value outside the cases above. With no default label, a
  // compiler that warns about unhandled enumerators can point out a new kind.
  return "?";
}

std::string Show(const Name& n) { return "<" + ToUtf8(n.text) + ">"; }

// Recurses through the tree and puts parentheses around every node except a bare literal or
// column, so the string shows how the parser grouped the operands. Without them, a OR b AND c
// would read the same for either grouping.
std::string Show(const Expression& e) {
  switch (e.kind) {
    case Expression::Kind::kLiteral: return Show(e.literal);
    case Expression::Kind::kColumn: return Show(e.column);
    case Expression::Kind::kCompare:
      return "(" + Show(*e.left) + " " + CompareOpText(e.op) + " " + Show(*e.right) + ")";
    case Expression::Kind::kIsNull:
      // IS NOT NULL is a flag on this node, not a kNot around it, so "a IS NOT NULL" and "NOT a IS
      // NULL" print differently.
      return "(" + Show(*e.left) + (e.negated ? " IS NOT NULL)" : " IS NULL)");
    case Expression::Kind::kNot: return "(NOT " + Show(*e.left) + ")";
    case Expression::Kind::kAnd: return "(" + Show(*e.left) + " AND " + Show(*e.right) + ")";
    case Expression::Kind::kOr: return "(" + Show(*e.left) + " OR " + Show(*e.right) + ")";
  }
  return "?";
}

// Prints the type the parser settled on, not the word in the statement, so defaults become
// visible: a bare TEXT shows as TEXT(255) and a bare NUMERIC as NUMERIC(18,0).
std::string Show(const TypeSpec& t) {
  std::string s = ColumnTypeName(t.type);
  // A size of zero means the type carries none, as with MEMO, and no parentheses are printed.
  if (t.size) s += "(" + std::to_string(t.size) + ")";
  if (t.type == ColumnType::kNumeric)
    s += "(" + std::to_string(t.precision) + "," + std::to_string(t.scale) + ")";
  if (t.auto_increment) s += " AUTO";
  return s;
}

// A statement without a condition has a null pointer here, which must be tested before Show
// dereferences it. The leading space lets callers append the result directly.
std::string Where(const ExpressionPtr& e) { return e ? " WHERE " + Show(*e) : ""; }

// std::visit needs an overload for every alternative of Statement, so adding a new statement type
// stops this from compiling until the visitor can print it.
std::string Show(const Statement& statement) {
  struct Visitor {
    std::string operator()(const SelectStatement& s) {
      std::string out = "SELECT";
      if (s.all_columns) out += " *";
      for (const auto& c : s.columns) out += " " + Show(c);
      return out + " FROM " + Show(s.table) + Where(s.where);
    }
    std::string operator()(const InsertStatement& s) {
      std::string out = "INSERT " + Show(s.table);
      // The column list may be empty: INSERT INTO t VALUES (...) prints nothing between the table
      // and VALUES.
      for (const auto& c : s.columns) out += " " + Show(c);
      out += " VALUES";
      for (const auto& v : s.values) out += " " + Show(v);
      return out;
    }
    std::string operator()(const UpdateStatement& s) {
      std::string out = "UPDATE " + Show(s.table) + " SET";
      for (const auto& a : s.assignments) out += " " + Show(a.column) + "=" + Show(a.value);
      return out + Where(s.where);
    }
    std::string operator()(const DeleteStatement& s) {
      return "DELETE " + Show(s.table) + Where(s.where);
    }
    std::string operator()(const AlterColumnStatement& s) {
      // This is the one form that also prints the spelling, which keeps the case and size as
      // typed: Text(255) resolves to TEXT(255) and is shown "as Text(255)".
      return "ALTER " + Show(s.table) + " " + Show(s.column) + " " + Show(s.type) + " as " +
             ToUtf8(s.type.spelling);
    }
    std::string operator()(const AddColumnStatement& s) {
      return "ADD " + Show(s.table) + " " + Show(s.column.name) + " " + Show(s.column.type);
    }
    std::string operator()(const CreateTableStatement& s) {
      std::string out = "CREATE " + Show(s.table);
      for (const auto& c : s.columns) out += " " + Show(c.name) + " " + Show(c.type);
      return out;
    }
  };
  return std::visit(Visitor{}, statement);
}

// An Error from Parse isn't caught here, so a valid case that fails to parse ends its test at that
// row and the later rows aren't tried.
std::string ParseAndShow(const char* utf8) { return Show(Parse(FromUtf8(utf8))); }

struct ValidCase {
  const char* text;
  const char* parsed;
};

// The texts the upgrade sends, exactly as it sends them.
TEST(SqlParserTest, ParsesTheUpgradeStatementsAsWritten) {
  // The quoted codes must stay text ('1', not n:1) while ID compares with a number. Parentheses
  // around a whole condition, as in the HDS_Time row, leave no trace in the tree.
  const ValidCase cases[] = {
      {"UPDATE HDS_Invoice SET type_code='1' WHERE ID=2 AND type='元払'",
       "UPDATE <HDS_Invoice> SET <type_code>='1' WHERE ((<ID> = n:2) AND (<type> = '元払'))"},
      {"SELECT ID, type, type_code From HDS_Invoice WHERE ID=2 AND type='着払'",
       "SELECT <ID> <type> <type_code> FROM <HDS_Invoice> WHERE ((<ID> = n:2) AND (<type> = "
       "'着払'))"},
      {"INSERT INTO HDS_Invoice (ID, type, type_code) VALUES (2,'着払', '2')",
       "INSERT <HDS_Invoice> <ID> <type> <type_code> VALUES n:2 '着払' '2'"},
      {"UPDATE HDS_Time SET time_code='0' WHERE (ID=1 AND time_zone='指定なし')",
       "UPDATE <HDS_Time> SET <time_code>='0' WHERE ((<ID> = n:1) AND (<time_zone> = '指定なし'))"},
      {"UPDATE HDS_Type SET type_code='0' WHERE (ID=1 AND type='通常')",
       "UPDATE <HDS_Type> SET <type_code>='0' WHERE ((<ID> = n:1) AND (<type> = '通常'))"},
      {"ALTER TABLE OrderSub1 ALTER COLUMN ラッピング MEMO",
       "ALTER <OrderSub1> <ラッピング> MEMO as MEMO"},
      {"ALTER TABLE OrderSub2 ALTER COLUMN オプション Text(255)",
       "ALTER <OrderSub2> <オプション> TEXT(255) as Text(255)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseAndShow(c.text), c.parsed) << c.text;
  }
}

TEST(SqlParserTest, ParsesEachStatementForm) {
  // Type words such as type, date and text are usable as bare names, but a keyword such as From
  // needs brackets. The ideographic space U+3000 separates tokens like a blank, and a doubled
  // quote inside a text stands for one. In the CREATE row the SQL words and the resolved names
  // cross over: INTEGER gives LONG, SHORT gives INTEGER, FLOAT gives DOUBLE and REAL gives SINGLE.
  const ValidCase cases[] = {
      {"select * from t", "SELECT * FROM <t>"},
      {"SeLeCt a FrOm t wHeRe a Is NoT nUlL;", "SELECT <a> FROM <t> WHERE (<a> IS NOT NULL)"},
      {"SELECT [From], [a b] FROM [Order Sub]", "SELECT <From> <a b> FROM <Order Sub>"},
      {"SELECT 顧客名, フリガナ FROM Main WHERE ID >= 10",
       "SELECT <顧客名> <フリガナ> FROM <Main> WHERE (<ID> >= n:10)"},
      {"SELECT 𠮷田 FROM t", "SELECT <𠮷田> FROM <t>"},
      {"SELECT a\u3000FROM\tt\r\nWHERE a=1", "SELECT <a> FROM <t> WHERE (<a> = n:1)"},
      {"SELECT type, date, text FROM t", "SELECT <type> <date> <text> FROM <t>"},
      {"INSERT INTO t VALUES (-1.50, +3, .5, 'it''s', \"q\"\"\", True, false, Null, #2011-04-01#)",
       "INSERT <t> VALUES n:-1.50 n:3 n:0.5 'it's' 'q\"' TRUE FALSE NULL d:40634.000000"},
      {"INSERT INTO t (a) VALUES (-0)", "INSERT <t> <a> VALUES n:0"},
      {"UPDATE t SET a = 1, [b c] = 'x'", "UPDATE <t> SET <a>=n:1 <b c>='x'"},
      {"DELETE FROM t", "DELETE <t>"},
      {"delete * from t where not a = 1", "DELETE <t> WHERE (NOT (<a> = n:1))"},
      {"ALTER TABLE Main ADD COLUMN 顧客ID TEXT(30)", "ADD <Main> <顧客ID> TEXT(30)"},
      {"CREATE TABLE HDS_TypeDefinition", "CREATE <HDS_TypeDefinition>"},
      {"CREATE TABLE t (id COUNTER, name TEXT, memo LONGTEXT, n INTEGER, s SHORT, b BYTE, "
       "f REAL, d FLOAT, w DATE, m MONEY, y BIT, g GUID, x DECIMAL(10, 2), z NUMERIC, bin "
       "VARBINARY(16))",
       "CREATE <t> <id> LONG AUTO <name> TEXT(255) <memo> MEMO <n> LONG <s> INTEGER <b> BYTE <f> "
       "SINGLE "
       "<d> DOUBLE <w> DATETIME <m> CURRENCY <y> BOOLEAN <g> GUID <x> NUMERIC(10,2) <z> "
       "NUMERIC(18,0) "
       "<bin> BINARY(16)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseAndShow(c.text), c.parsed) << c.text;
  }
}

TEST(SqlParserTest, ConditionsFollowJetPrecedence) {
  // Comparisons bind tightest, then NOT, AND and OR, so NOT a = 1 AND b = 2 negates only the first
  // comparison. A chain of ANDs groups from the left. A lone column or literal is also accepted as
  // a condition.
  const ValidCase cases[] = {
      {"a = 1 OR b = 2 AND c = 3", "((<a> = n:1) OR ((<b> = n:2) AND (<c> = n:3)))"},
      {"(a = 1 OR b = 2) AND c = 3", "(((<a> = n:1) OR (<b> = n:2)) AND (<c> = n:3))"},
      {"NOT a = 1 AND b = 2", "((NOT (<a> = n:1)) AND (<b> = n:2))"},
      {"NOT NOT a IS NULL OR b", "((NOT (NOT (<a> IS NULL))) OR <b>)"},
      {"a <> 1 AND a < 2 AND a <= 3 AND a > 4 AND a >= 5",
       "(((((<a> <> n:1) AND (<a> < n:2)) AND (<a> <= n:3)) AND (<a> > n:4)) AND (<a> >= n:5))"},
      {"(a) = b", "(<a> = <b>)"},
      {"1 = a", "(n:1 = <a>)"},
      {"True", "TRUE"},
  };
  for (const auto& c : cases) {
    const Statement s = Parse(FromUtf8(std::string("SELECT * FROM t WHERE ") + c.text));
    // std::get throws if the text parsed as another statement form, so the dereference below
    // relies only on the WHERE being present, which the prefix supplies.
    const auto& select = std::get<SelectStatement>(s);
    EXPECT_EQ(Show(*select.where), c.parsed) << c.text;
  }
}

TEST(SqlParserTest, DateLiterals) {
  struct DateCase {
    const char* literal;
    double days;  // negative: refused
  };
  // Days count from 1899-12-30, so a time alone falls on day 0 and 12:00 am gives exactly 0.
  // Slashed dates with the year last are month first: 4/1/2011 is 1 April. Before day 0 the time
  // moves the value further from zero: 1899-12-29 is -1, and 06:00 makes it -1.25, not -0.75.
  const DateCase cases[] = {
      {"#2011-04-01#", 40634},
      {"#2011/4/1#", 40634},
      {"#4/1/2011#", 40634},
      {"#4/1/2011 10:30:00#", 40634 + 10.5 / 24},
      {"#2011-04-01 10:30#", 40634 + 10.5 / 24},
      {"# 4/1/2011 10:30 PM #", 40634 + 22.5 / 24},
      {"#12:00 am#", 0},
      {"#1899-12-29 06:00#", -1.25},
      {"#2012-02-29#", 40968},
  };
  // Every row must yield a date, including the one with a negative value. Refused literals are
  // listed with the syntax errors.
  for (const auto& c : cases) {
    const Statement s = Parse(FromUtf8(std::string("INSERT INTO t VALUES (") + c.literal + ")"));
    const Literal& l = std::get<InsertStatement>(s).values.at(0);
    ASSERT_EQ(l.kind, Literal::Kind::kDate) << c.literal;
    // The tolerance of 1e-9 day is under a tenth of a millisecond, enough for rounding in the
    // fractions but far too small to hide a wrong second.
    EXPECT_NEAR(l.date.days, c.days, 1e-9) << c.literal;
  }
}

struct InvalidCase {
  const char* text;
  // Counted from zero in characters, not UTF-16 units: 𠮷 takes two units but counts once, which
  // puts the ？ in its row at 26. An error at the end of the statement names the text's length.
  size_t position;
  const char* message;  // the whole message after "syntax error at position N: "
};

TEST(SqlParserTest, SyntaxErrorsNameThePositionAndTheToken) {
  // The position is that of the offending token, not of the clause: in a = -b it is the b at 27,
  // after the sign. A wrong number of values has no single culprit, so it names the parenthesis
  // opening the list, at 28. Exponents aren't read, so 1E3 ends as a number after the 1 and E3 is
  // the unexpected token.
  const InvalidCase cases[] = {
      {"SELECT ID, type FORM t", 16, "expected FROM, found \"FORM\""},
      {"SELECT ID, type_code FROM", 25, "expected a table name, found end of statement"},
      {"", 0, "expected SELECT, INSERT, UPDATE, DELETE, ALTER or CREATE, found end of statement"},
      {"DROP TABLE t", 0,
       "expected SELECT, INSERT, UPDATE, DELETE, ALTER or CREATE, found \"DROP\""},
      {"SELECT FROM t", 7, "expected a column name or \"*\", found \"FROM\""},
      {"SELECT * FROM t WHERE", 21, "expected a column name or a value, found end of statement"},
      {"SELECT * FROM t WHERE a = 1 = 2", 28, "expected AND, OR or end of condition, found \"=\""},
      {"SELECT * FROM t WHERE (a = 1) = 2", 30, "expected AND, OR or \")\", found \"=\""},
      {"SELECT * FROM t WHERE a LIKE 'x'", 24, "expected end of statement, found \"LIKE\""},
      {"SELECT * FROM t WHERE a IS 1", 27, "expected NULL, found \"1\""},
      {"SELECT * FROM t WHERE (a = 1", 28, "expected \")\", found end of statement"},
      {"SELECT * FROM t WHERE a = -b", 27, "expected a number, found \"b\""},
      {"SELECT * FROM t; x", 17, "expected end of statement, found \"x\""},
      {"SELECT * FROM 顧客　一覧", 17, "expected end of statement, found \"一覧\""},
      {"SELECT a，b FROM t", 8, "unexpected character \"，\""},
      {"SELECT a FROM t WHERE a ＝ 1", 24, "unexpected character \"＝\""},
      {"SELECT 𠮷 FROM t WHERE a = ？", 26, "unexpected character \"？\""},
      {"SELECT a FROM t WHERE a = 'abc", 26, "unterminated text: no closing quote"},
      {"SELECT [a FROM t", 7, "unterminated name: no \"]\" after \"[\""},
      {"SELECT [] FROM t", 7, "empty name \"[]\""},
      {"SELECT * FROM t WHERE d = #2011-02-30#", 26, "invalid date \"#2011-02-30#\""},
      {"SELECT * FROM t WHERE d = #4/1/11#", 26, "invalid date \"#4/1/11#\""},
      {"SELECT * FROM t WHERE d = #2011-04-01", 26, "unterminated date: no \"#\" after \"#\""},
      {"INSERT INTO t (a, b) VALUES (1)", 28, "1 values for 2 columns"},
      {"INSERT INTO t (a, b) VALUES (1E3, 2)", 30, "expected \",\" or \")\", found \"E3\""},
      {"INSERT INTO t (a, b) VALUES (1, 2", 33, "expected \",\" or \")\", found end of statement"},
      {"INSERT INTO t (a) VALUES (x)", 26, "expected a value, found \"x\""},
      {"INSERT t VALUES (1)", 7, "expected INTO, found \"t\""},
      {"UPDATE t SET a = b", 17, "expected a value, found \"b\""},
      {"UPDATE t SET a", 14, "expected \"=\", found end of statement"},
      {"DELETE t", 7, "expected FROM, found \"t\""},
      {"ALTER TABLE t ALTER c MEMO", 20, "expected COLUMN, found \"c\""},
      {"ALTER TABLE t DROP COLUMN c", 14, "expected ALTER COLUMN or ADD COLUMN, found \"DROP\""},
      {"ALTER TABLE t ALTER COLUMN c VARCHAR2(10)", 29, "expected a type name, found \"VARCHAR2\""},
      {"ALTER TABLE t ALTER COLUMN c TEXT(256)", 34, "a size must be 1 to 255, found \"256\""},
      {"ALTER TABLE t ALTER COLUMN c TEXT(0)", 34, "a size must be 1 to 255, found \"0\""},
      {"ALTER TABLE t ALTER COLUMN c TEXT(2.5)", 34, "expected a size, found \"2.5\""},
      {"ALTER TABLE t ALTER COLUMN c LONG(4)", 33, "expected end of statement, found \"(\""},
      {"ALTER TABLE t ADD COLUMN c DECIMAL(10, 11)", 39, "a scale must be 0 to 10, found \"11\""},
      {"ALTER TABLE t ADD COLUMN c TEXT NOT NULL", 32, "expected end of statement, found \"NOT\""},
      {"CREATE TABLE t ()", 16, "expected a column name, found \")\""},
      {"CREATE TABLE t (a TEXT,)", 23, "expected a column name, found \")\""},
      {"CREATE TABLE select", 13, "expected a table name, found \"select\""},
      {"SELECT * FROM t WHERE a = 123456789012345678901234567890123456789", 26,
       "number \"123456789012345678901234567890123456789\" has more than 38 digits"},
  };
  for (const auto& c : cases) {
    try {
      Parse(FromUtf8(c.text));
      // ADD_FAILURE records the failure without throwing, so the remaining rows still run.
      ADD_FAILURE() << "parsed: " << c.text;
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kSyntax) << c.text;
      EXPECT_EQ(std::string(e.what()),
                "syntax error at position " + std::to_string(c.position) + ": " + c.message)
          << c.text;
    }
  }
}

// The parentheses are never closed, so the text is invalid at any depth. Requiring the nesting
// message shows that the parser stopped at a limit on the way down, rather than recursing to the
// end and complaining about the missing operand.
TEST(SqlParserTest, DeepNestingIsAnErrorNotACrash) {
  std::string deep = "SELECT * FROM t WHERE ";
  for (int i = 0; i < 100000; ++i) deep += "(";
  try {
    Parse(FromUtf8(deep));
    ADD_FAILURE() << "parsed";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kSyntax);
    EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace jet::sql
