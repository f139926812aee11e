/*
 * Turns a row number into a view of that row's bytes on a data page, without copying them.
 * ReadRowAt fetches the page and tests its type byte, then DataPageRow decodes the row's table
 * entry, after DataPageRowCount has made sure the whole offset table lies inside the page. The
 * view points into the page buffer, so ReadRowAt hands back the page reference with it.
 */
#include "jet/page_rows.h"

#include <string>

#include "jet/byte_reader.h"
#include "jet/format.h"

namespace jet {
namespace {

constexpr uint16_t kOffsetMask = 0x1FFF;
constexpr uint16_t kHighFlag = 0x8000;
constexpr uint16_t kMovedFlag = 0x4000;

RowState StateOf(uint16_t entry) {
  bool high = entry & kHighFlag;
  bool moved = entry & kMovedFlag;
  // Both flags go first: 0xCF00 carries the two of them, and a single-flag test would take it for
  // a moved copy.
  if (high && moved) return RowState::kDeleted;
  if (high) return RowState::kMovedCopy;
  if (moved) return RowState::kMovedPointer;
  return RowState::kLive;
}

}  // namespace

uint16_t DataPageRowCount(std::span<const uint8_t> page_bytes, uint32_t page, JetVersion version) {
  const FormatOffsets& f = OffsetsFor(version);
  ByteReader r(page_bytes, page);
  uint16_t count = r.U16(f.data_row_count);
  if (f.data_row_table + 2u * count > page_bytes.size())
    ThrowDamaged(page, "row count " + std::to_string(count) + " does not fit the page");
  return count;
}

uint32_t DataPageOwner(std::span<const uint8_t> page_bytes) {
  return ByteReader(page_bytes, 0).U32(4);
}

RowSlot DataPageRow(std::span<const uint8_t> page_bytes, uint32_t page, uint16_t row,
                    JetVersion version) {
  const FormatOffsets& f = OffsetsFor(version);
  ByteReader r(page_bytes, page);
  uint16_t count = DataPageRowCount(page_bytes, page, version);
  if (row >= count)
    ThrowDamaged(page, "row " + std::to_string(row) + " does not exist (the page has " +
                           std::to_string(count) + " rows)");
  uint16_t entry = r.U16(f.data_row_table + 2u * row);
  RowSlot slot;
  slot.state = StateOf(entry);
  slot.offset = entry & kOffsetMask;
  if (slot.state == RowState::kDeleted) return slot;

  // A row ends where the previous entry starts, whatever that row's state, so its flags are masked
  // off here too. On a 4096-byte page with entries 4000 and 0x8F00 (offset 3840), row 0 has 96
  // bytes and row 1 has 160.
  size_t end = row == 0 ? page_bytes.size() : (r.U16(f.data_row_table + 2u * (row - 1)) & kOffsetMask);
  size_t table_end = f.data_row_table + 2u * count;
  if (slot.offset < table_end || slot.offset > end || end > page_bytes.size())
    ThrowDamaged(page, "row " + std::to_string(row) + " spans bytes " + std::to_string(slot.offset) +
                           ".." + std::to_string(end) + ", outside the page's row area");
  slot.bytes = page_bytes.subspan(slot.offset, end - slot.offset);
  return slot;
}

LocatedRow ReadRowAt(Pager& pager, RowPointer at, JetVersion version) {
  PageRef page = pager.Read(at.page);
  if ((*page)[0] != page_type::kData)
    ThrowDamaged(at.page, "row pointer names a page of type " + std::to_string((*page)[0]) +
                              ", not a data page");
  RowSlot slot = DataPageRow(*page, at.page, at.row, version);
  return {std::move(page), slot};
}

}  // namespace jet
