/*
 * Recursive descent over the token list: each grammar rule has a method that looks at the current
 * token, consumes what it accepts and returns a piece of the syntax tree. All of them share at_,
 * the index of the current token, and Fail reports whatever stands there, so a check must come
 * before the Advance that would move past the offending token. Conditions go down from
 * ParseCondition through ParseAnd, ParseNot and ParseTest to ParseOperand, which gives the
 * operators their precedence. Nothing here looks at a database, so unknown tables and unsuitable
 * values are left for planning.
 */
#include "jet/sql/sql_parser.h"

#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/sql/sql_date.h"
#include "jet/sql/sql_lexer.h"
#include "jet/sql/sql_types.h"

namespace jet::sql {
namespace {

// Bounds the recursion through parentheses and NOT, so that a long run of either ends in a syntax
// error instead of exhausting the stack.
constexpr int kMaxNesting = 200;

// Folds ASCII letters only, which is enough for keywords; full-width letters do not match them.
bool SameWord(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 0x20);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 0x20);
    if (x != y) return false;
  }
  return true;
}

// Keeping these words out of bare names is what makes "SELECT FROM t" fail at FROM instead of
// reading it as a column. A new keyword that can follow a name or an operand belongs here as well.
constexpr std::u16string_view kReserved[] = {
    u"SELECT", u"FROM",   u"WHERE", u"INSERT", u"INTO",   u"VALUES", u"UPDATE",
    u"SET",    u"DELETE", u"ALTER", u"TABLE",  u"COLUMN", u"ADD",    u"CREATE",
    u"AND",    u"OR",     u"NOT",   u"IS",     u"NULL",   u"TRUE",   u"FALSE",
};

// A bracketed name has the kind kQuotedName and so is never reserved.
bool IsReserved(const Token& t) {
  if (t.kind != Token::Kind::kName) return false;
  for (auto word : kReserved) {
    if (SameWord(t.text, word)) return true;
  }
  return false;
}

class Parser {
 public:
  explicit Parser(std::u16string_view text) : tokens_(Tokenize(text)) {}

  // One semicolon is allowed; in "SELECT * FROM t;;" the second is reported as unexpected.
  Statement Run() {
    Statement statement = ParseStatement();
    if (IsSymbol(u";")) Advance();
    if (Peek().kind != Token::Kind::kEnd) Fail("end of statement");
    return statement;
  }

 private:
  const Token& Peek() const { return tokens_[at_]; }
  // Stays on the final kEnd token however often it is called, so Peek always has a token to
  // return.
  const Token& Advance() { return tokens_[at_ < tokens_.size() - 1 ? at_++ : at_]; }

  bool IsKeyword(std::u16string_view word) const {
    return Peek().kind == Token::Kind::kName && SameWord(Peek().text, word);
  }
  bool IsSymbol(std::u16string_view symbol) const {
    return Peek().kind == Token::Kind::kSymbol && Peek().text == symbol;
  }

  [[noreturn]] void Fail(const std::string& expected) const {
    const Token& t = Peek();
    const std::string found =
        t.kind == Token::Kind::kEnd ? "end of statement" : "\"" + ToUtf8(t.spelling) + "\"";
    ThrowSyntax(t.position, "expected " + expected + ", found " + found);
  }

  void ExpectKeyword(std::u16string_view word) {
    if (!IsKeyword(word)) Fail(ToUtf8(word));
    Advance();
  }
  void ExpectSymbol(std::u16string_view symbol) {
    if (!IsSymbol(symbol)) Fail("\"" + ToUtf8(symbol) + "\"");
    Advance();
  }

  // The reference t stays good after Advance, because that moves only the index and tokens_ does
  // not change after construction.
  Name ParseName(const char* what) {
    const Token& t = Peek();
    if (t.kind == Token::Kind::kQuotedName || (t.kind == Token::Kind::kName && !IsReserved(t))) {
      Advance();
      return Name{t.text, t.position};
    }
    Fail(what);
  }

