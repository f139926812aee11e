// Writing new bytes for an existing row of a Jet 4 table without moving its
// header slot, so that every index entry pointing at the row stays valid.
//
// The row goes over its current bytes when it is not longer (padded to the
// old span); otherwise it is written as a moved copy (0x8000) on a page the
// writer's RowPlacer chooses (row_page_choice.h) and the header slot becomes
// a moved-row pointer (0x4000) to it. A row that had been moved already keeps
// one pointer: the header slot points at the newest copy and the older copy
// is deleted. The table writer and the column type change both store rows
// this way.
#pragma once

#include <cstddef>
#include <span>

#include "jet/page/row_page_choice.h"
#include "jet/page/row_writer.h"
#include "jet/page/table_def.h"
#include "jet/storage/page_space.h"

namespace jet {

// The bytes a row's data takes now: at its header slot, or at its moved copy.
struct StoredRowSpan {
  RowPointer header;
  RowPointer data;  // == header unless the row was moved
  size_t header_span = 0;
  size_t data_span = 0;
};

// Throws Error(kDamaged) when `header` is not a live row or moved-row
// pointer of `table`, or a pointer leads to no moved copy of the table.
StoredRowSpan LocateStoredRow(PageSpace& space, const TableDef& table, RowPointer header);

// Whether a row of `length` bytes can be stored for `stored`: in place, or
// moved (a header span shorter than the 4-byte pointer cannot be moved).
bool CanStoreRow(const StoredRowSpan& stored, size_t length);

// Encodes `cells` for `table` and stores them as the row at `stored.header`,
// a moved copy going where `placer` (a placer of `table`) puts it. Throws
// what EncodeRow throws; Error(kUnsupported) when !CanStoreRow.
void StoreRow(PageSpace& space, RowPlacer& placer, const TableDef& table,
              const StoredRowSpan& stored, std::span<const RowCell> cells);

// Stores `row`, already built (padded to stored.data_span when it is not
// longer), as StoreRow stores an encoded row.
void StoreBuiltRow(PageSpace& space, RowPlacer& placer, const StoredRowSpan& stored,
                   std::span<const uint8_t> row);

}  // namespace jet
