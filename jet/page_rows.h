// Finding rows on a data page (also LVAL and usage-map pages), Jet 3 or Jet 4,
// for reading:
//
//   OFFSET (Jet 4 / Jet 3)  SIZE  DESCRIPTION
//   0x00                    1     0x01
//   0x02                    2     free space
//   0x04                    4     owning TDEF page ("LVAL" on long-value pages)
//   0x0C / 0x08             2     number of rows
//   0x0E / 0x0A             2×n   row offsets, row 0 first; low 13 bits = offset,
//                                 top bits: 0x4000 moved, 0x8000 moved copy, 0xC000 deleted
//
// Rows are packed downward from the page end: row i spans
// [offset(i), offset(i − 1)), with offset(−1) = page size.
#pragma once

#include <cstdint>
#include <span>

#include "jet/header.h"
#include "jet/pager.h"
#include "jet/table_def.h"

namespace jet {

enum class RowState : uint8_t {
  kLive,          // an ordinary row
  kMovedPointer,  // 0x4000: the row's first 4 bytes point at its moved copy
  kMovedCopy,     // 0x8000: reachable only through a moved pointer
  kDeleted,       // 0xC000
};

struct RowSlot {
  RowState state = RowState::kLive;
  uint16_t offset = 0;               // where the row starts in the page
  std::span<const uint8_t> bytes;    // the row; empty for deleted rows
};

// The page's row count, checked against the room for the offset table.
uint16_t DataPageRowCount(std::span<const uint8_t> page_bytes, uint32_t page, JetVersion version);

// Row `row` of a page. Throws Error(kDamaged) for a row number past the count
// or a row that is not deleted and whose span leaves the page's row area.
RowSlot DataPageRow(std::span<const uint8_t> page_bytes, uint32_t page, uint16_t row,
                    JetVersion version);

// Owner field (0x04) of a data page.
uint32_t DataPageOwner(std::span<const uint8_t> page_bytes);

// A row together with the page that holds its bytes.
struct LocatedRow {
  PageRef page;
  RowSlot slot;
};

// Reads the row a row pointer names; the page must be a data page.
LocatedRow ReadRowAt(Pager& pager, RowPointer at, JetVersion version);

}  // namespace jet
