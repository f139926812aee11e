#include "jet/page/page_rows.h"

#include <string>

#include "jet/base/byte_reader.h"
#include "jet/page/format.h"

namespace jet {
namespace {

// Callers pass flags already masked to the top two bits, so the default case stands for 0 alone.
RowState StateOf(uint16_t flags) {
  switch (flags) {
    case row_entry::kDeleted: return RowState::kDeleted;
    case row_entry::kMovedCopy: return RowState::kMovedCopy;
    case row_entry::kMovedPointer: return RowState::kMovedPointer;
    default: return RowState::kLive;
  }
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

RowSpan DataPageRowSpan(std::span<const uint8_t> page_bytes, uint32_t page, uint16_t row,
                        JetVersion version) {
  const FormatOffsets& f = OffsetsFor(version);
  ByteReader r(page_bytes, page);
  uint16_t count = DataPageRowCount(page_bytes, page, version);
  if (row >= count)
    ThrowDamaged(page, "row " + std::to_string(row) + " does not exist (the page has " +
                           std::to_string(count) + " rows)");
  uint16_t entry = r.U16(f.data_row_table + 2u * row);
  RowSpan span;
  span.offset = entry & row_entry::kOffsetMask;
  span.flags = entry & row_entry::kFlagMask;

  size_t end = row == 0 ? page_bytes.size()
                        : (r.U16(f.data_row_table + 2u * (row - 1)) & row_entry::kOffsetMask);
  size_t table_end = f.data_row_table + 2u * count;
  if (span.offset < table_end || span.offset > end || end > page_bytes.size()) {
    if (span.IsDeleted()) return span;
    ThrowDamaged(page, "row " + std::to_string(row) + " spans bytes " +
                           std::to_string(span.offset) + ".." + std::to_string(end) +
                           ", outside the page's row area");
  }
  span.length = static_cast<uint16_t>(end - span.offset);
  return span;
}

RowSlot DataPageRow(std::span<const uint8_t> page_bytes, uint32_t page, uint16_t row,
                    JetVersion version) {
  const RowSpan span = DataPageRowSpan(page_bytes, page, row, version);
  RowSlot slot;
  slot.state = StateOf(span.flags);
  slot.offset = span.offset;
  if (!span.IsDeleted()) slot.bytes = page_bytes.subspan(span.offset, span.length);
  return slot;
}

LocatedRow ReadRowAt(Pager& pager, RowPointer at, JetVersion version) {
  PageRef page = pager.Read(at.page);
  if ((*page)[0] != page_type::kData)
    ThrowDamaged(at.page, "row pointer names a page of type " + std::to_string((*page)[0]) +
                              ", not a data page");
  RowSlot slot = DataPageRow(*page, at.page, at.row, version);
  // The slot's bytes point into the page, so the page reference is handed over with it.
  return {std::move(page), slot};
}

}  // namespace jet
