// The owned usage map an index's tree registers its pages in, for tests of
// the index writer over a FakePageSpace.
#pragma once

#include <initializer_list>

#include "jet/page/data_page.h"
#include "jet/page/table_def.h"
#include "jet/page/usage_map_edit.h"
#include "tests/jet/fake_page_space.h"

namespace jet::testing {

// A usage-map page holding one inline map (start page 0, 512 pages), as
// Access gives a new index, with `pages` set in it.
inline RowPointer AddOwnedMap(FakePageSpace& space, std::initializer_list<uint32_t> pages) {
  const uint32_t page = space.Allocate();
  InitDataPage(space.Edit(page), 0);
  const Bytes row(5 + 64, 0);
  const RowPointer map{page, static_cast<uint8_t>(InsertRow(space.Edit(page), page, row))};
  for (uint32_t p : pages) SetMapBit(space, map, p, true);
  return map;
}

}  // namespace jet::testing
