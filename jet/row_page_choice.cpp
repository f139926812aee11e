/*
 * Picks the page for a new row and keeps the table's usage maps in step. PageForRow only finds or
 * prepares a page; the caller inserts the row and then calls AfterRowPlaced, which looks at what
 * is left.
 */
#include "jet/row_page_choice.h"

#include <string>
#include <vector>

#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/usage_map_edit.h"

namespace jet {

using namespace row_page_choice;

uint32_t PageForRow(PageSpace& space, const TableDef& table, size_t length) {
  if (table.owned_map.IsNull())
    throw Error(ErrorKind::kUnsupported, "the table at page " + std::to_string(table.tdef_page) +
                                             " has no map of its data pages");
  if (!table.free_map.IsNull()) {
    const std::vector<uint32_t> pages = PagesInMap(space, table.free_map);
    size_t tried = 0;
    // The list is ascending, so walking it backwards starts at the highest page numbers. Skipped
    // pages count towards the limit too.
    for (auto it = pages.rbegin(); it != pages.rend() && tried < kPagesTried; ++it, ++tried) {
      PageRef page = space.Read(*it);
      // A page the map names that is not one of this table's data pages is
      // not ours to fill.
      if ((*page)[0] != page_type::kData || PageOwner(*page, *it) != table.tdef_page) continue;
      if (HasRoomFor(*page, *it, length)) return *it;
    }
  }
  const uint32_t fresh = space.Allocate();
  InitDataPage(space.Edit(fresh), table.tdef_page);
  SetMapBit(space, table.owned_map, fresh, true);
  if (!table.free_map.IsNull()) SetMapBit(space, table.free_map, fresh, true);
  return fresh;
}

void AfterRowPlaced(PageSpace& space, const TableDef& table, uint32_t page) {
  if (table.free_map.IsNull()) return;
  PageRef image = space.Read(page);
  // 75 free bytes clear the bit; 76 keep it unless the row count is at its limit.
  if (FreeSpace(*image, page) < kNearlyFull || RowCount(*image, page) >= data_page::kMaxRows)
    SetMapBit(space, table.free_map, page, false);
}

}  // namespace jet
