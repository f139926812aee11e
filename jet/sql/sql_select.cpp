/*
 * Runs a SELECT in one pass over the table. Names are resolved and the condition compiled first,
 * so their errors surface before the scan; each matching row then adds its location to keys and
 * its selected values to rows, keeping the two in step.
 */
#include "jet/sql/sql_select.h"

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/sql/sql_predicate.h"

namespace jet::sql {

const CatalogEntry& FindTableOrThrow(const Database& db, const Name& table) {
  const CatalogEntry* entry = db.FindTable(table.text);
  if (entry == nullptr) throw Error(ErrorKind::kNotFound, "no table named " + ToUtf8(table.text));
  return *entry;
}

ResultSet Select(Database& db, const SelectStatement& statement) {
  const CatalogEntry& entry = FindTableOrThrow(db, statement.table);
  const TableDef table = db.ReadTableDef(entry.id);

  std::vector<size_t> selected;
  if (statement.all_columns) {
    for (size_t i = 0; i < table.columns.size(); ++i) selected.push_back(i);
  } else {
    for (const Name& name : statement.columns)
      selected.push_back(ResolveColumn(table, entry.name, name));
  }
  const Predicate predicate(statement.where.get(), table, entry.name);

  std::vector<bool> decode = predicate.columns_read();
  // Columns needed by the condition or the output are both decoded: selecting column 3 with a
  // condition on column 1 flags 1 and 3, yet only 3 reaches the result.
  for (size_t i : selected) decode[i] = true;

  ResultSet result;
  result.table = entry.name;
  for (size_t i : selected) result.columns.push_back(table.columns[i]);
  db.ScanRows(
      table,
      [&](const Row& row) {
        if (!predicate.Matches(row)) return true;
        result.keys.push_back(row.location);
        std::vector<Value> values;
        values.reserve(selected.size());
        for (size_t i : selected) values.push_back(row.values[i]);
        result.rows.push_back(std::move(values));
        return true;
      },
      &decode);
  return result;
}

}  // namespace jet::sql
