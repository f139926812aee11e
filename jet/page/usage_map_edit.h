// Changing the bits of a usage map: the owned and free-space maps of tables,
// indexes and MEMO/OLE columns. A map is a row on a data page:
//
//   inline (type 0):     [00][start page u32][bitmap]
//                        bit k (LSB first) stands for page start + k; the
//                        bitmap is the rest of the row
//   reference (type 1):  [01][bitmap page u32] × ((row length − 1) / 4)
//                        pointer i (0 = none) names a page "05 01 00 00" +
//                        bitmap covering pages i × 32736 … (i + 1) × 32736 − 1
//
// A map never changes its row length, so its row never moves. When a page to
// add lies outside an inline map's range, the range is moved (start a
// multiple of 8) if the pages already in the map and the new one all fit,
// else the map becomes a reference map holding the same pages.
//
// Not for the global map (page 1 row 0): there a page outside the range means
// "free", so growing it is the page space's business; it is refused here.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/page/table_def.h"
#include "jet/storage/page_space.h"

namespace jet {

namespace usage_map {
constexpr uint8_t kInline = 0x00;
constexpr uint8_t kReference = 0x01;
constexpr uint32_t kInlineHeader = 5;
constexpr uint32_t kBitmapPageHeader = 4;
constexpr uint32_t kPagesPerBitmapPage = (4096 - kBitmapPageHeader) * 8;  // 32736
}  // namespace usage_map

// Sets (`value` true) or clears page `page`'s bit in the map stored at `map`.
// Clearing a page the map cannot hold does nothing. May allocate bitmap
// pages (reference maps, promotion). Throws Error(kDamaged) for a map row or
// bitmap page that is not well formed, Error(kUnsupported) for a page beyond
// what a reference map of that row length can address.
void SetMapBit(PageSpace& space, RowPointer map, uint32_t page, bool value);

// Whether page `page`'s bit is set (false outside the map's range).
bool MapBit(PageSpace& space, RowPointer map, uint32_t page);

// Empties the map stored at `map`, which no definition names any more: a
// reference map's bitmap pages go back to the page space, and the row stays
// where it is, as long as it was, holding no page. It is not deleted: a
// deleted row in front of another map on the page, there now or added
// behind it later, makes mdb-reader misread that map, since it ends a map
// row at the offset of the row before it without masking the deleted flag.
// A row already deleted, or too short to be a map, is left as it is.
void RetireMap(PageSpace& space, RowPointer map);

// Every page whose bit is set, in ascending order.
std::vector<uint32_t> PagesInMap(PageSpace& space, RowPointer map);

}  // namespace jet
