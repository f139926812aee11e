// One Jet 4 index page, as the B-tree writer sees it: a list of entries and
// the page's links, turned into the bytes Access stores and back.
//
//   OFFSET  SIZE  FIELD
//   0x000   1     0x03 node, 0x04 leaf
//   0x001   1     0x01
//   0x002   2     free bytes = page size - 0x1E0 - bytes of the stored entries
//   0x004   4     TDEF page of the owning table
//   0x008   4     zero
//   0x00C   4     previous page on this level (0: none)
//   0x010   4     next page on this level (0: none)
//   0x014   4     node pages: the "tail" child, a last child with no entry here
//   0x018   2     length p of the prefix shared by all entries
//   0x01A   1     1 on node pages, 0 on leaves (as Access writes it; meaning unknown)
//   0x01B   453   entry bitmap: bit n set when an entry ends n bytes after 0x1E0
//   0x1E0         entries, the first stored whole, later ones without their
//                 first p bytes
//
// A leaf entry is the key, the 3-byte big-endian data page and the 1-byte row
// of the row it indexes. A node entry is its child's last entry followed by
// the 4-byte big-endian child page number. Entries sort by key bytes as
// unsigned strings, then by page, then by row.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/pager.h"
#include "jet/table_def.h"

namespace jet {

namespace index_page {
constexpr uint32_t kPageSize = 4096;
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

struct IndexEntry {
  Bytes key;         // encoded key bytes, without the row pointer
  RowPointer row;    // leaf: the indexed row; node: the row of the child's last entry
  uint32_t child = 0;  // node entries only

  bool operator==(const IndexEntry&) const = default;
};

// Key bytes, then page, then row; the child page takes no part.
int CompareEntries(const IndexEntry& a, const IndexEntry& b);
inline bool EntryLess(const IndexEntry& a, const IndexEntry& b) {
  return CompareEntries(a, b) < 0;
}

struct IndexPageContent {
  bool leaf = true;
  uint32_t tdef_page = 0;
  uint32_t prev = 0;
  uint32_t next = 0;
  uint32_t tail = 0;            // node pages only
  uint16_t prefix_length = 0;   // bytes shared by every entry, stored once
  std::vector<IndexEntry> entries;
};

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

// Decodes an index page (type 0x03 or 0x04). `page_number` names it in
// errors; every malformed field gives Error(kDamaged).
IndexPageContent ParseIndexPage(std::span<const uint8_t> bytes, uint32_t page_number);

}  // namespace jet
