// The counters a Jet 4 table definition keeps about its rows, patched in place
// on the definition's first page (all of them lie in its fixed header, well
// inside the first page):
//
//   OFFSET          SIZE  FIELD
//   0x10            4     live rows
//   0x14            4     autonumber: the last value handed out
//   0x3F + 12 × i   12    count block of real index i: +4 is the number of
//                         distinct keys ever added (never decremented)
#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/storage/page_space.h"

namespace jet {

namespace tdef_counters {
constexpr size_t kRowCount = 0x10;
constexpr size_t kAutoNumber = 0x14;
constexpr size_t kRealIndexCount = 0x33;
constexpr size_t kCountBlocks = 0x3F;
constexpr size_t kCountBlockSize = 12;
constexpr size_t kUniqueCount = 4;  // within a count block
}  // namespace tdef_counters

// The counters as the page space holds them now. Writers read them afresh
// before changing them, so that two writers of one table in one change
// never count from a stale copy.
uint32_t ReadRowCount(PageSpace& space, uint32_t tdef_page);
uint32_t ReadAutoNumber(PageSpace& space, uint32_t tdef_page);
uint32_t ReadUniqueCount(PageSpace& space, uint32_t tdef_page, size_t real_index_position);

// Each throws Error(kDamaged) when `tdef_page` is not a Jet 4 TDEF page, or
// when it has no real index `real_index_position` (count blocks are in the
// order of the table definition's real indexes).
void WriteRowCount(PageSpace& space, uint32_t tdef_page, uint32_t rows);
void WriteAutoNumber(PageSpace& space, uint32_t tdef_page, uint32_t last_value);
void WriteUniqueCount(PageSpace& space, uint32_t tdef_page, size_t real_index_position,
                      uint32_t count);

}  // namespace jet