  // Each branch only looks at the keyword; the method it calls consumes it with its first Advance.
  Statement ParseStatement() {
    if (IsKeyword(u"SELECT")) return ParseSelect();
    if (IsKeyword(u"INSERT")) return ParseInsert();
    if (IsKeyword(u"UPDATE")) return ParseUpdate();
    if (IsKeyword(u"DELETE")) return ParseDelete();
    if (IsKeyword(u"ALTER")) return ParseAlter();
    if (IsKeyword(u"CREATE")) return ParseCreate();
    Fail("SELECT, INSERT, UPDATE, DELETE, ALTER or CREATE");
  }

  SelectStatement ParseSelect() {
    Advance();
    SelectStatement s;
    if (IsSymbol(u"*")) {
      Advance();
      s.all_columns = true;
    } else {
      s.columns.push_back(ParseName("a column name or \"*\""));
      while (IsSymbol(u",")) {
        Advance();
        s.columns.push_back(ParseName("a column name"));
      }
    }
    ExpectKeyword(u"FROM");
    s.table = ParseName("a table name");
    s.where = ParseOptionalWhere();
    return s;
  }

  InsertStatement ParseInsert() {
    Advance();
    ExpectKeyword(u"INTO");
    InsertStatement s;
    s.table = ParseName("a table name");
    if (IsSymbol(u"(")) {
      Advance();
      s.columns.push_back(ParseName("a column name"));
      while (IsSymbol(u",")) {
        Advance();
        s.columns.push_back(ParseName("a column name"));
      }
      ExpectSymbol(u")");
    }
    ExpectKeyword(u"VALUES");
    // Kept so that a wrong number of values is reported at the opening parenthesis of the list.
    const size_t open = Peek().position;
    ExpectSymbol(u"(");
    s.values.push_back(ParseValue("a value"));
    while (IsSymbol(u",")) {
      Advance();
      s.values.push_back(ParseValue("a value"));
    }
    // The list must be closed before its values are counted: "(1E3, 2)"
    // stops at "E3", which is what the message must name.
    if (!IsSymbol(u")")) Fail("\",\" or \")\"");
    Advance();
    // Without a column list the right count depends on the table, so PlanInsert checks it.
    if (!s.columns.empty() && s.values.size() != s.columns.size()) {
      ThrowSyntax(open, std::to_string(s.values.size()) + " values for " +
                            std::to_string(s.columns.size()) + " columns");
    }
    return s;
  }

  // The loop reads an assignment before looking for a comma, so SET needs at least one and a
  // trailing comma is an error. A column set twice is accepted here and refused in PlanUpdate.
  UpdateStatement ParseUpdate() {
    Advance();
    UpdateStatement s;
    s.table = ParseName("a table name");
    ExpectKeyword(u"SET");
    for (;;) {
      Assignment a;
      a.column = ParseName("a column name");
      ExpectSymbol(u"=");
      a.value = ParseValue("a value");
      s.assignments.push_back(std::move(a));
      if (!IsSymbol(u",")) break;
      Advance();
    }
    s.where = ParseOptionalWhere();
    return s;
  }

  DeleteStatement ParseDelete() {
    Advance();
    if (IsSymbol(u"*")) Advance();
    ExpectKeyword(u"FROM");
    DeleteStatement s;
    s.table = ParseName("a table name");
    s.where = ParseOptionalWhere();
    return s;
  }

  Statement ParseAlter() {
    Advance();
    ExpectKeyword(u"TABLE");
    // The table name comes before the word that tells the two forms apart, so it is read first and
    // moved into whichever statement follows.
    Name table = ParseName("a table name");
    if (IsKeyword(u"ALTER")) {
      Advance();
      ExpectKeyword(u"COLUMN");
      AlterColumnStatement s;
      s.table = std::move(table);
      s.column = ParseName("a column name");
      s.type = ParseType();
      return s;
    }
    if (IsKeyword(u"ADD")) {
      Advance();
      ExpectKeyword(u"COLUMN");
      AddColumnStatement s;
      s.table = std::move(table);
      s.column.name = ParseName("a column name");
      s.column.type = ParseType();
      return s;
    }
    Fail("ALTER COLUMN or ADD COLUMN");
  }

