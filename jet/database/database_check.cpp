#include "jet/database/database_check.h"

#include "jet/base/error.h"
#include "jet/database/index_check.h"
#include "jet/database/index_digest.h"
#include "jet/database/structure_check.h"

namespace jet {

size_t DatabaseCheckReport::failed_tables() const {
  size_t failed = 0;
  for (const TableCheck& t : tables) failed += t.ok() ? 0 : 1;
  return failed;
}

namespace {

// One scan of the table's rows, and one walk of each index tree: the rows
// feed the indexes' digests as they are read (index_digest.h), so that the
// memory the check takes does not grow with the table.
void CheckTable(Database& db, const CatalogEntry& entry, TableCheck& check) {
  const TableDef table = db.ReadTableDef(entry.id);
  IndexDigestCheck digests(table, db.header().version);
  // Reading every row decodes every value and follows every long-value chain.
  db.ScanRows(table, [&](Row& row) {
    ++check.rows;
    digests.AddRow(row);
    return true;
  });
  IndexDigestCheck::Result digested = digests.Finish(db.pager());
  // An index that disagrees with its rows is checked again entry by entry,
  // which keeps every key, to name the rows and entries that differ.
  const IndexCheckReport report =
      digested.agrees ? std::move(digested.report) : CheckTableIndexes(db, table);
  check.indexes = report.counts.size();
  check.problems.insert(check.problems.end(), report.problems.begin(), report.problems.end());
  check.not_checked = report.not_checked;
}

}  // namespace

DatabaseCheckReport CheckDatabase(Database& db) {
  DatabaseCheckReport report;
  report.problems = CheckStructure(db);
  for (const CatalogEntry& entry : db.Tables()) {
    TableCheck& check = report.tables.emplace_back();
    check.name = entry.name;
    try {
      CheckTable(db, entry, check);
    } catch (const Error& e) {
      check.problems.emplace_back(e.what());
    }
  }
  return report;
}

}  // namespace jet
