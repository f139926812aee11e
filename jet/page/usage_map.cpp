#include "jet/page/usage_map.h"

#include <algorithm>
#include <string>

#include "jet/base/byte_reader.h"
#include "jet/page/format.h"
#include "jet/page/page_rows.h"

namespace jet {
namespace {

void AddBits(std::span<const uint8_t> bitmap, uint64_t first_page, uint32_t page_limit,
             UsageMap& map) {
  for (size_t byte = 0; byte < bitmap.size(); ++byte) {
    if (bitmap[byte] == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if (!(bitmap[byte] >> bit & 1)) continue;
      uint64_t page = first_page + byte * 8 + static_cast<uint64_t>(bit);
      if (page >= page_limit) {
        if (map.past_end_page == 0)
          map.past_end_page = page > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(page);
        return;
      }
      map.pages.push_back(static_cast<uint32_t>(page));
    }
  }
}

}  // namespace

UsageMap DecodeUsageMap(Pager& pager, std::span<const uint8_t> row, uint32_t row_page,
                        JetVersion version) {
  ByteReader r(row, row_page);
  UsageMap map;
  uint8_t type = r.U8(0);
  if (type == 0) {
    map.kind = UsageMapKind::kInline;
    map.inline_start = r.U32(1);
    AddBits(row.subspan(5), map.inline_start, pager.page_count(), map);
  } else if (type == 1) {
    map.kind = UsageMapKind::kReference;
    uint32_t per_page = OffsetsFor(version).pages_per_bitmap_page;
    for (size_t slot = 0; 1 + 4 * slot + 4 <= row.size(); ++slot) {
      uint32_t bitmap_page = r.U32(1 + 4 * slot);
      // Empty slots are recorded too, so that an index into the list is the slot number.
      map.bitmap_pages.push_back(bitmap_page);
      if (bitmap_page == 0) continue;
      uint64_t first = static_cast<uint64_t>(slot) * per_page;
      // The slot starts past the end of the file, so its bitmap page is not read and does not
      // affect `past_end_page`.
      if (first >= pager.page_count()) continue;
      PageRef p = pager.Read(bitmap_page);
      if ((*p)[0] != page_type::kUsageBitmap)
        ThrowDamaged(bitmap_page, "usage map on page " + std::to_string(row_page) +
                                      " points here, but this is not a usage bitmap page");
      AddBits(std::span<const uint8_t>(*p).subspan(4), first, pager.page_count(), map);
    }
    // Slots are in page order, so the list is already ascending.
  } else {
    ThrowDamaged(row_page, "usage map of unknown type " + std::to_string(type));
  }
  return map;
}

UsageMap ReadUsageMap(Pager& pager, RowPointer at, JetVersion version) {
  LocatedRow located = ReadRowAt(pager, at, version);
  if (located.slot.state == RowState::kDeleted || located.slot.bytes.empty())
    ThrowDamaged(at.page, "usage map row " + std::to_string(at.row) + " is deleted or empty");
  UsageMap map = DecodeUsageMap(pager, located.slot.bytes, at.page, version);
  map.row = at;
  return map;
}

}  // namespace jet