  // Without parentheses the column list stays empty, but "()" is an error because ParseName must
  // find a name.
  CreateTableStatement ParseCreate() {
    Advance();
    ExpectKeyword(u"TABLE");
    CreateTableStatement s;
    s.table = ParseName("a table name");
    if (IsSymbol(u"(")) {
      Advance();
      for (;;) {
        ColumnDefinition c;
        c.name = ParseName("a column name");
        c.type = ParseType();
        s.columns.push_back(std::move(c));
        if (!IsSymbol(u",")) break;
        Advance();
      }
      ExpectSymbol(u")");
    }
    return s;
  }

  // An unsigned integer inside a type's parentheses, within [min, max].
  uint16_t ParseTypeNumber(int min, int max, const char* what) {
    const Token& t = Peek();
    // With the point ruled out, a number token holds only the digits 0 to 9, which the subtraction
    // below relies on.
    if (t.kind != Token::Kind::kNumber || t.text.find(u'.') != std::u16string::npos) Fail(what);
    int value = 0;
    for (char16_t c : t.text) {
      value = value * 10 + (c - u'0');
      // Stopping once past max keeps value from overflowing on a long number: with max 255,
      // "25555" stops at 2555 and is then refused.
      if (value > max) break;
    }
    if (value < min || value > max) {
      ThrowSyntax(t.position, std::string(what) + " must be " + std::to_string(min) + " to " +
                                  std::to_string(max) + ", found \"" + ToUtf8(t.spelling) + "\"");
    }
    Advance();
    return static_cast<uint16_t>(value);
  }

  TypeSpec ParseType() {
    const Token& name = Peek();
    std::optional<TypeName> found;
    // Only a bare word can be a type, so a bracketed one is refused even if the word inside is a
    // type name.
    if (name.kind == Token::Kind::kName) found = FindTypeName(name.text);
    if (!found) Fail("a type name");
    // Marks where the type starts, so that the loop at the end can join its tokens: "TEXT ( 50 )"
    // gets the spelling "TEXT(50)".
    const size_t first = at_;
    Advance();
    TypeSpec type_spec;
    type_spec.type = found->type;
    type_spec.auto_increment = found->auto_increment;
    type_spec.position = name.position;
    switch (found->size) {
      case TypeSize::kText:
      case TypeSize::kBinary:
        type_spec.size = 255;
        if (IsSymbol(u"(")) {
          Advance();
          type_spec.size = ParseTypeNumber(1, 255, "a size");
          ExpectSymbol(u")");
        }
        break;
      case TypeSize::kPrecision:
        type_spec.precision = 18;
        if (IsSymbol(u"(")) {
          Advance();
          type_spec.precision = static_cast<uint8_t>(ParseTypeNumber(1, 28, "a precision"));
          if (IsSymbol(u",")) {
            Advance();
            // The upper bound is the precision just read, so (10, 10) is accepted and (10, 12) is
            // refused. With no second number the scale keeps its initial value.
            type_spec.scale =
                static_cast<uint8_t>(ParseTypeNumber(0, type_spec.precision, "a scale"));
          }
          ExpectSymbol(u")");
        }
        break;
      // A "(" after a type without a size is left unread, and the caller reports it as unexpected.
      case TypeSize::kNone: break;
    }
    for (size_t i = first; i < at_; ++i) type_spec.spelling += tokens_[i].spelling;
    return type_spec;
  }

