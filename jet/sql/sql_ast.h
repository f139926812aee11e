// The statements of the SQL subset, as the parser hands them on. Names are
// kept as written (brackets removed); nothing here has looked at a database
// yet: binding a statement to a table is the job of the executor.
//
// Every node carries the character offset (0-based, a surrogate pair counting
// as one character) where it starts in the statement text, so that later
// errors can point at it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "jet/base/value.h"
#include "jet/sql/sql_number.h"

namespace jet::sql {

struct Name {
  std::u16string text;
  size_t position = 0;
};

struct Literal {
  enum class Kind : uint8_t { kNull, kBoolean, kNumber, kText, kDate };
  Kind kind = Kind::kNull;
  bool boolean = false;  // kBoolean
  ExactNumber number;    // kNumber, sign included
  std::u16string text;   // kText
  DateTime date;         // kDate, stored as Jet stores dates
  size_t position = 0;
  std::u16string spelling;  // as written, for messages
};

enum class CompareOp : uint8_t { kEqual, kNotEqual, kLess, kLessEqual, kGreater, kGreaterEqual };
const char* CompareOpText(CompareOp op);

struct Expression;
using ExpressionPtr = std::unique_ptr<Expression>;

struct Expression {
  enum class Kind : uint8_t {
    kLiteral,  // literal
    kColumn,   // column
    kCompare,  // left op right
    kIsNull,   // left IS NULL, or IS NOT NULL when negated
    kNot,      // NOT left
    kAnd,      // left AND right
    kOr,       // left OR right
  };
  Kind kind = Kind::kLiteral;
  size_t position = 0;
  Literal literal;
  Name column;
  CompareOp op = CompareOp::kEqual;
  bool negated = false;
  ExpressionPtr left;
  ExpressionPtr right;
};

// A column type as the DDL spells it, resolved to the type Jet stores.
struct TypeSpec {
  ColumnType type = ColumnType::kText;
  uint16_t size = 0;            // TEXT: characters; BINARY: bytes; else 0
  bool auto_increment = false;  // COUNTER / AUTOINCREMENT (a Long)
  uint8_t precision = 0;        // DECIMAL
  uint8_t scale = 0;            // DECIMAL
  std::u16string spelling;      // as written, e.g. u"Text(255)"
  size_t position = 0;
};

struct ColumnDefinition {
  Name name;
  TypeSpec type;
};

struct SelectStatement {
  Name table;
  bool all_columns = false;   // SELECT *
  std::vector<Name> columns;  // otherwise, in the order written
  ExpressionPtr where;        // null: every row
};

struct InsertStatement {
  Name table;
  std::vector<Name> columns;  // empty: every column in display order
  std::vector<Literal> values;
};

struct Assignment {
  Name column;
  Literal value;
};

struct UpdateStatement {
  Name table;
  std::vector<Assignment> assignments;
  ExpressionPtr where;
};

struct DeleteStatement {
  Name table;
  ExpressionPtr where;
};

struct AlterColumnStatement {
  Name table;
  Name column;
  TypeSpec type;
};

struct AddColumnStatement {
  Name table;
  ColumnDefinition column;
};

struct CreateTableStatement {
  Name table;
  std::vector<ColumnDefinition> columns;  // may be empty: a table with no columns
};

using Statement = std::variant<SelectStatement, InsertStatement, UpdateStatement, DeleteStatement,
                               AlterColumnStatement, AddColumnStatement, CreateTableStatement>;

}  // namespace jet::sql
