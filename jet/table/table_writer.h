// Row changes of one table inside a change: insert, update and delete, with
// every index of the table kept exact, long values written and freed, and the
// table definition's row count, autonumber and index counts kept current.
//
// A call either does all of its work or throws before it has edited a page
// (duplicate key, required value missing, a key the encoder cannot make, a
// value that does not fit its column), so a caller that runs several calls in
// one change and abandons the change on the first error never half-runs a
// statement.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "jet/base/value.h"
#include "jet/database/database.h"
#include "jet/page/change.h"
#include "jet/page/table_def.h"

namespace jet {

class TableWriter {
 public:
  // Reads the table's definition as the change sees it. Throws
  // Error(kReadOnly) for Jet 3 tables.
  TableWriter(Database& db, Change& change, uint32_t tdef_page);
  ~TableWriter();

  const TableDef& table() const;

  // Inserts a row; `values` in the order of table().columns. An autonumber
  // column given NULL takes the next number. Returns the row's header slot.
  // Throws Error(kConstraint) "duplicate key" / "required", Error(kUnsupported)
  // for a key that cannot be encoded, Error(kInvalidArgument) for a value
  // that does not fit its column.
  RowPointer Insert(std::vector<Value> values);

  // Replaces the values of the row at its header slot `row` (all columns, in
  // table().columns order). Index entries keep pointing at the header slot.
  void Update(RowPointer row, std::vector<Value> values);
  // Update with the row's stored values, but `values[k]` in the column at
  // display index `columns[k]`.
  void UpdateColumns(RowPointer row, std::span<const size_t> columns,
                     std::span<const Value> values);

  // Deletes the row at its header slot, with its long values and index entries.
  void Delete(RowPointer row);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace jet
