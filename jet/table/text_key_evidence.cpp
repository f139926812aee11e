/*
 * Finds key segments for text the encoder refuses by reading stored index keys next to the rows
 * they point at. AscendingSegment answers from segments_ and, while a text is unknown, has
 * ScanTable read one more table from tables_. ScanTable walks the indexes with ascending text,
 * ReadIndexedRow fetches the row behind an entry, SplitKey cuts the key apart, and Record merges
 * the result into segments_ or conflicting_. Those collections and scanned_ last as long as the
 * object, so later calls reuse earlier scans.
 */
#include "jet/table/text_key_evidence.h"

#include <algorithm>
#include <span>
#include <utility>

#include "jet/base/byte_reader.h"
#include "jet/base/error.h"
#include "jet/database/database_internal.h"
#include "jet/index/index_key.h"
#include "jet/index/index_tree.h"
#include "jet/page/page_rows.h"
#include "jet/page/row_codec.h"

namespace jet {
namespace {

constexpr uint8_t kAscendingFlag = 0x7F;
constexpr uint8_t kSegmentEnd = 0x00;

// Display position of a column number, or the column count when there is none.
size_t PositionOf(const TableDef& table, uint16_t number) {
  // An index names its columns by number, which need not equal their position, so the position is
  // searched for. Callers must test the result against the column count before using it.
  for (size_t i = 0; i < table.columns.size(); ++i)
    if (table.columns[i].number == number) return i;
  return table.columns.size();
}

bool HasAscendingText(const TableDef& table, const RealIndex& index) {
  for (const IndexColumn& ic : index.columns) {
    const size_t at = PositionOf(table, ic.column_number);
    if (ic.ascending && at < table.columns.size() && IsTextType(table.columns[at].type))
      return true;
  }
  return false;
}

using Found = std::vector<std::pair<std::tuple<uint16_t, uint8_t, std::u16string>, Bytes>>;

// Accounts for the whole stored `key` column by column from the row's
// `values`; on success appends the segments of the text values the encoder
// refuses to `found`. False (and nothing appended) when any byte is not
// explained.
bool SplitKey(const TableDef& table, const RealIndex& index, std::span<const Value> values,
              std::span<const uint8_t> key, JetVersion version, Found& found) {
  // Segments wait here until the whole key is explained, so a mismatch in a later column leaves
  // found untouched.
  Found mine;
  size_t at = 0;
  for (const IndexColumn& ic : index.columns) {
    const size_t position = PositionOf(table, ic.column_number);
    if (position >= table.columns.size() || position >= values.size()) return false;
    const Column& column = table.columns[position];
    const Value& value = values[position];
    const KeyResult part = EncodeKeyValue(column, value, ic.ascending, version);
    if (part.ok()) {
      // at never passes key.size(), so the subtraction cannot wrap, and the length test keeps
      // std::equal inside the key.
      if (key.size() - at < part.key.size() ||
          !std::equal(part.key.begin(), part.key.end(), key.begin() + static_cast<ptrdiff_t>(at)))
        return false;
      at += part.key.size();
      continue;
    }
    const auto* text = std::get_if<std::u16string>(&value);
    if (!text || !IsTextType(column.type) || !ic.ascending || at >= key.size() ||
        key[at] != kAscendingFlag)
      return false;
    // The search starts after the flag. With the bytes 7F 41 42 00 at offset 0, end is at 3 and
    // stop is 4, so the segment includes its closing zero and the next column starts at 4.
    const auto end =
        std::find(key.begin() + static_cast<ptrdiff_t>(at) + 1, key.end(), kSegmentEnd);
    if (end == key.end()) return false;
    const size_t stop = static_cast<size_t>(end - key.begin()) + 1;
    mine.emplace_back(std::make_tuple(column.sort_order.lcid, column.sort_order.version, *text),
                      Bytes(key.begin() + static_cast<ptrdiff_t>(at),
                            key.begin() + static_cast<ptrdiff_t>(stop)));
    at = stop;
  }
  if (at != key.size()) return false;
  found.insert(found.end(), mine.begin(), mine.end());
  return true;
}

// The wanted values of the row an index entry points at (its header slot,
// followed to a moved copy). False for a slot that holds no live row of the
// table.
bool ReadIndexedRow(Database& db, const TableDef& table, RowPointer at,
                    const std::vector<bool>& wanted, std::vector<Value>& values) {
  const JetVersion version = db.header().version;
  LocatedRow row = ReadRowAt(PagerOf(db), at, version);
  uint32_t page = at.page;
  if (DataPageOwner(*row.page) != table.tdef_page) return false;
  // The pointer is read before row is replaced, and page changes with the row so that DecodeRow is
  // given the page the bytes came from. One hop is followed; a second moved pointer is turned down
  // below.
  if (row.slot.state == RowState::kMovedPointer) {
    const RowPointer to = RowPointer::FromLE(ByteReader(row.slot.bytes, page).U32(0));
    row = ReadRowAt(PagerOf(db), to, version);
    page = to.page;
    if (DataPageOwner(*row.page) != table.tdef_page) return false;
  }
  if (row.slot.state == RowState::kDeleted || row.slot.state == RowState::kMovedPointer)
    return false;
  LongValueReader read_long = [&db](std::span<const uint8_t> slot) {
    return db.ReadLongValue(slot);
  };
  values = DecodeRow(row.slot.bytes, table, db.header(), read_long, page, &wanted);
  return true;
}

}  // namespace

TextKeyEvidence::TextKeyEvidence(Database& db, PageSpace& space, uint32_t first_table)
    : db_(db), space_(space) {
  tables_.push_back(first_table);
  for (const CatalogEntry& entry : db.Tables())
    if (entry.id != first_table) tables_.push_back(entry.id);
}

std::optional<Bytes> TextKeyEvidence::AscendingSegment(const std::u16string& text,
                                                       SortOrder order) {
  const Fact fact{order.lcid, order.version, text};
  for (;;) {
    if (conflicting_.count(fact)) return std::nullopt;
    if (auto it = segments_.find(fact); it != segments_.end()) return it->second;
    if (scanned_ == tables_.size()) return std::nullopt;
    // scanned_ rises before the scan starts, so a table that shows nothing is not tried again. The
    // whole table is recorded before the text is looked up, so a disagreement inside it is seen
    // first.
    ScanTable(tables_[scanned_++]);
  }
}

void TextKeyEvidence::ScanTable(uint32_t tdef_page) {
  TableDef table;
  try {
    table = db_.ReadTableDef(tdef_page);
  } catch (const Error&) {
    return;  // a definition that cannot be read shows nothing
  }
  for (const RealIndex& index : table.real_indexes) {
    if (!HasAscendingText(table, index)) continue;
    std::vector<bool> wanted(table.columns.size(), false);
    for (const IndexColumn& ic : index.columns) {
      const size_t at = PositionOf(table, ic.column_number);
      if (at < wanted.size()) wanted[at] = true;
    }
    // A fresh list for each index: an error part way through drops what its earlier entries
    // showed, while the table's other indexes still count.
    Found found;
    try {
      IndexTree tree(space_, table.tdef_page, index);
      std::vector<Value> values;
      for (const IndexEntry& entry : tree.LeafEntries()) {
        if (!ReadIndexedRow(db_, table, entry.row, wanted, values)) continue;
        SplitKey(table, index, values, entry.key, db_.header().version, found);
      }
    } catch (const Error&) {
      continue;  // a damaged tree or row: nothing from this index is taken
    }
    for (const auto& [fact, segment] : found) Record(fact, segment);
  }
}

void TextKeyEvidence::Record(const Fact& fact, const Bytes& segment) {
  if (conflicting_.count(fact)) return;
  auto [it, inserted] = segments_.emplace(fact, segment);
  if (!inserted && it->second != segment) {
    // The text moves to conflicting_ for good. With stored segments A, B, A, the third would
    // otherwise be taken as new once B had erased the first.
    segments_.erase(it);
    conflicting_.insert(fact);
  }
}

}  // namespace jet
