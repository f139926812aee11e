/*
 * Reads a database's user tables into plain values and compares two such readings. Columns are
 * flattened to one line of text each, so that a mismatch can be printed as it is, while rows stay
 * as values. The comparison goes by position and stops at the first difference, so the order of
 * tables, columns and rows counts as well as their content.
 */
#include "tests/support/table_snapshot.h"

#include "jet/table/schema_ops.h"
#include "util/utf8.h"

namespace jet::testing {

std::vector<TableSnapshot> SnapshotTables(Database& db) {
  std::vector<TableSnapshot> tables;
  for (const CatalogEntry& entry : db.Tables()) {
    if (entry.is_system) continue;
    TableSnapshot snapshot{entry.name, {}, {}};
    const TableDef def = db.ReadTableDef(entry.id);
    for (const Column& c : def.columns) {
      // Both properties are optional: one that is absent gives "-", which keeps it distinct from
      // one that is present with the value 0.
      const auto required = ColumnProperty(db, entry.name, c.name, u"Required");
      const auto zero_length = ColumnProperty(db, entry.name, c.name, u"AllowZeroLength");
      snapshot.columns.push_back(util::ToUtf8(c.name) + " " + ColumnTypeName(c.type) + " " +
                                 std::to_string(c.length) + " " + std::to_string(c.flags) + " R" +
                                 (required ? std::to_string(*required) : "-") + " Z" +
                                 (zero_length ? std::to_string(*zero_length) : "-"));
    }
    db.ScanRows(def, [&](const Row& row) {
      snapshot.rows.push_back(row.values);
      return true;
    });
    tables.push_back(std::move(snapshot));
  }
  return tables;
}

::testing::AssertionResult SameTables(const std::vector<TableSnapshot>& got,
                                      const std::vector<TableSnapshot>& want) {
  // Equal counts are needed before the loop, which indexes both vectors with the same i.
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " tables, want " << want.size();
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i].name != want[i].name)
      return ::testing::AssertionFailure() << "table " << i << " is " << util::ToUtf8(got[i].name)
                                           << ", want " << util::ToUtf8(want[i].name);
    if (got[i].columns != want[i].columns)
      return ::testing::AssertionFailure() << "columns of " << util::ToUtf8(want[i].name) << ": "
                                           << ::testing::PrintToString(got[i].columns) << ", want "
                                           << ::testing::PrintToString(want[i].columns);
    // Names and columns matched by now, so the message needs only the table; the differing values
    // are not printed.
    if (!(got[i].rows == want[i].rows))
      return ::testing::AssertionFailure() << "rows of " << util::ToUtf8(want[i].name) << " differ";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace jet::testing
