// Jet 4 index pages as the B-tree writer makes them: a page's entries and
// links turned into the bytes Access stores (the layout is in index_pages.h,
// whose DecodeIndexPage turns them back), and the sizes and shared prefix the
// writer needs to decide what fits on a page.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/index/index_pages.h"
#include "jet/page/table_def.h"
#include "jet/storage/pager.h"

namespace jet {

namespace index_page {
constexpr uint32_t kPageSize = 4096;
// The Jet 4 header fields (see the layout in index_pages.h).
constexpr uint32_t kMarkerOffset = 0x01;  // always 0x01
constexpr uint32_t kFreeBytesOffset = 0x02;
constexpr uint32_t kTdefPageOffset = 0x04;
constexpr uint32_t kZeroOffset = 0x08;
constexpr uint32_t kPrevPageOffset = 0x0C;
constexpr uint32_t kNextPageOffset = 0x10;
constexpr uint32_t kTailPageOffset = 0x14;
constexpr uint32_t kPrefixLengthOffset = 0x18;
constexpr uint32_t kNodeFlagOffset = 0x1A;  // 1 on node pages, 0 on leaves
constexpr uint32_t kBitmapOffset = 0x1B;
constexpr uint32_t kEntriesOffset = 0x1E0;
// Room for the stored entries of one page.
constexpr uint32_t kEntryCapacity = kPageSize - kEntriesOffset;
constexpr uint32_t kRowPointerSize = 4;  // 3-byte page + 1-byte row
constexpr uint32_t kChildSize = 4;
// The longest key the writer accepts: three node entries of this size fit on
// a page, so an overfull page can always be split in two pages that fit.
constexpr uint32_t kMaxKeyLength = kEntryCapacity / 3 - kRowPointerSize - kChildSize;
}  // namespace index_page

// Bytes an entry takes in full on a page of the given kind.
uint32_t StoredEntrySize(const IndexEntry& entry, bool leaf);

// Bytes the entries take when stored with the given prefix length.
size_t StoredEntriesSize(std::span<const IndexEntry> entries, bool leaf, uint16_t prefix_length);

// The longest prefix of key bytes the first and the last entry share; sorted
// entries all share it.
uint16_t CommonKeyPrefix(std::span<const IndexEntry> entries);

// The prefix length Access writes for these entries: none while the entries
// fit in full, else the shared key prefix.
uint16_t ChoosePrefixLength(std::span<const IndexEntry> entries, bool leaf);

// True when the entries fit on one page under ChoosePrefixLength.
bool EntriesFit(std::span<const IndexEntry> entries, bool leaf);

// The page image. The entries must be sorted, share prefix_length key bytes
// and fit; otherwise Error(kInvalidArgument).
PageBuffer BuildIndexPage(const IndexPageContent& page);

}  // namespace jet
