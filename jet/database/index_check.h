// Checks the real indexes of one table against its rows: every index must
// hold exactly one entry per live row (rows whose key columns are all null
// are left out when the index ignores nulls), in strictly ascending order
// (ties by page, then row), each pointing at its row's header slot with the
// key the encoder builds from that row. Problems are collected, not thrown:
// a damaged tree is reported and the other indexes are still checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/database/database.h"
#include "jet/page/table_def.h"

namespace jet {

struct IndexCheckCounts {
  uint32_t index_number = 0;
  size_t entries = 0;       // leaf entries read
  size_t keys_equal = 0;    // entries whose key equals the encoder's
  size_t keys_refused = 0;  // entries whose key the encoder cannot build
};

struct IndexCheckReport {
  std::vector<std::string> problems;  // the file disagrees with itself
  // Keys that could not be compared because the encoder refuses them, one
  // line per distinct reason.
  std::vector<std::string> not_checked;
  std::vector<IndexCheckCounts> counts;  // one per real index
  bool ok() const { return problems.empty(); }
};

IndexCheckReport CheckTableIndexes(Database& db, const TableDef& table);

}  // namespace jet
