// SELECT over the reader: a keyset result, as a keyset cursor opens it. The
// matching rows are found once, when the result is made; each keeps its row
// location (the key a later update or delete would use) and the values of
// the selected columns. RecordCount is therefore exact from the start.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "jet/database/database.h"
#include "jet/page/table_def.h"
#include "jet/sql/sql_ast.h"

namespace jet::sql {

struct ResultSet {
  std::u16string table;                  // as the catalog spells it
  std::vector<Column> columns;           // the selected columns, in the order selected
  std::vector<RowPointer> keys;          // one per row: the row's header slot
  std::vector<std::vector<Value>> rows;  // one per key, values in `columns` order

  size_t RecordCount() const { return keys.size(); }
};

// Throws Error(kNotFound) for a table or column that does not exist, the
// errors of Predicate for a bad condition (all before any row is read), and
// the reader's errors for a damaged table.
ResultSet Select(Database& db, const SelectStatement& statement);

// The table a statement names; Error(kNotFound) "no table named T".
const CatalogEntry& FindTableOrThrow(const Database& db, const Name& table);

}  // namespace jet::sql
