// Writing one index B-tree of a Jet 4 table afresh from all of its entries,
// as when a table is copied into a new definition: the pages are filled as
// full as they go, level by level, rather than grown by one insert at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/index/index_pages.h"
#include "jet/page/table_def.h"
#include "jet/storage/page_space.h"

namespace jet {

// Replaces the tree of `index` (owned by the table at `tdef_page`) by one
// holding exactly `entries` (the child field is ignored): the root page is
// reused, every other page of the old tree is freed and its bit cleared in
// the index's owned map. Entries may come in any order; a key longer than
// index_page::kMaxKeyLength, or the same key and row twice, gives
// Error(kInvalidArgument) before any page is edited.
void RebuildIndex(PageSpace& pages, uint32_t tdef_page, const RealIndex& index,
                  std::vector<IndexEntry> entries);

}  // namespace jet
