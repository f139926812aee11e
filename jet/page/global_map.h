// The global usage map: row 0 of page 1, in which a set bit means the page is
// free. It must cover every page of the file; pages past the end of the file
// inside its range are marked free.
#pragma once

#include <cstdint>
#include <optional>

#include "jet/storage/page_space.h"

namespace jet::global_map {

// The lowest free page of the file at or above `from` that is not page 0, 1
// or 2, if any.
std::optional<uint32_t> FindFreePage(GrowingPageSpace& space, uint32_t from);

// Marks `page` used (false) or free (true). A page beyond the map's range is
// first brought into it: the inline map grows in place (its row and the rows
// below it move down page 1), and a map that can no longer grow becomes a
// reference map whose bitmap pages are added at the end of the file, which
// then grows. Throws Error(kDamaged) for a malformed page 1.
void SetFree(GrowingPageSpace& space, uint32_t page, bool is_free);

}  // namespace jet::global_map
