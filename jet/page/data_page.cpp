#include "jet/page/data_page.h"

#include <algorithm>
#include <string>

#include "jet/base/byte_reader.h"
#include "jet/base/byte_writer.h"
#include "jet/base/error.h"
#include "jet/page/format.h"
#include "util/little_endian.h"

namespace jet {

using namespace data_page;

namespace {

constexpr size_t kFreeSpaceField = 0x02;
constexpr size_t kOwnerField = 0x04;
constexpr size_t kRowCountField = 0x0C;

size_t EntryOffset(uint16_t row) { return kHeaderSize + 2 * size_t{row}; }

// A 16-bit field at `offset`; the caller has checked that the page is
// kPageSize bytes and that the field lies in the header or the offset table
// of at most kMaxRows rows, so it is inside the page.
uint16_t Field16(std::span<const uint8_t> page, size_t offset) {
  return util::LoadU16(&page[offset]);
}

// Checks the page and returns its row count. Every row operation checks the
// whole offset table first, so this loop is kept free of per-field checks:
// the size check up front covers every field it reads.
uint16_t CheckPage(std::span<const uint8_t> page, uint32_t page_number) {
  if (page.size() != kPageSize)
    ThrowDamaged(page_number, "data page of " + std::to_string(page.size()) + " bytes");
  if (page[0] != page_type::kData) ThrowDamaged(page_number, "not a data page");
  const uint16_t rows = DataPageRowCount(page, page_number, JetVersion::kJet4);
  // This bound has to hold before the loop below, which reads one table entry per row without
  // checking that it lies inside the page.
  if (rows > kMaxRows) ThrowDamaged(page_number, std::to_string(rows) + " rows on a data page");
  const size_t table_end = EntryOffset(rows);
  // Row 0 ends at the page end and each later row ends where the one before it starts, so offsets
  // may not rise. Two equal offsets are allowed and mean an empty row.
  size_t previous = kPageSize;
  for (uint16_t i = 0; i < rows; ++i) {
    const size_t offset = Field16(page, EntryOffset(i)) & kOffsetMask;
    if (offset < table_end || offset > previous)
      ThrowDamaged(page_number, "row " + std::to_string(i) + " at offset " +
                                    std::to_string(offset) + " is outside its place");
    previous = offset;
  }
  // With the rows packed down from the page end, the spans add up to
  // page size − lowest offset, so the formula reduces to the gap below.
  const size_t free_space = previous - table_end;
  if (Field16(page, kFreeSpaceField) != free_space)
    ThrowDamaged(page_number, "free space field says " +
                                  std::to_string(Field16(page, kFreeSpaceField)) +
                                  ", the rows leave " + std::to_string(free_space));
  return rows;
}

// Row `row`'s span, on a page CheckPage has passed.
RowSpan SpanOf(std::span<const uint8_t> page, uint32_t page_number, uint16_t row) {
  return DataPageRowSpan(page, page_number, row, JetVersion::kJet4);
}

// Offsets never rise with the row number, so the last row, deleted or not, marks the bottom of the
// packed rows. With no rows the bottom is the page end.
uint16_t LowestOffset(std::span<const uint8_t> page, uint32_t page_number, uint16_t rows) {
  return rows == 0 ? static_cast<uint16_t>(kPageSize) : SpanOf(page, page_number, rows - 1).offset;
}

}  // namespace

void InitDataPage(std::span<uint8_t> page, uint32_t owner) {
  if (page.size() != kPageSize)
    throw Error(ErrorKind::kReadOnly, "only Jet 4 data pages (4096 bytes) can be written");
  // The zero fill also sets the row count to 0, which makes the free space everything after the
  // header, just what CheckPage computes for an empty table.
  std::fill(page.begin(), page.end(), 0);
  PutU8(page, 0, page_type::kData);
  PutU8(page, 1, 0x01);
  PutU16(page, kFreeSpaceField, static_cast<uint16_t>(kPageSize - kHeaderSize));
  PutU32(page, kOwnerField, owner);
}

uint16_t FreeSpace(std::span<const uint8_t> page, uint32_t page_number) {
  CheckPage(page, page_number);
  return Field16(page, kFreeSpaceField);
}

uint16_t RowCount(std::span<const uint8_t> page, uint32_t page_number) {
  return CheckPage(page, page_number);
}

uint32_t PageOwner(std::span<const uint8_t> page, uint32_t page_number) {
  CheckPage(page, page_number);
  return DataPageOwner(page);
}

uint16_t LiveRowCount(std::span<const uint8_t> page, uint32_t page_number) {
  const uint16_t rows = CheckPage(page, page_number);
  uint16_t live = 0;
  for (uint16_t i = 0; i < rows; ++i)
    if (!SpanOf(page, page_number, i).IsDeleted()) ++live;
  return live;
}

bool HasLiveRow(std::span<const uint8_t> page, uint32_t page_number) {
  // Scans from the last row down and stops at the first live one. The test comes before the
  // decrement, so a page with 0 rows ends the loop without the unsigned counter wrapping.
  for (uint16_t i = CheckPage(page, page_number); i-- > 0;)
    if (!SpanOf(page, page_number, i).IsDeleted()) return true;
  return false;
}

RowSpan ReadRowSpan(std::span<const uint8_t> page, uint32_t page_number, uint16_t row) {
  CheckPage(page, page_number);
  return SpanOf(page, page_number, row);
}

bool HasRoomFor(std::span<const uint8_t> page, uint32_t page_number, size_t length) {
  const uint16_t rows = CheckPage(page, page_number);
  // The 2 extra bytes are the new row's table entry: a 100-byte row needs 102 bytes free.
  return rows < kMaxRows && length + 2 <= Field16(page, kFreeSpaceField);
}

uint16_t InsertRow(std::span<uint8_t> page, uint32_t page_number, std::span<const uint8_t> row,
                   uint16_t flags) {
  if (!HasRoomFor(page, page_number, row.size()))
    throw Error(ErrorKind::kInvalidArgument, "row of " + std::to_string(row.size()) +
                                                 " bytes does not fit page " +
                                                 std::to_string(page_number));
  if ((flags & ~kFlagMask) != 0 || flags == kDeleted)
    throw Error(ErrorKind::kInvalidArgument, "a row is inserted live or as a moved copy");
  const uint16_t rows = Field16(page, kRowCountField);
  const uint16_t offset = static_cast<uint16_t>(LowestOffset(page, page_number, rows) - row.size());
  std::copy(row.begin(), row.end(), page.begin() + offset);
  PutU16(page, EntryOffset(rows), static_cast<uint16_t>(offset | flags));
  PutU16(page, kRowCountField, static_cast<uint16_t>(rows + 1));
  const uint16_t free_space = Field16(page, kFreeSpaceField);
  PutU16(page, kFreeSpaceField, static_cast<uint16_t>(free_space - row.size() - 2));
  return rows;
}

void DeleteRow(std::span<uint8_t> page, uint32_t page_number, uint16_t row, DeletedSpan span) {
  const uint16_t rows = CheckPage(page, page_number);
  const RowSpan old = SpanOf(page, page_number, row);
  if (old.IsDeleted())
    ThrowDamaged(page_number, "row " + std::to_string(row) + " is deleted already");
  uint16_t offset = old.offset;
  if (span == DeletedSpan::kRelease && old.length > 0) {
    // Move every row below up by the released length; their order, numbers
    // and flags stay, only their offsets grow.
    const uint16_t lowest = LowestOffset(page, page_number, rows);
    std::copy_backward(page.begin() + lowest, page.begin() + old.offset,
                       page.begin() + old.offset + old.length);
    std::fill(page.begin() + lowest, page.begin() + lowest + old.length, 0);
    for (uint16_t i = row; i < rows; ++i)
      PutU16(page, EntryOffset(i),
             static_cast<uint16_t>(Field16(page, EntryOffset(i)) + old.length));
    const uint16_t free_space = Field16(page, kFreeSpaceField);
    PutU16(page, kFreeSpaceField, static_cast<uint16_t>(free_space + old.length));
    offset = static_cast<uint16_t>(old.offset + old.length);
  }
  PutU16(page, EntryOffset(row), static_cast<uint16_t>(offset | kDeleted));
}

void ReplaceRow(std::span<uint8_t> page, uint32_t page_number, uint16_t row,
                std::span<const uint8_t> bytes) {
  CheckPage(page, page_number);
  const RowSpan old = SpanOf(page, page_number, row);
  if (old.IsDeleted() || old.flags == kMovedPointer)
    throw Error(ErrorKind::kInvalidArgument, "row " + std::to_string(row) + " of page " +
                                                 std::to_string(page_number) +
                                                 " holds no row data to replace");
  if (bytes.size() != old.length)
    throw Error(ErrorKind::kInvalidArgument, "replacement of " + std::to_string(bytes.size()) +
                                                 " bytes for a row span of " +
                                                 std::to_string(old.length));
  std::copy(bytes.begin(), bytes.end(), page.begin() + old.offset);
}

void SetMovedPointer(std::span<uint8_t> page, uint32_t page_number, uint16_t row,
                     RowPointer target) {
  CheckPage(page, page_number);
  const RowSpan old = SpanOf(page, page_number, row);
  // A row that is already a pointer is accepted too, so it can be aimed at a new target when its
  // copy moves again.
  if (old.flags != 0 && old.flags != kMovedPointer)
    throw Error(ErrorKind::kInvalidArgument,
                "only a live row or a moved-row pointer can point at a moved copy (row " +
                    std::to_string(row) + " of page " + std::to_string(page_number) + ")");
  if (old.length < 4)
    throw Error(ErrorKind::kUnsupported, "row " + std::to_string(row) + " of page " +
                                             std::to_string(page_number) +
                                             " is too short to hold a moved-row pointer");
  PutU32(page, old.offset, target.ToLE());
  // The offset stays, so the row keeps its full span: a 100-byte row that becomes a 4-byte pointer
  // frees no space.
  PutU16(page, EntryOffset(row), static_cast<uint16_t>(old.offset | kMovedPointer));
}

RowPointer ReadMovedPointer(std::span<const uint8_t> page, uint32_t page_number, uint16_t row) {
  CheckPage(page, page_number);
  const RowSpan span = SpanOf(page, page_number, row);
  // The flag alone is not enough: a span under 4 bytes would make the read below run into the row
  // before it or past the page end.
  if (span.flags != kMovedPointer || span.length < 4)
    ThrowDamaged(page_number, "row " + std::to_string(row) + " is not a moved-row pointer");
  return RowPointer::FromLE(ByteReader(page, page_number).U32(span.offset));
}

}  // namespace jet
