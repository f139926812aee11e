// Editing rows on a Jet 4 data page: table data pages, long-value (LVAL)
// pages and usage-map pages all share this layout (page_rows.h describes the
// row offset table and reads the rows; this file reads them through it).
//
//   OFFSET  SIZE    DESCRIPTION
//   0x00    1       page type 0x01
//   0x01    1       0x01
//   0x02    2       free space = page size − 14 − 2 × rows − Σ row spans
//   0x04    4       owner: the table's TDEF page, "LVAL", or 0 for map pages
//   0x08    4       zero
//   0x0C    2       number of rows (≤ 255: a row pointer has one byte for it)
//   0x0E    2 × n   row offsets (see page_rows.h)
//
// A deleted row may keep its span or have it shrunk to zero.
//
// Every function checks the page first (type, row count, offsets inside the
// page and not increasing, the free-space field) and throws Error(kDamaged)
// naming `page_number` when it is not a well-formed Jet 4 data page.
#pragma once

#include <cstdint>
#include <span>

#include "jet/page/page_rows.h"
#include "jet/page/table_def.h"

namespace jet {

namespace data_page {
constexpr uint32_t kPageSize = 4096;
constexpr uint16_t kHeaderSize = 14;
constexpr uint16_t kMaxRows = 255;
using row_entry::kDeleted;
using row_entry::kFlagMask;
using row_entry::kMovedCopy;
using row_entry::kMovedPointer;
using row_entry::kOffsetMask;
// Owner field of a long-value page: ASCII "LVAL".
constexpr uint32_t kLongValueOwner = 0x4C41564C;
}  // namespace data_page

// How DeleteRow leaves the row's bytes.
enum class DeletedSpan : uint8_t {
  kKeep,     // the span stays (tables: the bytes remain, flagged deleted)
  kRelease,  // the span shrinks to zero and the rows below move up (Access does
             // this on LVAL pages); row numbers and other rows' flags are kept
};

// Makes `page` (4096 bytes) an empty data page of `owner` (a TDEF page number,
// data_page::kLongValueOwner, or 0 for a usage-map page). Jet 3 pages (2048
// bytes) are refused with Error(kReadOnly).
void InitDataPage(std::span<uint8_t> page, uint32_t owner);

// The free space the page's rows leave, by the formula above (checked to
// equal the stored field).
uint16_t FreeSpace(std::span<const uint8_t> page, uint32_t page_number);
uint16_t RowCount(std::span<const uint8_t> page, uint32_t page_number);
uint32_t PageOwner(std::span<const uint8_t> page, uint32_t page_number);
// Slots not flagged deleted (live rows, moved pointers and moved copies).
uint16_t LiveRowCount(std::span<const uint8_t> page, uint32_t page_number);
// Whether any slot is not flagged deleted. Looks from the last row down, so
// that it stops at once on a page whose rows are freed in the order they
// were written.
bool HasLiveRow(std::span<const uint8_t> page, uint32_t page_number);

// Row `row`'s span and flags (DataPageRowSpan on a page that passed the
// checks). Throws Error(kDamaged) when there is no such row.
RowSpan ReadRowSpan(std::span<const uint8_t> page, uint32_t page_number, uint16_t row);

// True when a row of `length` bytes fits: a free row number and length + 2
// bytes of free space.
bool HasRoomFor(std::span<const uint8_t> page, uint32_t page_number, size_t length);

// Places `row` directly below the lowest row with `flags` (0, or kMovedCopy
// for the new copy of a moved row), and returns its row number. Throws
// Error(kInvalidArgument) when it does not fit (check HasRoomFor first).
uint16_t InsertRow(std::span<uint8_t> page, uint32_t page_number, std::span<const uint8_t> row,
                   uint16_t flags = 0);

// Flags row `row` deleted (0xC000). Deleting a deleted row is an error.
void DeleteRow(std::span<uint8_t> page, uint32_t page_number, uint16_t row,
               DeletedSpan span = DeletedSpan::kKeep);

// Overwrites live row `row` (or a moved copy) with `bytes`, which must be
// exactly as long as its span: encode the row padded to the span (EncodeRow's
// min_size) when the new row is shorter. Flags are kept.
void ReplaceRow(std::span<uint8_t> page, uint32_t page_number, uint16_t row,
                std::span<const uint8_t> bytes);

// Makes row `row` a moved-row pointer to `target`, which the caller has
// written with InsertRow(..., kMovedCopy). A live row's first four bytes
// become the pointer, the rest of its span stays as it was (never read), and
// its flag becomes 0x4000; a slot that is a moved-row pointer already is
// pointed at `target` instead (the row moved again: the caller deletes the
// older copy, so that a pointer never leads to another pointer). Either way
// the slot keeps its row number, so index entries stay valid. A row whose
// span is shorter than four bytes cannot carry a pointer: Error(kUnsupported);
// a moved copy or a deleted row: Error(kInvalidArgument).
void SetMovedPointer(std::span<uint8_t> page, uint32_t page_number, uint16_t row,
                     RowPointer target);

// The target of a moved-row pointer slot.
RowPointer ReadMovedPointer(std::span<const uint8_t> page, uint32_t page_number, uint16_t row);

}  // namespace jet
