// Usage maps: which pages belong to a table, an index or a long-value column,
// or (page 1 row 0) which pages are free. A map is a row on a data page in one
// of two forms:
//
//   inline (type 0):    [00][start page u32][bitmap]       bit k = page start + k
//   reference (type 1): [01][bitmap page u32] × n          pointer i (0 = none) names a
//                       type-0x05 page whose bitmap (from offset 4) covers pages
//                       i × P .. (i + 1) × P − 1, P = (page size − 4) × 8
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/page/header.h"
#include "jet/page/table_def.h"
#include "jet/storage/pager.h"

namespace jet {

enum class UsageMapKind : uint8_t { kInline = 0, kReference = 1 };

struct UsageMap {
  UsageMapKind kind = UsageMapKind::kInline;
  RowPointer row;                      // where the map row lives
  uint32_t inline_start = 0;           // inline maps: the page bit 0 stands for
  std::vector<uint32_t> bitmap_pages;  // reference maps: one per slot, 0 = none
  std::vector<uint32_t> pages;         // the set pages, ascending
  uint32_t past_end_page = 0;          // first set page past the file's end; 0: none
};

// Decodes the map row at `at`. Pages at or past the end of the file are left
// out of `pages` (the global map marks them all free), which also bounds the
// result by the file size; the first of them is noted in `past_end_page`,
// which for an owner's map means damage. Throws Error(kDamaged) for an unknown map type or
// a bitmap page that is not a type-0x05 page.
UsageMap ReadUsageMap(Pager& pager, RowPointer at, JetVersion version);

// Decodes a map row already in hand; `row_page` names it in messages.
UsageMap DecodeUsageMap(Pager& pager, std::span<const uint8_t> row, uint32_t row_page,
                        JetVersion version);

}  // namespace jet
