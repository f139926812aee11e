/*
 * Writes two zeroed map rows next to each other on one page whose owner field is 0, using the
 * preferred page if it takes both and a freshly allocated one otherwise.
 */
#include "jet/page/new_usage_maps.h"

#include "jet/page/data_page.h"
#include "jet/page/format.h"
#include "jet/page/usage_map_edit.h"

namespace jet {
namespace {

constexpr size_t kInlineBitmap = 64;
constexpr size_t kMapRow = usage_map::kInlineHeader + kInlineBitmap;
constexpr size_t kRowCost = kMapRow + 2;  // the row and its offset entry

bool HasRoomForPair(PageSpace& space, uint32_t page) {
  PageRef p = space.Read(page);
  if ((*p)[0] != page_type::kData || PageOwner(*p, page) != 0) return false;
  // Both rows must fit at once: 2 × (69 + 2) = 142 free bytes and two unused row numbers.
  return FreeSpace(*p, page) >= 2 * kRowCost && RowCount(*p, page) + 2 <= data_page::kMaxRows;
}

}  // namespace

MapPair AddEmptyMapPair(PageSpace& space, std::optional<uint32_t> preferred_page) {
  uint32_t page = 0;
  // Pages 0 and 1 are refused before they are even read.
  if (preferred_page && *preferred_page > 1 && HasRoomForPair(space, *preferred_page)) {
    page = *preferred_page;
  } else {
    page = space.Allocate();
    InitDataPage(space.Edit(page), 0);
  }
  PageBuffer& p = space.Edit(page);
  const Bytes row(kMapRow, 0);  // inline, start page 0, no pages
  uint16_t owned = InsertRow(p, page, row);
  uint16_t free = InsertRow(p, page, row);
  return {{page, static_cast<uint8_t>(owned)}, {page, static_cast<uint8_t>(free)}};
}

}  // namespace jet
