// Entry by entry changes to one index B-tree of a Jet 4 table (its pages and
// shape are in index_tree.h; writing a whole tree afresh is in
// index_bulk_build.h).
//
// An insert searches down to the leaf once and rewrites only the pages it
// changes, most of them spliced in place (index_page_view.h). Pages are split
// when they overflow and freed when they become empty (the root excepted);
// underfull pages are not merged. When the root overflows, its entries move
// down into new pages and the root becomes a node above them. Tails are read
// as they are, and a tail the writer changes is given an ordinary entry in
// its node, so the writer itself never leaves a new tail behind.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/index/index_page_view.h"
#include "jet/index/index_tree.h"
#include "jet/page/table_def.h"
#include "jet/storage/page_space.h"

namespace jet {

class IndexWriter {
 public:
  // As IndexTree's constructor.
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

 private:
  std::vector<IndexEntry> Change(uint32_t page, const IndexPageView& view, size_t pos,
                                 size_t removed, IndexEntry entry);
  std::vector<IndexEntry> RemoveUnder(uint32_t page, const IndexEntry& entry, int depth,
                                      bool& found);
  void ApplyChildChange(IndexPageContent& node, size_t index, bool via_tail,
                        std::vector<IndexEntry> replacement);
  std::vector<IndexEntry> StoreWithSplit(uint32_t page, IndexPageContent content);
  void StoreRoot(IndexPageContent content);
  std::vector<std::vector<IndexEntry>> SplitEntries(std::vector<IndexEntry> entries, bool leaf);
  void AbsorbTail(IndexPageContent& node);

  IndexTree tree_;
  bool unique_;
};

}  // namespace jet
