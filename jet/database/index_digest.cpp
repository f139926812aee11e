/*
 * Compares a table's indexes with its rows through digests instead of stored keys. AddRow turns
 * each scanned row into one hash per index and adds it to that index's expected digest, setting
 * aside by slot the rows whose key is refused or whose entry is optional. Finish then walks the
 * trees, sorts entries by the same slots and folds the rest into a second digest to compare. All
 * rows must therefore be added before Finish.
 */
#include "jet/database/index_digest.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "jet/base/error.h"
#include "jet/index/index_key.h"
#include "jet/index/index_pages.h"

namespace jet {
namespace {

// Page 5, row 3 gives 0x503, so numeric order is page order, then row order.
uint64_t SlotId(RowPointer r) { return static_cast<uint64_t>(r.page) << 8 | r.row; }

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// One (slot, key) pair as the digests fold it: the key's bytes eight at a
// time, each word mixed into the hash, then its length and the slot, so that
// a key moved to another row counts as a change.
uint64_t PairHash(uint64_t slot, std::span<const uint8_t> key) {
  uint64_t h = Mix(slot);
  size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, key.data() + i, 8);
    h = Mix(h ^ word);
  }
  // The unused tail bytes stay zero, so the length is what separates a key 01 from a key 01 00.
  uint64_t tail = 0;
  if (i < key.size()) std::memcpy(&tail, key.data() + i, key.size() - i);
  return Mix(h ^ tail ^ (static_cast<uint64_t>(key.size()) << 56));
}

bool AllKeyColumnsNull(const TableDef& table, const RealIndex& index,
                       const std::vector<Value>& values) {
  for (const IndexColumn& ic : index.columns)
    for (size_t i = 0; i < table.columns.size() && i < values.size(); ++i)
      if (table.columns[i].number == ic.column_number && !IsNull(values[i])) return false;
  return true;
}

// The binary search relies on AddRow having received the rows in ascending slot order, as ScanRows
// visits them.
bool Contains(const std::vector<uint64_t>& ascending, uint64_t slot) {
  return std::binary_search(ascending.begin(), ascending.end(), slot);
}

}  // namespace

// Keeps a reference to `table`, which must outlive this object.
IndexDigestCheck::IndexDigestCheck(const TableDef& table, JetVersion version)
    : table_(table), version_(version), indexes_(table.real_indexes.size()) {
  const std::vector<Value> nulls(table.columns.size());
  for (size_t k = 0; k < indexes_.size(); ++k)
    indexes_[k].null_key = EncodeIndexKey(table, table.real_indexes[k], nulls, version).key;
}

void IndexDigestCheck::AddRow(const Row& row) {
  const uint64_t slot = SlotId(row.location);
  for (size_t k = 0; k < indexes_.size(); ++k) {
    const RealIndex& index = table_.real_indexes[k];
    PerIndex& expected = indexes_[k];
    if (index.IgnoresNulls() && AllKeyColumnsNull(table_, index, row.values)) {
      expected.optional.push_back(slot);
      continue;
    }
    // AppendIndexKey adds to the buffer, so the previous key must go first.
    key_.clear();
    std::string refusal = AppendIndexKey(table_, index, row.values, version_, key_);
    if (!refusal.empty()) {
      expected.refused.push_back(slot);
      reasons_.insert(std::move(refusal));
      continue;
    }
    // Sum and xor ignore order, so rows in page order can match entries in key order.
    expected.rows.Add(PairHash(slot, key_));
  }
}

IndexDigestCheck::Result IndexDigestCheck::Finish(Pager& pager) {
  Result result;
  for (size_t k = 0; k < indexes_.size(); ++k) {
    const RealIndex& index = table_.real_indexes[k];
    const PerIndex& expected = indexes_[k];
    // Each problem line begins "index N: ".
    const std::string prefix = "index " + std::to_string(index.number) + ": ";
    IndexCheckCounts counts;
    counts.index_number = index.number;
    Digest entries;
    bool optional_keys_agree = true;
    bool walked = true;
    try {
      const std::vector<std::string> problems = VisitIndexLeaves(
          pager, version_, index.root_page, table_.tdef_page, [&](const LeafEntryView& entry) {
            ++counts.entries;
            const uint64_t slot = SlotId(entry.row);
            if (Contains(expected.refused, slot)) {
              ++counts.keys_refused;
            } else if (Contains(expected.optional, slot)) {
              // An optional row's entry may be absent, but one that is present must carry the
              // all-null key.
              if (std::ranges::equal(entry.key, expected.null_key))
                ++counts.keys_equal;
              else
                optional_keys_agree = false;
            } else {
              // An entry for a slot that is no live row lands here too and upsets the comparison.
              entries.Add(PairHash(slot, entry.key));
            }
            return true;
          });
      for (const std::string& p : problems) result.report.problems.push_back(prefix + p);
    } catch (const Error& e) {
      // A tree that cannot be walked is named as it is; comparing what was
      // read of it with the rows would say nothing more.
      result.report.problems.push_back(prefix + e.what());
      walked = false;
    }
    // A failed walk leaves `agrees` alone, since its problem is already reported.
    if (!walked) {
    } else if (entries == expected.rows && optional_keys_agree) {
      // Adds to the optional entries already counted: 3 of those and 97 digested make 100.
      counts.keys_equal += entries.count;
    } else {
      result.agrees = false;
    }
    result.report.counts.push_back(counts);
  }
  result.report.not_checked.assign(reasons_.begin(), reasons_.end());
  return result;
}

}  // namespace jet
