// Where a table's new rows (and the new copies of moved rows) go, and when a
// data page stops being offered for them.
//
// A RowPlacer works for one writer of one table inside one change. It keeps a
// short list of the table's pages with room, seeded once from the newest
// kPagesTried pages of the table's free-space map, and a row goes to the
// newest page of that list that has room for it (a free row number and its
// length + 2 bytes); else to a new data page, which joins the table's owned
// and free-space maps and the list (the oldest page of a full list leaves it).
// So placing a row costs the same however many pages the table has, and the
// map is listed once per writer, not once per row. Older pages with a little
// room left stay in the map, which is harmless.
//
// The list only says where to look: every page is checked as it is now
// before a row goes on it, so another writer of the same table in the same
// change only makes the list miss a page, never place a row wrongly.
//
// A page leaves the free-space map (and the list) once it holds 255 rows or
// its free space falls below kNearlyFull bytes. Access was seen taking pages
// out with 75 bytes left; below 76 bytes hardly any row of a real table fits,
// and a page kept in the map that fits nothing only costs a look.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "jet/page/table_def.h"
#include "jet/storage/page_space.h"

namespace jet {

namespace row_page_choice {
constexpr uint16_t kNearlyFull = 76;
constexpr size_t kPagesTried = 8;
}  // namespace row_page_choice

class RowPlacer {
 public:
  // Throws Error(kUnsupported) for a table without an owned-pages map.
  RowPlacer(PageSpace& space, const TableDef& table);

  // Inserts `row` with `flags` (0, or data_page::kMovedCopy) on a data page
  // of the table with room for it and returns where it went.
  RowPointer Place(std::span<const uint8_t> row, uint16_t flags);

 private:
  struct Candidate {
    uint32_t page = 0;
    uint16_t room = 0;  // free space when last seen; the page may have less now
  };

  void Seed();
  uint32_t PageFor(size_t length);
  uint32_t FreshPage();

  PageSpace& space_;
  uint32_t tdef_page_;
  RowPointer owned_map_;
  RowPointer free_map_;
  bool seeded_ = false;
  std::vector<Candidate> candidates_;  // oldest first
};

}  // namespace jet
