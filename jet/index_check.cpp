/*
 * Compares the indexes of one table with its rows and collects the differences as lines of text.
 * The rows are read once into a map by slot, which then serves each index in two passes. The first
 * takes the entries: each must point at a live row, be that row's only entry and hold the key its
 * values encode to. The second looks for rows no entry reached.
 */
#include "jet/index_check.h"

#include <algorithm>
#include <map>
#include <set>

#include "jet/error.h"
#include "jet/index_key.h"
#include "jet/index_pages.h"

namespace jet {

namespace {

std::string Where(RowPointer r) { return std::to_string(r.page) + ":" + std::to_string(r.row); }

std::string Hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t x : b) {
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s;
}

// Page 300, row 5 gives 300 * 256 + 5 = 76805. The missing-entry pass splits this back, so both
// sides must change together.
uint64_t SlotId(RowPointer r) { return static_cast<uint64_t>(r.page) << 8 | r.row; }

// Columns are matched by number, not by place. A key column with no value in the list counts as
// null.
bool AllKeyColumnsNull(const TableDef& table, const RealIndex& index, const std::vector<Value>& values) {
  for (const IndexColumn& ic : index.columns) {
    for (size_t i = 0; i < table.columns.size() && i < values.size(); ++i)
      if (table.columns[i].number == ic.column_number && !IsNull(values[i])) return false;
  }
  return true;
}

}  // namespace

IndexCheckReport CheckTableIndexes(Database& db, const TableDef& table) {
  IndexCheckReport report;
  const JetVersion version = db.header().version;
  std::map<uint64_t, std::vector<Value>> rows;
  db.ScanRows(table, [&](const Row& row) {
    rows.emplace(SlotId(row.location), row.values);
    return true;
  });
  std::set<std::string> reasons;
  for (const RealIndex& index : table.real_indexes) {
    const std::string name = "index " + std::to_string(index.number);
    IndexCheckCounts counts;
    counts.index_number = index.number;
    IndexScan scan;
    try {
      scan = ScanIndex(db.pager(), version, index.root_page, table.tdef_page);
    } catch (const Error& e) {
      // Without the skip, an unreadable tree would also have every row reported as missing.
      report.problems.push_back(name + ": " + e.what());
      report.counts.push_back(counts);
      continue;
    }
    for (auto& p : scan.problems) report.problems.push_back(name + ": " + p);
    counts.entries = scan.entries.size();
    std::map<uint64_t, int> seen;
    for (const LeafEntry& entry : scan.entries) {
      auto row = rows.find(SlotId(entry.row));
      if (row == rows.end()) {
        report.problems.push_back(name + ": entry on page " + std::to_string(entry.page) +
                                  " points at " + Where(entry.row) + ", which is not a live row");
        continue;
      }
      // Marked before the key is compared, so a row with a wrong or refused key is not reported
      // again as missing.
      if (++seen[row->first] > 1) {
        report.problems.push_back(name + ": row " + Where(entry.row) + " has more than one entry");
        continue;
      }
      KeyResult expected = EncodeIndexKey(table, index, row->second, version);
      if (!expected.ok()) {
        // A key that cannot be encoded proves nothing about the entry, so it is counted and its
        // reason listed once for all indexes.
        ++counts.keys_refused;
        reasons.insert(expected.refusal);
        continue;
      }
      if (expected.key == entry.key) {
        ++counts.keys_equal;
      } else {
        report.problems.push_back(name + ": row " + Where(entry.row) + " has key " + Hex(entry.key) +
                                  ", its values give " + Hex(expected.key));
      }
    }
    for (const auto& [slot, values] : rows) {
      if (seen.count(slot)) continue;
      if (index.IgnoresNulls() && AllKeyColumnsNull(table, index, values)) continue;
      RowPointer r{static_cast<uint32_t>(slot >> 8), static_cast<uint8_t>(slot & 0xFF)};
      report.problems.push_back(name + ": row " + Where(r) + " has no entry");
    }
    report.counts.push_back(counts);
  }
  report.not_checked.assign(reasons.begin(), reasons.end());
  return report;
}

}  // namespace jet
