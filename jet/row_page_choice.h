// Where a table's new rows (and the new copies of moved rows) go, and when a
// data page stops being offered for them.
//
// A row goes to one of the newest pages of the table's free-space map that has
// room for it (a free row number and its length + 2 bytes), else to a new data
// page, which joins the table's owned and free-space maps. Only the newest few
// pages of the free-space map are tried, so that an insert costs the same
// however many pages the table has; older pages with a little room left stay
// in the map, which is harmless.
//
// A page leaves the free-space map once it holds 255 rows or its free space
// falls below kNearlyFull bytes. Access was seen taking pages out with 75
// bytes left; below 76 bytes hardly any row of a real table fits, and a page
// kept in the map that fits nothing only costs a look.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/page_space.h"
#include "jet/table_def.h"

namespace jet {

namespace row_page_choice {
constexpr uint16_t kNearlyFull = 76;
constexpr size_t kPagesTried = 8;
}  // namespace row_page_choice

// A data page of `table` with room for a row of `length` bytes. Throws
// Error(kUnsupported) for a table without an owned-pages map.
uint32_t PageForRow(PageSpace& space, const TableDef& table, size_t length);

// Call after a row was placed on `page`: takes the page out of the table's
// free-space map when it is (nearly) full.
void AfterRowPlaced(PageSpace& space, const TableDef& table, uint32_t page);

}  // namespace jet
