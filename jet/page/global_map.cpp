#include "jet/page/global_map.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "jet/base/error.h"
#include "jet/page/data_page.h"
#include "util/little_endian.h"

namespace jet::global_map {
namespace {

constexpr uint32_t kMapPage = 1;
constexpr uint8_t kInline = 0x00;
constexpr uint8_t kReference = 0x01;
constexpr uint32_t kInlineHeader = 5;  // type + start page
constexpr uint32_t kBitmapHeader = 4;  // "05 01 00 00"
constexpr uint8_t kBitmapPageType = 0x05;

bool Bit(const uint8_t* bitmap, uint32_t k) { return bitmap[k / 8] & (1u << (k % 8)); }
void SetBit(uint8_t* bitmap, uint32_t k, bool on) {
  if (on)
    bitmap[k / 8] = static_cast<uint8_t>(bitmap[k / 8] | (1u << (k % 8)));
  else
    bitmap[k / 8] = static_cast<uint8_t>(bitmap[k / 8] & ~(1u << (k % 8)));
}

// The lowest k in [from, end) whose bit is set, if any. Used pages are the
// rule and free ones the exception, so whole zero words are skipped: a search
// that starts far below the first free page costs a pass over bytes, not a
// test per page.
std::optional<uint32_t> FirstSetBit(const uint8_t* bitmap, uint32_t from, uint32_t end) {
  uint32_t k = from;
  while (k < end) {
    if (k % 8 == 0 && end - k >= 64) {
      uint64_t word = 0;  // bits k..k+63, the lowest first whatever the machine's byte order
      for (int i = 7; i >= 0; --i) word = word << 8 | bitmap[k / 8 + static_cast<uint32_t>(i)];
      if (word != 0) return k + static_cast<uint32_t>(std::countr_zero(word));
      k += 64;
      continue;
    }
    const uint32_t in_byte = std::min(8 - k % 8, end - k);
    const uint32_t bits = (uint32_t{bitmap[k / 8]} >> (k % 8)) & ((1u << in_byte) - 1);
    if (bits != 0) return k + static_cast<uint32_t>(std::countr_zero(bits));
    k += in_byte;
  }
  return std::nullopt;
}

// The map row as a copy, with its place on page 1.
struct MapRow {
  RowSpan span;
  std::vector<uint8_t> bytes;
};

MapRow ReadMapRow(PageSpace& space) {
  PageRef page = space.Read(kMapPage);
  RowSpan span = ReadRowSpan(*page, kMapPage, 0);
  if (span.IsDeleted() || span.length < kInlineHeader)
    ThrowDamaged(kMapPage, "the global usage map row is missing or too short");
  MapRow row{span, std::vector<uint8_t>(page->begin() + span.offset,
                                        page->begin() + span.offset + span.length)};
  if (row.bytes[0] != kInline && row.bytes[0] != kReference)
    ThrowDamaged(kMapPage, "the global usage map has an unknown type");
  return row;
}

uint32_t PagesPerBitmapPage(PageSpace& space) { return (space.page_size() - kBitmapHeader) * 8; }

// Rewrites page 1 with row 0 replaced by `row0` (any length), every other row
// kept with its flags and repacked below it.
void RewriteMapPage(PageSpace& space, const std::vector<uint8_t>& row0) {
  PageRef old = space.Read(kMapPage);
  uint16_t rows = RowCount(*old, kMapPage);
  std::vector<std::pair<RowSpan, std::vector<uint8_t>>> kept;
  for (uint16_t r = 1; r < rows; ++r) {
    RowSpan s = ReadRowSpan(*old, kMapPage, r);
    kept.emplace_back(
        s, std::vector<uint8_t>(old->begin() + s.offset, old->begin() + s.offset + s.length));
  }
  size_t total = row0.size();
  for (auto& [s, bytes] : kept) total += bytes.size();
  if (data_page::kHeaderSize + 2u * rows + total > space.page_size())
    throw Error(ErrorKind::kUnsupported, "the global usage map does not fit on page 1");

  PageBuffer fresh(space.page_size(), 0);
  std::copy(old->begin(), old->begin() + data_page::kHeaderSize, fresh.begin());
  uint32_t end = space.page_size();
  auto place = [&](uint16_t r, const std::vector<uint8_t>& bytes, uint16_t flags) {
    end -= static_cast<uint32_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), fresh.begin() + end);
    uint16_t entry = static_cast<uint16_t>(end | flags);
    fresh[data_page::kHeaderSize + 2u * r] = static_cast<uint8_t>(entry);
    fresh[data_page::kHeaderSize + 2u * r + 1] = static_cast<uint8_t>(entry >> 8);
  };
  place(0, row0, 0);
  for (uint16_t r = 1; r < rows; ++r) place(r, kept[r - 1u].second, kept[r - 1u].first.flags);
  uint32_t free_space =
      space.page_size() - data_page::kHeaderSize - 2u * rows - static_cast<uint32_t>(total);
  fresh[2] = static_cast<uint8_t>(free_space);
  fresh[3] = static_cast<uint8_t>(free_space >> 8);
  space.Edit(kMapPage) = std::move(fresh);
}

