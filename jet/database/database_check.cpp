#include "jet/database/database_check.h"

#include "jet/base/error.h"
#include "jet/database/database_internal.h"
#include "jet/database/index_check.h"
#include "jet/database/index_digest.h"
#include "jet/database/long_value_sweep.h"
#include "jet/database/structure_check.h"

namespace jet {

size_t DatabaseCheckReport::failed_tables() const {
  size_t failed = 0;
  for (const TableCheck& t : tables) failed += t.ok() ? 0 : 1;
  return failed;
}

namespace {

// Whether an index of the table has a MEMO or OLE key column, whose values
// its digests need as the rows are read.
bool IndexesLongValues(const TableDef& table) {
  for (const RealIndex& index : table.real_indexes)
    for (const IndexColumn& ic : index.columns)
      for (const Column& column : table.columns)
        if (column.number == ic.column_number && IsLongValueType(column.type)) return true;
  return false;
}

// One scan of the table's rows, and one walk of each index tree: the rows
// feed the indexes' digests as they are read (index_digest.h), so that the
// memory the check takes does not grow with the table. With a `sweep`, the
// long values the rows hold are read after the scan, in page order.
void CheckTable(Database& db, const CatalogEntry& entry, TableCheck& check, LongValueSweep* sweep) {
  const TableDef table = db.ReadTableDef(entry.id);
  IndexDigestCheck digests(table, db.header().version);
  const LongValueReader long_values = sweep ? sweep->Reader() : LongValueReader();
  // Reading every row decodes every value and follows every long-value chain.
  db.ScanRows(
      table,
      [&](const Row& row) {
        ++check.rows;
        digests.AddRow(row);
        return true;
      },
      nullptr, sweep ? &long_values : nullptr);
  if (sweep) sweep->Finish();
  IndexDigestCheck::Result digested = digests.Finish(PagerOf(db));
  // An index that disagrees with its rows is checked again entry by entry,
  // which keeps every key, to name the rows and entries that differ.
  const IndexCheckReport report =
      digested.agrees ? std::move(digested.report) : CheckTableIndexes(db, table);
  check.indexes = report.counts.size();
  check.problems.insert(check.problems.end(), report.problems.begin(), report.problems.end());
  check.not_checked = report.not_checked;
}

// The table's check reading its long values in page order, which reads each
// page once. A table where anything fails is checked again in row order, so
// that its findings (which row, after how many) are those of the row order.
// Jet 3 text is checked in row order only: decoding a MEMO value in its code
// page may fail, and the sweep reads the values without decoding them.
void CheckTableOnce(Database& db, const CatalogEntry& entry, TableCheck& check) {
  try {
    if (!db.header().IsJet3() && !IndexesLongValues(db.ReadTableDef(entry.id))) {
      LongValueSweep sweep(db);
      TableCheck swept = check;
      CheckTable(db, entry, swept, &sweep);
      check = std::move(swept);
      return;
    }
  } catch (const Error&) {
    // Checked again below in row order, which names the failure as that
    // order meets it.
  }
  try {
    CheckTable(db, entry, check, nullptr);
  } catch (const Error& e) {
    check.problems.emplace_back(e.what());
  }
}

}  // namespace

DatabaseCheckReport CheckDatabase(Database& db) {
  DatabaseCheckReport report;
  report.problems = CheckStructure(db);
  for (const CatalogEntry& entry : db.Tables()) {
    TableCheck& check = report.tables.emplace_back();
    check.name = entry.name;
    CheckTableOnce(db, entry, check);
  }
  return report;
}

}  // namespace jet
