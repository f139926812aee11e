// Text index keys that the encoder cannot build (a character its code tables
// lack, such as kanji under the General sort order), taken from keys Access
// itself stored in the same database.
//
// Why this is exact, not a guess: the key segment of a text column is a
// function of the text, the column's sort order and the direction only; no
// other column, row or index takes part. An ascending segment is the flag
// 0x7F, the text's sort key, and a closing 0x00, and the sort key holds no
// 0x00 byte, so the segment ends at the first 0x00 after the flag. When an
// index entry of this database covers a row whose text column holds the very
// same text (code unit for code unit) under the same sort order, ascending,
// the bytes stored there are the segment Access makes for that text.
//
// An entry is used only when its whole key can be accounted for: every other
// column's segment must equal what the encoder builds from the row (numbers,
// dates, encodable text), any other refused text column must be an ascending
// segment as above, and nothing may be left over. Two entries that disagree
// about one text make that text unknown; so do damaged trees and rows.
// Descending text is never taken: its segment boundaries are not shown by the
// bytes alone.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "jet/base/value.h"
#include "jet/database/database.h"
#include "jet/page/table_def.h"
#include "jet/storage/page_space.h"

namespace jet {

class TextKeyEvidence {
 public:
  // Looks at the indexes of `first_table` first, then at those of every other
  // table of the catalog (system tables included), each table at most once.
  // `space` is the change the caller works in, so the entries and rows it
  // wrote count too.
  TextKeyEvidence(Database& db, PageSpace& space, uint32_t first_table);

  // The ascending key segment (0x7F, sort key, 0x00) stored for `text` under
  // `order`, or nullopt when no entry shows it unambiguously.
  std::optional<Bytes> AscendingSegment(const std::u16string& text, SortOrder order);

 private:
  using Fact = std::tuple<uint16_t, uint8_t, std::u16string>;  // lcid, version, text

  void ScanTable(uint32_t tdef_page);
  void Record(const Fact& fact, const Bytes& segment);

  Database& db_;
  PageSpace& space_;
  std::vector<uint32_t> tables_;  // in the order they are searched
  size_t scanned_ = 0;
  std::map<Fact, Bytes> segments_;
  std::set<Fact> conflicting_;
};

}  // namespace jet
