// The long values of a table's rows read in the order of the pages that hold
// them, for a check that reads every value: in row order, a long-value page
// that holds the values of rows far apart (the last segment of a chain, then
// single values put where it left room) is read once for each of them, as
// the cache lets it go in between. The scan keeps only the part of each
// value's header that a value stored outside the row uses (its length and
// kind, and its first row); Finish then reads the values by their first row,
// ascending, each exactly as Database::ReadLongValue reads it, so that a
// value reads whole here if and only if it does there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jet/database/database.h"
#include "jet/page/row_codec.h"

namespace jet {

class LongValueSweep {
 public:
  explicit LongValueSweep(Database& db) : db_(db) {}

  // The reader to scan the rows with: a value stored in the row it reads at
  // once; of one stored outside the row it keeps the header and gives no
  // bytes, so the row's value is empty until Finish has read it.
  LongValueReader Reader();

  // Reads every value kept, then forgets them. Throws as ReadLongValue.
  void Finish();

 private:
  // Values kept before they are read: 16 MB. A table with more long values
  // reads them a batch at a time, and a page that holds values of two
  // batches is read once per batch.
  static constexpr size_t kBatch = size_t{1} << 21;

  Database& db_;
  // The first row (as stored, page << 8 | row) in the high half, so that
  // they sort by page; the length and kind in the low half.
  std::vector<uint64_t> values_;
};

}  // namespace jet
