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

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "jet/database/batch_workers.h"
#include "jet/database/database.h"
#include "jet/database/index_check.h"
#include "jet/page/table_def.h"

namespace jet {

class IndexDigestCheck {
 public:
  IndexDigestCheck(const TableDef& table, JetVersion version);
  ~IndexDigestCheck();

  // One live row of the table, with every key column decoded. Its values
  // are taken, and left with those of an earlier row (Database::ScanRows
  // decodes the next row into them): the rows are digested in batches, on
  // other cores while the scan reads the next.
  void AddRow(Row& row);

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
    std::set<std::string> reasons;  // why keys were refused
  };
  // Rows taken from the scan; their values go back to it in turn, keeping
  // their buffers.
  struct Batch {
    std::vector<Row> rows;
    size_t count = 0;
  };

  // Folds the keys of index `k` of every row of `batch`, building them in `key`.
  void DigestIndex(size_t k, const Batch& batch, Bytes& key);
  void StartBatch();

  const TableDef& table_;
  JetVersion version_;
  std::vector<PerIndex> indexes_;
  std::array<Batch, 2> batches_;
  size_t filling_ = 0;  // of batches_
  std::vector<Bytes> keys_;  // one key buffer a worker
  std::unique_ptr<BatchWorkers> workers_;  // started with the first full batch
};

}  // namespace jet