// Writes row 0 in place when its length is unchanged.
void WriteMapRow(PageSpace& space, const MapRow& row) {
  PageBuffer& page = space.Edit(kMapPage);
  std::copy(row.bytes.begin(), row.bytes.end(), page.begin() + row.span.offset);
}

// A page at the end of the file for a bitmap. It is taken directly, not
// through Allocate, since allocating is what this map is for.
uint32_t NewBitmapPage(GrowingPageSpace& space) {
  uint32_t page = space.AppendPage();
  PageBuffer& b = space.Edit(page);
  std::fill(b.begin(), b.end(), 0);
  b[0] = kBitmapPageType;
  b[1] = 0x01;
  return page;
}

// Turns the inline map into a reference map of the same row length holding
// the same pages.
void PromoteToReference(GrowingPageSpace& space, MapRow& row) {
  uint32_t page_count = space.page_count();
  uint32_t start = util::LoadU32(&row.bytes[1]);
  const uint8_t* bits = &row.bytes[kInlineHeader];
  uint32_t covered = (row.span.length - kInlineHeader) * 8;
  std::vector<uint8_t> inline_bits(bits, bits + (covered / 8));

  uint32_t slots = (row.span.length - 1u) / 4u;
  uint32_t per_page = PagesPerBitmapPage(space);
  std::fill(row.bytes.begin(), row.bytes.end(), 0);
  row.bytes[0] = kReference;
  WriteMapRow(space, row);

  // Every page now in the file is known to the inline map or in use; the
  // bitmap pages cover all of them, and they themselves come after.
  uint32_t last_needed = page_count + (page_count / per_page) + 1;
  for (uint32_t slot = 0; slot * per_page < last_needed; ++slot) {
    if (slot >= slots)
      throw Error(ErrorKind::kUnsupported,
                  "the database has grown past what its usage map can hold");
    uint32_t bitmap_page = NewBitmapPage(space);
    PageBuffer& b = space.Edit(bitmap_page);
    for (uint32_t k = 0; k < per_page; ++k) {
      uint32_t p = slot * per_page + k;
      bool is_free = true;
      if (p < page_count) {
        is_free = p >= start && p - start < covered && Bit(inline_bits.data(), p - start);
      }
      SetBit(&b[kBitmapHeader], k, is_free);
    }
    util::StoreU32(&row.bytes[1 + 4 * slot], bitmap_page);
    WriteMapRow(space, row);
  }
  // The bitmap pages are in use; some may have been taken after their slot's
  // page was filled, so mark them all again.
  for (uint32_t slot = 0; slot < slots; ++slot) {
    uint32_t bitmap_page = util::LoadU32(&row.bytes[1 + 4 * slot]);
    if (bitmap_page == 0) continue;
    uint32_t owner_slot = bitmap_page / per_page;
    uint32_t owner_page = util::LoadU32(&row.bytes[1 + 4 * owner_slot]);
    if (owner_page) SetBit(&space.Edit(owner_page)[kBitmapHeader], bitmap_page % per_page, false);
  }
}

}  // namespace

