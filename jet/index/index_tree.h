// One index B-tree of a Jet 4 table, as its pages in a PageSpace: the reads
// of the whole tree, and the page-level steps (load, store, relink, allocate,
// free) that the tree edits (index_writer.h) and the bulk build
// (index_bulk_build.h) are made of.
//
// The tree keeps the shape Access gives it. Every page of a level is linked
// to its neighbours (prev/next); a node entry is its child's last entry plus
// the child's page number; the root page never moves, so the TDEF keeps
// pointing at it. A node may name a "tail" child, a last child it has no
// entry for.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/index/index_page_view.h"
#include "jet/index/index_pages.h"
#include "jet/page/table_def.h"
#include "jet/storage/page_space.h"

namespace jet {

class IndexTree {
 public:
  // `tdef_page` is the owning table's first TDEF page, which every page of
  // the tree names. Pages the tree gains or loses are set or cleared in the
  // index's owned map (index.usage_map). `pages` must outlive the tree.
  // Throws Error(kUnsupported) outside Jet 4 files.
  IndexTree(PageSpace& pages, uint32_t tdef_page, const RealIndex& index);

  uint32_t root() const { return root_; }

  // Every leaf entry in key order (the child field is 0).
  std::vector<IndexEntry> LeafEntries();

  // True when some leaf entry has exactly these key bytes.
  bool ContainsKey(std::span<const uint8_t> key);

  // Every page of the tree, each once.
  std::vector<uint32_t> Pages();

  IndexPageContent Load(uint32_t page);
  IndexPageView View(uint32_t page);
  // Writes the page with this table's TDEF page and the prefix Access
  // would choose for its entries.
  void Store(uint32_t page, IndexPageContent content);
  // Writes a page image made elsewhere (a page spliced in place).
  void StoreImage(uint32_t page, PageBuffer image);
  void SetPrev(uint32_t page, uint32_t prev);
  void SetNext(uint32_t page, uint32_t next);
  uint32_t AllocatePage();
  void FreePage(uint32_t page);

 private:
  PageSpace& pages_;
  uint32_t tdef_page_;
  uint32_t root_;
  RowPointer owned_map_;
};

// The entry a node holds for `child`, whose last entry is `last`.
inline IndexEntry NodeEntryFor(const IndexEntry& last, uint32_t child) {
  return IndexEntry{last.key, last.row, child};
}

// Error(kDamaged) when a walk from the root has gone deeper than any real
// tree does: its pages form a loop.
void CheckIndexDepth(uint32_t page, int depth);

// Error(kInvalidArgument) for a key longer than index_page::kMaxKeyLength.
void CheckIndexKeyLength(size_t length);

}  // namespace jet
