// New, empty usage maps for a new table or a new MEMO/OLE column: a pair of
// inline map rows (owned pages, then free-space pages), next to each other on
// one usage-map page, as Access keeps them.
//
//   inline map row (69 bytes):  00 | start page u32 = 0 | 64-byte bitmap, zero
//
// Start page 0 covers pages 0..511; the first page added later moves the
// range to wherever it is needed (usage_map_edit.h).
#pragma once

#include <cstdint>
#include <optional>

#include "jet/page/table_def.h"
#include "jet/storage/page_space.h"

namespace jet {

struct MapPair {
  RowPointer owned;
  RowPointer free;
};

// Adds the two rows to `preferred_page` when it is a usage-map page (a data
// page that belongs to no table) with room for both, else to a usage-map page
// allocated for them.
MapPair AddEmptyMapPair(PageSpace& space, std::optional<uint32_t> preferred_page);

}  // namespace jet
