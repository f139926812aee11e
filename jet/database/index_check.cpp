#include "jet/database/index_check.h"

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/database/database_internal.h"
#include "jet/index/index_key.h"
#include "jet/index/index_pages.h"
#include "util/hex.h"

namespace jet {

namespace {

std::string Where(RowPointer r) { return std::to_string(r.page) + ":" + std::to_string(r.row); }

uint64_t SlotId(RowPointer r) { return static_cast<uint64_t>(r.page) << 8 | r.row; }

bool AllKeyColumnsNull(const TableDef& table, const RealIndex& index,
                       const std::vector<Value>& values) {
  for (const IndexColumn& ic : index.columns) {
    for (size_t i = 0; i < table.columns.size() && i < values.size(); ++i)
      if (table.columns[i].number == ic.column_number && !IsNull(values[i])) return false;
  }
  return true;
}

// What one index must hold for each live row, by the row's slot: the key the
// encoder builds (or why it cannot), and whether the row needs an entry at
// all (an index that ignores nulls may leave out a row whose key columns are
// all null). Rows come in scan order, so the slots ascend; the keys lie back
// to back in one buffer, so a table of a million rows costs a few dozen
// bytes a row rather than a copy of its values.
class ExpectedKeys {
 public:
  void Add(uint64_t slot, const KeyResult& key, bool entry_required) {
    slots_.push_back(slot);
    required_.push_back(entry_required);
    if (!key.ok()) refusal_of_.emplace(slots_.size() - 1, key.refusal);
    keys_.insert(keys_.end(), key.key.begin(), key.key.end());
    key_end_.push_back(keys_.size());
  }

  size_t size() const { return slots_.size(); }
  uint64_t slot(size_t i) const { return slots_[i]; }
  bool entry_required(size_t i) const { return required_[i]; }
  std::span<const uint8_t> key(size_t i) const {
    const size_t begin = i == 0 ? 0 : key_end_[i - 1];
    return std::span(keys_).subspan(begin, key_end_[i] - begin);
  }
  // Why the encoder refuses the row's key; nullptr when it builds it.
  const std::string* refusal(size_t i) const {
    const auto found = refusal_of_.find(i);
    return found == refusal_of_.end() ? nullptr : &found->second;
  }
  // The position of the row at `slot`, or size() when no live row has it.
  size_t Find(uint64_t slot) const {
    const auto at = std::lower_bound(slots_.begin(), slots_.end(), slot);
    return at != slots_.end() && *at == slot ? static_cast<size_t>(at - slots_.begin()) : size();
  }

 private:
  std::vector<uint64_t> slots_;
  std::vector<bool> required_;
  std::vector<size_t> key_end_;
  Bytes keys_;
  std::map<size_t, std::string> refusal_of_;
};

}  // namespace

IndexCheckReport CheckTableIndexes(Database& db, const TableDef& table) {
  IndexCheckReport report;
  if (table.real_indexes.empty()) return report;
  const JetVersion version = db.header().version;
  // Only the key columns are decoded: long values are never read.
  std::vector<bool> key_columns(table.columns.size(), false);
  for (const RealIndex& index : table.real_indexes)
    for (const IndexColumn& ic : index.columns)
      for (size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].number == ic.column_number) key_columns[i] = true;
  std::vector<ExpectedKeys> expected(table.real_indexes.size());
  db.ScanRows(
      table,
      [&](const Row& row) {
        for (size_t k = 0; k < table.real_indexes.size(); ++k) {
          const RealIndex& index = table.real_indexes[k];
          const bool left_out = index.IgnoresNulls() && AllKeyColumnsNull(table, index, row.values);
          expected[k].Add(SlotId(row.location), EncodeIndexKey(table, index, row.values, version),
                          !left_out);
        }
        return true;
      },
      &key_columns);
  std::set<std::string> reasons;
  for (size_t k = 0; k < table.real_indexes.size(); ++k) {
    const RealIndex& index = table.real_indexes[k];
    const ExpectedKeys& rows = expected[k];
    // Each problem line begins "index N: ".
    const std::string prefix = "index " + std::to_string(index.number) + ": ";
    IndexCheckCounts counts;
    counts.index_number = index.number;
    IndexScan scan;
    try {
      scan = ScanIndex(PagerOf(db), version, index.root_page, table.tdef_page);
    } catch (const Error& e) {
      report.problems.push_back(prefix + e.what());
      report.counts.push_back(counts);
      continue;
    }
    for (auto& p : scan.problems) report.problems.push_back(prefix + p);
    counts.entries = scan.entries.size();
    std::vector<uint8_t> entries_of(rows.size(), 0);
    for (const LeafEntry& entry : scan.entries) {
      const size_t at = rows.Find(SlotId(entry.row));
      if (at == rows.size()) {
        report.problems.push_back(prefix + "entry on page " + std::to_string(entry.page) +
                                  " points at " + Where(entry.row) + ", which is not a live row");
        continue;
      }
      if (++entries_of[at] > 1) {
        entries_of[at] = 2;  // stays above one however many more there are
        report.problems.push_back(prefix + "row " + Where(entry.row) + " has more than one entry");
        continue;
      }
      if (const std::string* refusal = rows.refusal(at)) {
        ++counts.keys_refused;
        reasons.insert(*refusal);
        continue;
      }
      if (std::ranges::equal(rows.key(at), entry.key)) {
        ++counts.keys_equal;
      } else {
        report.problems.push_back(prefix + "row " + Where(entry.row) + " has key " +
                                  util::ToHex(entry.key) + ", its values give " +
                                  util::ToHex(rows.key(at)));
      }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      if (entries_of[i] != 0 || !rows.entry_required(i)) continue;
      const uint64_t slot = rows.slot(i);
      RowPointer r{static_cast<uint32_t>(slot >> 8), static_cast<uint8_t>(slot & 0xFF)};
      report.problems.push_back(prefix + "row " + Where(r) + " has no entry");
    }
    report.counts.push_back(counts);
  }
  report.not_checked.assign(reasons.begin(), reasons.end());
  return report;
}

}  // namespace jet
