// Changes to one index B-tree of a Jet 4 table, made through a PageSpace:
// inserting and removing entries, and writing the whole tree afresh.
//
// The tree keeps the shape Access gives it. Every page of a level is linked
// to its neighbours (prev/next); a node entry is its child's last entry plus
// the child's page number; the root page never moves, so the TDEF keeps
// pointing at it: when the root overflows, its entries move down into new
// pages and the root becomes a node above them. A node may name a "tail"
// child, a last child it has no entry for; such tails are read as they are,
// and a tail the writer changes is given an ordinary entry in its node, so
// the writer itself never leaves a new tail behind.
//
// Pages are split when they overflow and freed when they become empty (the
// root excepted); underfull pages are not merged.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/index/index_page_builder.h"
#include "jet/page/table_def.h"
#include "jet/storage/page_space.h"

namespace jet {

class IndexWriter {
 public:
  // `tdef_page` is the owning table's first TDEF page, which every page of
  // the tree names. Pages the tree gains or loses are set or cleared in the
  // index's owned map (index.usage_map). `pages` must outlive the writer.
  IndexWriter(PageSpace& pages, uint32_t tdef_page, const RealIndex& index);

  struct InsertResult {
    // No entry had these key bytes before: the index's unique count grows.
    bool new_key = false;
  };

  // Adds the entry for `row`. On a unique index a key equal to an existing
  // entry's key gives Error(kConstraint) "duplicate key" unless `all_null`
  // (every key column is null: such keys may repeat). A key longer than
  // index_page::kMaxKeyLength, or an entry for this key and row that exists
  // already, gives Error(kInvalidArgument). Every check is made before any
  // page is edited, so a refused insert leaves the tree as it was.
  InsertResult Insert(std::span<const uint8_t> key, RowPointer row, bool all_null);

  // Removes the entry for (key, row). False when there is none; nothing then
  // changes.
  bool Remove(std::span<const uint8_t> key, RowPointer row);

  // Replaces the tree by one holding exactly `entries` (the child field is
  // ignored): the root page is reused, every other page of the old tree is
  // freed and the new pages are filled as full as they go. Entries may come
  // in any order; the same key and row twice gives Error(kInvalidArgument).
  void Rebuild(std::vector<IndexEntry> entries);

  // Every leaf entry in key order (the child field is 0).
  std::vector<IndexEntry> LeafEntries();

  // True when some leaf entry has exactly these key bytes.
  bool ContainsKey(std::span<const uint8_t> key);

 private:
  class PageView;

  IndexPageContent Load(uint32_t page);
  void Store(uint32_t page, IndexPageContent content);
  void SetPrev(uint32_t page, uint32_t prev);
  void SetNext(uint32_t page, uint32_t next);
  uint32_t AllocatePage();
  void FreePage(uint32_t page);

  std::vector<IndexEntry> Change(uint32_t page, const PageView& view, size_t pos, size_t removed,
                                 IndexEntry entry);
  std::vector<IndexEntry> RemoveUnder(uint32_t page, const IndexEntry& entry, int depth,
                                      bool& found);
  void ApplyChildChange(IndexPageContent& node, size_t index, bool via_tail,
                        std::vector<IndexEntry> replacement);
  std::vector<IndexEntry> StoreWithSplit(uint32_t page, IndexPageContent content);
  void StoreRoot(IndexPageContent content);
  std::vector<std::vector<IndexEntry>> SplitEntries(std::vector<IndexEntry> entries, bool leaf);
  void AbsorbTail(IndexPageContent& node);
  std::vector<uint32_t> TreePages();

  PageSpace& pages_;
  uint32_t tdef_page_;
  uint32_t root_;
  RowPointer owned_map_;
  bool unique_;
};

}  // namespace jet