  // Reads one literal, with an optional sign in front of a number. The sign is a token of its own,
  // so "- 5" and "-5" both give -5 with the spelling "-5" and the position of the sign.
  Literal ParseValue(const char* what) {
    const Token& t = Peek();
    Literal v;
    v.position = t.position;
    v.spelling = t.spelling;
    if (IsSymbol(u"-") || IsSymbol(u"+")) {
      const bool negative = t.text == u"-";
      Advance();
      // Demanding a number here keeps the recursion to one level and refuses "--5" and "-NULL".
      if (Peek().kind != Token::Kind::kNumber) Fail("a number");
      Literal n = ParseValue(what);
      // Minus zero is stored as plain zero, as ExactNumber requires.
      n.number.negative = negative && n.number.magnitude != 0;
      n.position = v.position;
      n.spelling = v.spelling + n.spelling;
      return n;
    }
    switch (t.kind) {
      case Token::Kind::kNumber: {
        auto number = ParseExactNumber(t.text);
        if (!number)
          ThrowSyntax(t.position, "number \"" + ToUtf8(t.spelling) + "\" has more than 38 digits");
        v.kind = Literal::Kind::kNumber;
        v.number = *number;
        break;
      }
      case Token::Kind::kText:
        v.kind = Literal::Kind::kText;
        v.text = t.text;
        break;
      case Token::Kind::kDate: {
        auto date = ParseDateLiteral(t.text);
        if (!date) ThrowSyntax(t.position, "invalid date \"" + ToUtf8(t.spelling) + "\"");
        v.kind = Literal::Kind::kDate;
        v.date = *date;
        break;
      }
      case Token::Kind::kName:
        if (SameWord(t.text, u"NULL")) {
          v.kind = Literal::Kind::kNull;
        } else if (SameWord(t.text, u"TRUE") || SameWord(t.text, u"FALSE")) {
          v.kind = Literal::Kind::kBoolean;
          v.boolean = SameWord(t.text, u"TRUE");
        } else {
          Fail(what);
        }
        break;
      default: Fail(what);
    }
    Advance();
    return v;
  }

  // A null result means that there was no WHERE; the planners pass it on to Predicate as it is.
  ExpressionPtr ParseOptionalWhere() {
    if (!IsKeyword(u"WHERE")) return nullptr;
    Advance();
    return ParseCondition(0);
  }

  static ExpressionPtr Binary(Expression::Kind kind, ExpressionPtr left, ExpressionPtr right) {
    auto e = std::make_unique<Expression>();
    e->kind = kind;
    // The position must be read before left is moved away on the next line.
    e->position = left->position;
    e->left = std::move(left);
    e->right = std::move(right);
    return e;
  }

  void CheckNesting(int depth) const {
    if (depth > kMaxNesting) ThrowSyntax(Peek().position, "condition nested too deeply");
  }

  // depth counts enclosing parentheses and NOTs, not operators: a chain of ORs is read by the loop
  // and leaves it unchanged. The chain groups to the left, so "a OR b OR c" becomes (a OR b) OR c.
  ExpressionPtr ParseCondition(int depth) {
    CheckNesting(depth);
    ExpressionPtr left = ParseAnd(depth);
    while (IsKeyword(u"OR")) {
      Advance();
      left = Binary(Expression::Kind::kOr, std::move(left), ParseAnd(depth));
    }
    return left;
  }

  // Called for both sides of an OR, so AND binds tighter: "a OR b AND c" becomes a OR (b AND c).
  ExpressionPtr ParseAnd(int depth) {
    ExpressionPtr left = ParseNot(depth);
    while (IsKeyword(u"AND")) {
      Advance();
      left = Binary(Expression::Kind::kAnd, std::move(left), ParseNot(depth));
    }
    return left;
  }

  // The operand of NOT is another NOT or a whole test, so "NOT a = 1 AND b = 2" becomes (NOT (a =
  // 1)) AND (b = 2). Each NOT goes one level deeper and counts toward the nesting limit.
  ExpressionPtr ParseNot(int depth) {
    CheckNesting(depth);
    if (!IsKeyword(u"NOT")) return ParseTest(depth);
    auto e = std::make_unique<Expression>();
    e->kind = Expression::Kind::kNot;
    e->position = Peek().position;
    Advance();
    e->left = ParseNot(depth + 1);
    return e;
  }

