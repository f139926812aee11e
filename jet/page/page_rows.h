// Finding rows on a data page (also LVAL and usage-map pages), Jet 3 or Jet 4.
// This is the one place that decodes the row offset table; the page editor
// (data_page.h) reads its rows through it too.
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

#include "jet/page/header.h"
#include "jet/page/table_def.h"
#include "jet/storage/pager.h"

namespace jet {

// The parts of an offset-table entry. DO NOT CHANGE: on-disk values.
namespace row_entry {
constexpr uint16_t kOffsetMask = 0x1FFF;
constexpr uint16_t kMovedPointer = 0x4000;
constexpr uint16_t kMovedCopy = 0x8000;
constexpr uint16_t kDeleted = 0xC000;
constexpr uint16_t kFlagMask = 0xC000;
}  // namespace row_entry

enum class RowState : uint8_t {
  kLive,          // an ordinary row
  kMovedPointer,  // 0x4000: the row's first 4 bytes point at its moved copy
  kMovedCopy,     // 0x8000: reachable only through a moved pointer
  kDeleted,       // 0xC000
};

// A row's place on its page as the offset table gives it.
struct RowSpan {
  uint16_t offset = 0;  // from the page start
  uint16_t length = 0;
  uint16_t flags = 0;  // row_entry::kMovedPointer, kMovedCopy, kDeleted or 0
  bool IsDeleted() const { return flags == row_entry::kDeleted; }
};

struct RowSlot {
  RowState state = RowState::kLive;
  uint16_t offset = 0;             // where the row starts in the page
  std::span<const uint8_t> bytes;  // the row; empty for deleted rows
};

// The page's row count, checked against the room for the offset table.
uint16_t DataPageRowCount(std::span<const uint8_t> page_bytes, uint32_t page, JetVersion version);

// Row `row`'s span. Throws Error(kDamaged) for a row number past the count or
// a row that is not deleted and whose span leaves the page's row area. A
// deleted row's span is not required to fit (it is never read); one that
// does not fit has length 0.
RowSpan DataPageRowSpan(std::span<const uint8_t> page_bytes, uint32_t page, uint16_t row,
                        JetVersion version);

// Row `row` of a page: its span with its state and bytes. Throws as
// DataPageRowSpan.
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
