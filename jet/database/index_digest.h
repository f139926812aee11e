// The index check of a whole-file check in memory that does not grow with
// the table. It is fed the rows of the table's one scan and, per index,
// folds the (row slot, key) pairs the rows call for into a digest; it then
// walks each tree once and folds its leaf entries the same way. Equal counts
// and digests, with the tree walk's own checks (order, links, node entries),
// mean the index holds exactly one entry per row with the row's key: what
// CheckTableIndexes establishes by keeping every key. When they differ the
// index disagrees with its rows, and CheckTableIndexes, which keeps them,
// names where.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "jet/database/database.h"
#include "jet/database/index_check.h"
#include "jet/page/table_def.h"

namespace jet {

class IndexDigestCheck {
 public:
  IndexDigestCheck(const TableDef& table, JetVersion version);

  // One live row of the table, with every key column decoded.
  void AddRow(const Row& row);

  struct Result {
    IndexCheckReport report;  // counts, what could not be checked, tree problems
    bool agrees = true;       // false: an index disagrees with its rows
  };
  // Walks every index tree once.
  Result Finish(Pager& pager);

 private:
  struct Digest {
    uint64_t sum = 0;
    uint64_t mix = 0;
    size_t count = 0;
    void Add(uint64_t h) {
      sum += h;
      mix ^= h * 0x9E3779B97F4A7C15ull;
      ++count;
    }
    bool operator==(const Digest&) const = default;
  };
  struct PerIndex {
    Digest rows;
    // Rows whose key the encoder refuses, and rows an index that ignores
    // nulls may leave out; both few in any real table, by slot, ascending.
    std::vector<uint64_t> refused;
    std::vector<uint64_t> optional;
    Bytes null_key;  // the key of a row whose key columns are all null
  };

  const TableDef& table_;
  JetVersion version_;
  std::vector<PerIndex> indexes_;
  std::set<std::string> reasons_;
  Bytes key_;  // the key being built, its capacity kept from row to row
};

}  // namespace jet