  // Parentheses leave no node in the tree, so "(a)" is still a column here and "(a) = 1" is
  // accepted, while "(a = 1) = 2" is not.
  static bool IsValueExpression(const Expression& e) {
    return e.kind == Expression::Kind::kLiteral || e.kind == Expression::Kind::kColumn;
  }

  std::optional<CompareOp> PeekCompareOp() const {
    if (Peek().kind != Token::Kind::kSymbol) return std::nullopt;
    const std::u16string& s = Peek().text;
    if (s == u"=") return CompareOp::kEqual;
    if (s == u"<>") return CompareOp::kNotEqual;
    if (s == u"<") return CompareOp::kLess;
    if (s == u"<=") return CompareOp::kLessEqual;
    if (s == u">") return CompareOp::kGreater;
    if (s == u">=") return CompareOp::kGreaterEqual;
    return std::nullopt;
  }

  ExpressionPtr ParseTest(int depth) {
    ExpressionPtr left = ParseOperand(depth);
    if (auto op = PeekCompareOp()) {
      // Checked before the operator is consumed, so that the message names the operator as the
      // unexpected token.
      if (!IsValueExpression(*left)) Fail("AND, OR or \")\"");
      Advance();
      ExpressionPtr right = ParseOperand(depth);
      if (!IsValueExpression(*right))
        ThrowSyntax(right->position, "a condition in parentheses cannot be compared");
      ExpressionPtr e = Binary(Expression::Kind::kCompare, std::move(left), std::move(right));
      e->op = *op;
      // Catches "a = 1 = 2" at the second "=", where a plain return would leave the caller to
      // report it with a less exact message.
      if (PeekCompareOp()) Fail("AND, OR or end of condition");
      return e;
    }
    if (IsKeyword(u"IS")) {
      if (!IsValueExpression(*left)) Fail("AND, OR or \")\"");
      Advance();
      auto e = std::make_unique<Expression>();
      e->kind = Expression::Kind::kIsNull;
      e->position = left->position;
      if (IsKeyword(u"NOT")) {
        Advance();
        e->negated = true;
      }
      ExpectKeyword(u"NULL");
      e->left = std::move(left);
      return e;
    }
    // An operand with no operator after it is returned as it is; this is also the way a condition
    // in parentheses comes back.
    return left;
  }

  // A parenthesis starts the condition rules again one level deeper, which is where the nesting
  // limit takes effect.
  ExpressionPtr ParseOperand(int depth) {
    if (IsSymbol(u"(")) {
      Advance();
      ExpressionPtr inner = ParseCondition(depth + 1);
      ExpectSymbol(u")");
      return inner;
    }
    auto e = std::make_unique<Expression>();
    e->position = Peek().position;
    const Token& t = Peek();
    // Makes the same test as ParseName, so that the choice between column and value is settled
    // first. NULL, TRUE and FALSE are reserved and therefore reach ParseValue, which also refuses
    // the other reserved words.
    if (t.kind == Token::Kind::kQuotedName || (t.kind == Token::Kind::kName && !IsReserved(t))) {
      e->kind = Expression::Kind::kColumn;
      e->column = ParseName("a column name");
    } else {
      e->kind = Expression::Kind::kLiteral;
      e->literal = ParseValue("a column name or a value");
    }
    return e;
  }

  std::vector<Token> tokens_;
  size_t at_ = 0;
};

}  // namespace

const char* CompareOpText(CompareOp op) {
  switch (op) {
    case CompareOp::kEqual: return "=";
    case CompareOp::kNotEqual: return "<>";
    case CompareOp::kLess: return "<";
    case CompareOp::kLessEqual: return "<=";
    case CompareOp::kGreater: return ">";
    case CompareOp::kGreaterEqual: return ">=";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

Statement Parse(std::u16string_view statement) { return Parser(statement).Run(); }

}  // namespace jet::sql