std::optional<uint32_t> FindFreePage(GrowingPageSpace& space, uint32_t from) {
  uint32_t page_count = space.page_count();
  MapRow row = ReadMapRow(space);
  const uint32_t first = std::max<uint32_t>(from, 3);  // header, this map, the catalog's definition
  if (row.bytes[0] == kInline) {
    uint32_t start = util::LoadU32(&row.bytes[1]);
    uint32_t covered = (row.span.length - kInlineHeader) * 8;
    uint32_t end =
        std::min<uint64_t>(page_count, uint64_t{start} + covered) > start
            ? static_cast<uint32_t>(std::min<uint64_t>(page_count, uint64_t{start} + covered))
            : start;
    const uint32_t from_bit = std::max(first, start) - start;
    if (from_bit < end - start) {
      if (std::optional<uint32_t> k = FirstSetBit(&row.bytes[kInlineHeader], from_bit, end - start))
        return start + *k;
    }
    return std::nullopt;
  }
  uint32_t per_page = PagesPerBitmapPage(space);
  for (uint32_t slot = first / per_page; 1 + 4 * slot + 4 <= row.span.length; ++slot) {
    if (slot * per_page >= page_count) break;
    uint32_t bitmap_page = util::LoadU32(&row.bytes[1 + 4 * slot]);
    if (bitmap_page == 0) continue;
    PageRef b = space.Read(bitmap_page);
    if ((*b)[0] != kBitmapPageType) ThrowDamaged(bitmap_page, "not a usage bitmap page");
    const uint32_t slot_start = slot * per_page;
    const uint32_t end = std::min(per_page, page_count - slot_start);
    const uint32_t from_bit = first > slot_start ? first - slot_start : 0;
    if (from_bit < end) {
      if (std::optional<uint32_t> k = FirstSetBit(&(*b)[kBitmapHeader], from_bit, end))
        return slot_start + *k;
    }
  }
  return std::nullopt;
}

void SetFree(GrowingPageSpace& space, uint32_t page, bool is_free) {
  MapRow row = ReadMapRow(space);
  if (row.bytes[0] == kInline) {
    uint32_t start = util::LoadU32(&row.bytes[1]);
    uint32_t covered = (row.span.length - kInlineHeader) * 8;
    if (page >= start && page - start < covered) {
      SetBit(&row.bytes[kInlineHeader], page - start, is_free);
      WriteMapRow(space, row);
      return;
    }
    if (page >= start) {
      // Grow the bitmap in 4-byte steps; the new pages lie past the end of
      // the file and so are free.
      uint32_t need = (page - start) / 8 + 1;
      uint32_t have = row.span.length - kInlineHeader;
      uint32_t grow = (need - have + 3) / 4 * 4;
      PageRef map_page = space.Read(kMapPage);
      if (FreeSpace(*map_page, kMapPage) >= grow) {
        row.bytes.resize(row.bytes.size() + grow, 0xFF);
        SetBit(&row.bytes[kInlineHeader], page - start, is_free);
        RewriteMapPage(space, row.bytes);
        return;
      }
    }
    PromoteToReference(space, row);
    row = ReadMapRow(space);
  }
  uint32_t per_page = PagesPerBitmapPage(space);
  uint32_t slot = page / per_page;
  if (1 + 4 * slot + 4 > row.span.length)
    throw Error(ErrorKind::kUnsupported, "the database has grown past what its usage map can hold");
  uint32_t bitmap_page = util::LoadU32(&row.bytes[1 + 4 * slot]);
  if (bitmap_page == 0) {
    uint32_t slot_start = slot * per_page;
    uint32_t page_count = space.page_count();
    bitmap_page = NewBitmapPage(space);
    util::StoreU32(&row.bytes[1 + 4 * slot], bitmap_page);
    WriteMapRow(space, row);
    PageBuffer& b = space.Edit(bitmap_page);
    for (uint32_t k = 0; k < per_page; ++k)
      SetBit(&b[kBitmapHeader], k, slot_start + k >= page_count);
    // `page_count` was taken before the bitmap page was appended, so the
    // bitmap page is still marked free: in its own slot it must be marked
    // used here, or the next allocation would take it and wipe the map.
    if (bitmap_page / per_page == slot)
      SetBit(&b[kBitmapHeader], bitmap_page % per_page, false);
    else
      SetFree(space, bitmap_page, false);
  }
  PageBuffer& b = space.Edit(bitmap_page);
  if (b[0] != kBitmapPageType) ThrowDamaged(bitmap_page, "not a usage bitmap page");
  SetBit(&b[kBitmapHeader], page % per_page, is_free);
}

}  // namespace jet::global_map
