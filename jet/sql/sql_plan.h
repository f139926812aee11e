// Turns a parsed statement into what carrying it out takes, checked against
// the database: the table and columns resolved, every value converted to its
// column's type, and for UPDATE and DELETE every target row found, all
// before anything is written. A plan is plain data, so that the write side
// applies it inside one change without consulting the SQL again:
//
//   InsertPlan       TableWriter::Insert(values)
//   UpdatePlan       TableWriter::UpdateColumns(rows[i], assigned, values) for each i
//   DeletePlan       TableWriter::Delete(rows[i]) for each i
//   AddColumnPlan    AddColumn(db, table, column)
//   AlterColumnPlan  change the column's type (TEXT(n) <-> MEMO and the like)
//   CreateTablePlan  CreateTable(db, table), then AddColumn for each column
//
// A SELECT plans to its result set.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "jet/database/database.h"
#include "jet/sql/sql_ast.h"
#include "jet/sql/sql_select.h"
#include "jet/table/schema_ops.h"

namespace jet::sql {

struct InsertPlan {
  uint32_t tdef_page = 0;
  std::u16string table;
  std::vector<Value> values;  // display order; NULL for columns not named
};

struct UpdatePlan {
  uint32_t tdef_page = 0;
  std::u16string table;
  std::vector<size_t> assigned;  // display indexes of the columns SET
  std::vector<Value> values;     // the value each of them is set to
  // The matching rows, in page order: only their places are kept, so that an
  // UPDATE of many rows holds little more than its rows' numbers.
  std::vector<RowPointer> rows;
};

struct DeletePlan {
  uint32_t tdef_page = 0;
  std::u16string table;
  std::vector<RowPointer> rows;
};

struct AddColumnPlan {
  std::u16string table;
  NewColumn column;
};

struct AlterColumnPlan {
  uint32_t tdef_page = 0;
  std::u16string table;
  std::u16string column;  // as the table spells it
  TypeSpec type;
};

struct CreateTablePlan {
  std::u16string table;
  std::vector<NewColumn> columns;  // may be empty
};

using Plan = std::variant<ResultSet, InsertPlan, UpdatePlan, DeletePlan, AddColumnPlan,
                          AlterColumnPlan, CreateTablePlan>;

// Throws Error(kNotFound) for a missing table or column, Error(kExists) for
// a table or column that ADD COLUMN / CREATE TABLE would duplicate or a
// column named twice, Error(kInvalidArgument) for a value its column cannot
// take, and the errors of Predicate for a bad condition.
Plan PlanStatement(Database& db, const Statement& statement);

// A literal as the value `column` stores. NULL stays NULL. Numbers go into
// number columns when they fit exactly (no rounding: 2.5 into a Long, or a
// fifth decimal into a Currency, is refused); True / False into Yes/No (and
// as -1 / 0 into numbers); text only into Text and Memo; dates into Date/Time.
// Throws Error(kInvalidArgument) naming the column otherwise.
Value ColumnValue(const Literal& literal, const Column& column);

// The column ADD COLUMN or CREATE TABLE makes. Error(kUnsupported) for types
// the schema operations cannot make yet (Binary, Decimal).
NewColumn ToNewColumn(const ColumnDefinition& definition);

}  // namespace jet::sql
