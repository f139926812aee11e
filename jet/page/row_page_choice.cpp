/*
 * Finds a data page for each new row, inserts the row and keeps the candidate list and free-space
 * map in step with the room left. Place asks PageFor for a page; PageFor seeds the list on first
 * use, scans it from the back and falls through to FreshPage when nothing fits. The room
 * remembered per candidate only saves page reads: the page image itself decides.
 */
#include "jet/page/row_page_choice.h"

#include <algorithm>
#include <limits>
#include <string>

#include "jet/base/error.h"
#include "jet/page/data_page.h"
#include "jet/page/format.h"
#include "jet/page/page_rows.h"
#include "jet/page/usage_map_edit.h"

namespace jet {

using namespace row_page_choice;

namespace {

// Marks a candidate not measured yet, so PageFor reads its page instead of skipping it.
constexpr uint16_t kRoomUnknown = std::numeric_limits<uint16_t>::max();

}  // namespace

RowPlacer::RowPlacer(PageSpace& space, const TableDef& table)
    : space_(space),
      tdef_page_(table.tdef_page),
      owned_map_(table.owned_map),
      free_map_(table.free_map) {
  if (owned_map_.IsNull())
    throw Error(ErrorKind::kUnsupported, "the table at page " + std::to_string(tdef_page_) +
                                             " has no map of its data pages");
}

RowPointer RowPlacer::Place(std::span<const uint8_t> row, uint16_t flags) {
  const uint32_t page = PageFor(row.size());
  PageBuffer& image = space_.Edit(page);
  const uint16_t number = InsertRow(image, page, row, flags);
  const uint16_t room = FreeSpace(image, page);
  // Rows go at the end of the offset table, so the new one's number tells
  // how many the page holds now.
  const size_t rows = size_t{number} + 1;
  const auto it = std::find_if(candidates_.begin(), candidates_.end(),
                               [&](const Candidate& c) { return c.page == page; });
  // A full offset table retires the page however many bytes are free. The test follows the insert,
  // so a fresh page nearly filled by one large row leaves the map again at once.
  if (room < kNearlyFull || rows >= data_page::kMaxRows) {
    if (!free_map_.IsNull()) SetMapBit(space_, free_map_, page, false);
    if (it != candidates_.end()) candidates_.erase(it);
  } else if (it != candidates_.end()) {
    it->room = room;
  }
  return {page, static_cast<uint8_t>(number)};
}

void RowPlacer::Seed() {
  seeded_ = true;
  if (free_map_.IsNull()) return;
  const std::vector<uint32_t> pages = PagesInMap(space_, free_map_);
  // With 11 pages in the map and 8 tried, the start is index 3 and entries 3 to 10 are kept.
  const size_t first = pages.size() > kPagesTried ? pages.size() - kPagesTried : 0;
  for (size_t i = first; i < pages.size(); ++i) candidates_.push_back({pages[i], kRoomUnknown});
}

uint32_t RowPlacer::PageFor(size_t length) {
  if (!seeded_) Seed();
  for (auto it = candidates_.rbegin(); it != candidates_.rend(); ++it) {
    if (it->room != kRoomUnknown && size_t{it->room} < length + 2) continue;
    PageRef page = space_.Read(it->page);
    // A page the map names that is not one of this table's data pages is
    // not ours to fill. HasRoomFor checks the rest of the page.
    if ((*page)[0] != page_type::kData || DataPageOwner(*page) != tdef_page_) {
      // Zero room fails the length + 2 test for every later row, so this page is not read again.
      it->room = 0;
      continue;
    }
    if (HasRoomFor(*page, it->page, length)) return it->page;
    it->room = RowCount(*page, it->page) >= data_page::kMaxRows ? 0 : FreeSpace(*page, it->page);
  }
  return FreshPage();
}

uint32_t RowPlacer::FreshPage() {
  const uint32_t fresh = space_.Allocate();
  InitDataPage(space_.Edit(fresh), tdef_page_);
  SetMapBit(space_, owned_map_, fresh, true);
  if (!free_map_.IsNull()) SetMapBit(space_, free_map_, fresh, true);
  if (candidates_.size() >= kPagesTried) candidates_.erase(candidates_.begin());
  candidates_.push_back({fresh, kRoomUnknown});
  return fresh;
}

}  // namespace jet
