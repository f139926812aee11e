// The whole-file check behind `jet verify`: the structure every change relies
// on (structure_check.h), and for every table of the catalog: its definition
// reads, every row decodes with every long value it holds, and every index
// agrees with the rows (index_check.h). Problems are collected,
// not thrown, so that one damaged table does not hide the state of the
// others. A file passes when it agrees with itself; this is what an
// interrupted change without its journal (a lost or deleted journal) must
// not get past.
#pragma once

#include <string>
#include <vector>

#include "jet/database/database.h"

namespace jet {

struct TableCheck {
  std::u16string name;
  size_t rows = 0;
  size_t indexes = 0;
  std::vector<std::string> problems;
  std::vector<std::string> not_checked;  // keys the index encoder refuses, by reason
  bool ok() const { return problems.empty(); }
};

struct DatabaseCheckReport {
  std::vector<TableCheck> tables;  // catalog order
  // Problems of the file as a whole, not of one table.
  std::vector<std::string> problems;
  size_t failed_tables() const;
  bool ok() const { return problems.empty() && failed_tables() == 0; }
};

DatabaseCheckReport CheckDatabase(Database& db);

}  // namespace jet
