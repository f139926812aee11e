#include "jet/page/usage_map_edit.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "jet/base/byte_reader.h"
#include "jet/base/byte_writer.h"
#include "jet/base/error.h"
#include "jet/page/data_page.h"
#include "jet/page/format.h"

namespace jet {

using namespace usage_map;

namespace {

// Where the map's row sits on its page.
struct MapRow {
  uint16_t offset = 0;
  uint16_t length = 0;
};

MapRow LocateMap(PageSpace& space, RowPointer map) {
  if (map.IsNull()) throw Error(ErrorKind::kInvalidArgument, "no usage map at a null pointer");
  if (map.page == 1 && map.row == 0)
    throw Error(ErrorKind::kInvalidArgument, "the global usage map is not edited as an owner map");
  PageRef page = space.Read(map.page);
  const RowSpan span = ReadRowSpan(*page, map.page, map.row);
  if (span.flags != 0 || span.length < kInlineHeader)
    ThrowDamaged(map.page, "usage map row " + std::to_string(map.row) + " is not a live map row");
  const uint8_t type = (*page)[span.offset];
  if (type != kInline && type != kReference)
    ThrowDamaged(map.page,
                 "usage map row " + std::to_string(map.row) + " has type " + std::to_string(type));
  return {span.offset, span.length};
}

std::span<uint8_t> RowBytes(PageBuffer& page, MapRow row) {
  return std::span<uint8_t>(page).subspan(row.offset, row.length);
}

std::span<const uint8_t> RowBytes(const PageBuffer& page, MapRow row) {
  return std::span<const uint8_t>(page).subspan(row.offset, row.length);
}

// A 69-byte row has 64 bitmap bytes after its five-byte header and covers 512 pages.
uint32_t InlineCapacity(MapRow row) { return (uint32_t{row.length} - kInlineHeader) * 8; }
// The same 69-byte row holds (69 − 1) / 4 = 17 bitmap page pointers. A remainder too short for a
// pointer is ignored.
uint32_t ReferenceSlots(MapRow row) { return (uint32_t{row.length} - 1) / 4; }

void CheckBitmapPage(const PageBuffer& page, uint32_t page_number) {
  if (page.size() != 4096 || page[0] != page_type::kUsageBitmap)
    ThrowDamaged(page_number, "usage-map bitmap page expected");
}

// Appends `first + k` for every set bit k of `bits`, ascending. Maps of large
// tables are mostly zero bytes, so runs of zeros are skipped eight bytes at a
// time.
void AppendSetBits(std::span<const uint8_t> bits, uint32_t first, std::vector<uint32_t>& pages) {
  size_t byte = 0;
  while (byte < bits.size()) {
    if (byte + 8 <= bits.size()) {
      uint64_t word = 0;
      // The bytes are copied because the position may not be aligned for a 64-bit read. The word
      // is only compared with zero, so byte order does not matter.
      std::memcpy(&word, bits.data() + byte, 8);
      if (word == 0) {
        byte += 8;
        continue;
      }
    }
    for (uint32_t bit = 0; bit < 8; ++bit)
      if (bits[byte] & (1u << bit)) pages.push_back(first + static_cast<uint32_t>(byte * 8) + bit);
    // After a non-zero word only one byte is consumed, and the eight-byte test is tried again from
    // the next. The last bytes, fewer than eight, are looked at one by one.
    ++byte;
  }
}

std::vector<uint32_t> InlinePages(std::span<const uint8_t> row) {
  std::vector<uint32_t> pages;
  const uint32_t start = ByteReader(row, 0).U32(1);
  AppendSetBits(row.subspan(kInlineHeader), start, pages);
  return pages;
}

std::vector<uint32_t> ReferencePages(PageSpace& space, std::span<const uint8_t> row,
                                     uint32_t map_page) {
  std::vector<uint32_t> pages;
  ByteReader in(row, map_page);
  for (uint32_t slot = 0; slot < (row.size() - 1) / 4; ++slot) {
    const uint32_t bitmap_page = in.U32(1 + 4 * size_t{slot});
    if (bitmap_page == 0) continue;
    PageRef bitmap = space.Read(bitmap_page);
    CheckBitmapPage(*bitmap, bitmap_page);
    AppendSetBits(std::span<const uint8_t>(*bitmap).subspan(kBitmapPageHeader),
                  slot * kPagesPerBitmapPage, pages);
  }
  return pages;
}

void SetReferenceBit(PageSpace& space, RowPointer map, MapRow row, uint32_t page, bool value) {
  const uint32_t slot = page / kPagesPerBitmapPage;
  const uint32_t index = page % kPagesPerBitmapPage;
  if (slot >= ReferenceSlots(row)) {
    if (!value) return;
    throw Error(ErrorKind::kUnsupported, "page " + std::to_string(page) +
                                             " is beyond what the usage map on page " +
                                             std::to_string(map.page) + " can address");
  }
  const size_t pointer_at = 1 + 4 * size_t{slot};
  uint32_t bitmap_page = ByteReader(RowBytes(*space.Read(map.page), row), map.page).U32(pointer_at);
  if (bitmap_page == 0) {
    if (!value) return;
    bitmap_page = space.Allocate();
    PageBuffer& fresh = space.Edit(bitmap_page);
    std::fill(fresh.begin(), fresh.end(), 0);
    fresh[0] = page_type::kUsageBitmap;
    fresh[1] = 0x01;
    PutU32(RowBytes(space.Edit(map.page), row), pointer_at, bitmap_page);
  }
  CheckBitmapPage(*space.Read(bitmap_page), bitmap_page);
  PageBuffer& bitmap = space.Edit(bitmap_page);
  uint8_t& byte = bitmap[kBitmapPageHeader + index / 8];
  const uint8_t bit = static_cast<uint8_t>(1u << (index % 8));
  byte = value ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

// Rewrites an inline map to hold `pages` (sorted), starting at a multiple of
// 8, if its bitmap is wide enough; false when it is not.
bool RebaseInline(std::span<uint8_t> row, const std::vector<uint32_t>& pages, uint32_t capacity) {
  // Pages 1003 to 1500 give a start of 1000. The last is then bit 500, which fits a capacity of
  // 512; page 1512 would not.
  const uint32_t start = pages.front() / 8 * 8;
  if (pages.back() - start >= capacity) return false;
  // Byte 0 is spared, so the row stays an inline map.
  std::fill(row.begin() + 1, row.end(), 0);
  PutU32(row, 1, start);
  for (uint32_t p : pages) {
    const uint32_t k = p - start;
    row[kInlineHeader + k / 8] |= static_cast<uint8_t>(1u << (k % 8));
  }
  return true;
}

}  // namespace

void SetMapBit(PageSpace& space, RowPointer map, uint32_t page, bool value) {
  const MapRow row = LocateMap(space, map);
  PageRef current = space.Read(map.page);
  const auto bytes = RowBytes(*current, row);
  if (bytes[0] == kReference) {
    SetReferenceBit(space, map, row, page, value);
    return;
  }
  const uint32_t start = ByteReader(bytes, map.page).U32(1);
  if (page >= start && page - start < InlineCapacity(row)) {
    const uint32_t k = page - start;
    uint8_t& byte = space.Edit(map.page)[row.offset + kInlineHeader + k / 8];
    const uint8_t bit = static_cast<uint8_t>(1u << (k % 8));
    byte = value ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
    return;
  }
  if (!value) return;
  std::vector<uint32_t> pages = InlinePages(bytes);
  pages.push_back(page);
  std::sort(pages.begin(), pages.end());
  if (RebaseInline(RowBytes(space.Edit(map.page), row), pages, InlineCapacity(row))) return;
  // Promote: the same row becomes a reference map, then takes every page.
  if (pages.back() / kPagesPerBitmapPage >= ReferenceSlots(row))
    throw Error(ErrorKind::kUnsupported, "page " + std::to_string(pages.back()) +
                                             " is beyond what the usage map on page " +
                                             std::to_string(map.page) + " can address");
  auto edit = RowBytes(space.Edit(map.page), row);
  std::fill(edit.begin(), edit.end(), 0);
  edit[0] = kReference;
  for (uint32_t p : pages) SetReferenceBit(space, map, row, p, true);
}

// A page outside the inline window, past the last slot or in an empty slot is reported as not set,
// not as an error.
bool MapBit(PageSpace& space, RowPointer map, uint32_t page) {
  const MapRow row = LocateMap(space, map);
  PageRef current = space.Read(map.page);
  const auto bytes = RowBytes(*current, row);
  ByteReader in(bytes, map.page);
  if (bytes[0] == kInline) {
    const uint32_t start = in.U32(1);
    if (page < start || page - start >= InlineCapacity(row)) return false;
    const uint32_t k = page - start;
    return bytes[kInlineHeader + k / 8] & (1u << (k % 8));
  }
  const uint32_t slot = page / kPagesPerBitmapPage;
  if (slot >= ReferenceSlots(row)) return false;
  const uint32_t bitmap_page = in.U32(1 + 4 * size_t{slot});
  if (bitmap_page == 0) return false;
  PageRef bitmap = space.Read(bitmap_page);
  CheckBitmapPage(*bitmap, bitmap_page);
  const uint32_t index = page % kPagesPerBitmapPage;
  return (*bitmap)[kBitmapPageHeader + index / 8] & (1u << (index % 8));
}

void RetireMap(PageSpace& space, RowPointer map) {
  if (map.IsNull()) return;
  MapRow row;
  {
    const PageRef page = space.Read(map.page);
    const RowSpan span = ReadRowSpan(*page, map.page, map.row);
    if (span.IsDeleted() || span.length < 2) return;
    row = {span.offset, span.length};
    const auto bytes = RowBytes(*page, row);
    if (bytes[0] == kReference) {
      ByteReader in(bytes, map.page);
      for (uint32_t slot = 0; slot < ReferenceSlots(row); ++slot)
        if (const uint32_t bitmap = in.U32(1 + 4 * size_t{slot}); bitmap != 0) space.Free(bitmap);
    }
  }
  // The type byte stays; the rest, start page or bitmap pointers, goes.
  const std::span<uint8_t> bytes = RowBytes(space.Edit(map.page), row);
  std::fill(bytes.begin() + 1, bytes.end(), uint8_t{0});
}

// Returns the pages in ascending order and, unlike DecodeUsageMap, does not drop those past the
// end of the file.
std::vector<uint32_t> PagesInMap(PageSpace& space, RowPointer map) {
  const MapRow row = LocateMap(space, map);
  PageRef current = space.Read(map.page);
  const auto bytes = RowBytes(*current, row);
  return bytes[0] == kInline ? InlinePages(bytes) : ReferencePages(space, bytes, map.page);
}

}  // namespace jet
