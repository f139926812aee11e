// The whole of a database as the engine reads it: the user tables in
// catalog order, each column's definition and properties, and every row.
// Two upgraded files are the same when their snapshots are.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/database/database.h"

namespace jet::testing {

struct TableSnapshot {
  std::u16string name;
  // "name TYPE length flags R<Required> Z<AllowZeroLength>", "-" for a
  // property the column does not carry.
  std::vector<std::string> columns;
  std::vector<std::vector<Value>> rows;
  bool operator==(const TableSnapshot&) const = default;
};

std::vector<TableSnapshot> SnapshotTables(Database& db);

// Success when the two are equal; otherwise says the first table that differs
// and how.
::testing::AssertionResult SameTables(const std::vector<TableSnapshot>& got,
                                      const std::vector<TableSnapshot>& want);

}  // namespace jet::testing
