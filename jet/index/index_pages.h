// Reads an index B-tree: node and leaf pages from the root down, every leaf
// entry decoded into its key bytes and the row it points at. The index writer
// decodes the pages it edits with the same DecodeIndexPage.
//
//   Jet 4   Jet 3   SIZE       FIELD
//   0x000   0x000   1          0x03 node, 0x04 leaf
//   0x001   0x001   1          0x01
//   0x002   0x002   2          free bytes: bytes after the stored entries
//   0x004   0x004   4          TDEF page of the owning table
//   0x008           4          zero
//   0x00C   0x008   4          previous page on this level (0: none)
//   0x010   0x00C   4          next page on this level (0: none)
//   0x014   0x010   4          node pages: "tail" child, a last child without an entry
//   0x018   0x014   2 / 1      length p of the key prefix shared by the page's entries
//   0x01A   0x015   1          1 on node pages, 0 on leaves (meaning unknown)
//   0x01B   0x016   453 / 226  entry bitmap: bit n set where an entry ends n bytes
//                              after the start of the entries
//   0x1E0   0x0F8              entries; the first stored whole, each later one
//                              without its first p bytes
//
// Leaf entry: key, 3-byte big-endian page, 1-byte row (the row's header slot).
// Node entry: the child's last entry, then the 4-byte big-endian child page.
// Entries sort by key bytes as unsigned strings, then by page, then by row.
//
// Damage that makes the tree unreadable (a wrong page type, a bitmap whose
// entries run past the page, a prefix longer than the first key, a page
// reached twice, a tree deeper than any real one) throws Error(kDamaged)
// naming the page. Inconsistencies that still leave every entry readable (a
// leaf chain whose prev/next links disagree with the tree, a node entry that
// is not its child's last entry, entries out of order, a free-space count
// that is not the bytes left after the entries) are listed in
// IndexScan::problems.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "jet/base/value.h"
#include "jet/page/header.h"
#include "jet/page/table_def.h"
#include "jet/storage/pager.h"

namespace jet {

struct IndexEntry {
  Bytes key;           // encoded key bytes, without the row pointer
  RowPointer row;      // leaf: the indexed row; node: the row of the child's last entry
  uint32_t child = 0;  // node entries only

  bool operator==(const IndexEntry&) const = default;
};

// Key bytes, then page, then row; the child page takes no part.
int CompareEntries(const IndexEntry& a, const IndexEntry& b);
inline bool EntryLess(const IndexEntry& a, const IndexEntry& b) { return CompareEntries(a, b) < 0; }

// One index page as stored.
struct IndexPageContent {
  bool leaf = true;
  uint32_t tdef_page = 0;
  uint32_t prev = 0;
  uint32_t next = 0;
  uint32_t tail = 0;           // node pages only
  uint16_t prefix_length = 0;  // bytes shared by every entry, stored once
  uint16_t free_bytes = 0;     // the count stored at 0x002
  size_t capacity = 0;         // bytes the entries may take
  size_t used_bytes = 0;       // bytes the stored entries take
  std::vector<IndexEntry> entries;
};

// Decodes the bytes of index page `number` (type 0x03 or 0x04) of a file of
// the given version. `owner_tdef` 0 skips the owner check. Every malformed field
// gives Error(kDamaged) naming the page.
IndexPageContent DecodeIndexPage(std::span<const uint8_t> bytes, JetVersion version,
                                 uint32_t number, uint32_t owner_tdef);
// The same into `out`, whose entries' buffers are reused: for walks that
// decode page after page.
void DecodeIndexPageInto(std::span<const uint8_t> bytes, JetVersion version, uint32_t number,
                         uint32_t owner_tdef, IndexPageContent& out);

// DecodeIndexPage on the page as the pager has it.
IndexPageContent ReadIndexPage(Pager& pager, JetVersion version, uint32_t page,
                               uint32_t owner_tdef);

struct LeafEntry {
  Bytes key;          // encoded key, without the row pointer
  RowPointer row;     // header slot of the indexed row
  uint32_t page = 0;  // the leaf page holding the entry
  bool operator==(const LeafEntry&) const = default;
};

// A leaf entry as a walk hands it out: its key lives as long as the call.
struct LeafEntryView {
  std::span<const uint8_t> key;
  RowPointer row;
  uint32_t page = 0;
};

struct IndexScan {
  std::vector<LeafEntry> entries;    // in tree order
  std::vector<uint32_t> leaf_pages;  // in tree order
  std::vector<std::string> problems;
};

// Walks the tree under `root` and calls `visit` for each leaf entry in tree
// order; returning false stops the walk. Returns the problems found on the
// pages visited.
std::vector<std::string> VisitIndexLeaves(Pager& pager, JetVersion version, uint32_t root,
                                          uint32_t owner_tdef,
                                          const std::function<bool(const LeafEntryView&)>& visit);

// The whole tree at once, with its leaf chain checked against the tree.
IndexScan ScanIndex(Pager& pager, JetVersion version, uint32_t root, uint32_t owner_tdef);

}  // namespace jet
