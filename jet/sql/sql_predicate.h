// A WHERE condition bound to one table: every column name resolved and every
// comparison's types checked when it is compiled, before any row is read, so
// that a statement with a bad condition fails before it has touched a row.
//
// Evaluation follows three-valued logic: a comparison with NULL is unknown,
// NOT unknown is unknown, AND / OR as in SQL; a row matches only when the
// condition is true.
//
// Comparisons:
//   number with number   by value, exactly for Byte, Integer, Long, Currency,
//                        Decimal, Yes/No (True = -1, False = 0) and number
//                        literals (Currency 1.5 = 1.5000, always); a Single or
//                        Double column compares as a double against the literal
//                        read as a double (a Single 0.1 is not 0.1, as in Jet)
//   date with date       by time, #…# literals included; a date with a number
//                        by its stored day count
//   text with text       see sql_text_compare.h; Text and Memo alike
// Anything else (text with a number or a date) is Error(kInvalidArgument)
// "data type mismatch in criteria expression"; a Binary, OLE or GUID column
// may only be tested with IS [NOT] NULL (Error(kUnsupported) otherwise).
// A lone operand is a condition when it is a number (true unless 0) or NULL:
// WHERE [Yes/No column], WHERE True.
#pragma once

#include <memory>
#include <vector>

#include "jet/database/database.h"
#include "jet/page/table_def.h"
#include "jet/sql/sql_ast.h"

namespace jet::sql {

class Predicate {
 public:
  // `where` null: every row matches. Throws Error(kNotFound) for a column the
  // table lacks, kInvalidArgument / kUnsupported as above.
  Predicate(const Expression* where, const TableDef& table, std::u16string_view table_name);
  ~Predicate();
  Predicate(Predicate&&) noexcept;
  Predicate& operator=(Predicate&&) noexcept;

  // `row` holds the values of the table the predicate was compiled for, in
  // display order (columns the predicate does not read may be NULL).
  bool Matches(const Row& row) const;

  // One flag per column in display order: the columns Matches reads.
  const std::vector<bool>& columns_read() const { return columns_read_; }

  struct Node;

 private:
  std::unique_ptr<Node> root_;
  std::vector<bool> columns_read_;
};

// Compiles and evaluates in one call, for one-off checks and tests.
bool Matches(const Expression& where, const TableDef& table, const Row& row);

// The column `name` of `table` (as Jet compares names) as its display index;
// throws Error(kNotFound) "no column named C in table T".
size_t ResolveColumn(const TableDef& table, std::u16string_view table_name, const Name& name);

}  // namespace jet::sql
