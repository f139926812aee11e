/*
 * Builds an index tree bottom-up from a complete list of entries. RebuildIndex sorts and checks
 * the entries, frees the old pages except the root, then lets PackFull cut each level into
 * page-sized runs. Each level's pages yield the entries of the level above, until one run is left
 * for the root.
 */
#include "jet/index/index_bulk_build.h"

#include <algorithm>
#include <string>

#include "jet/base/error.h"
#include "jet/index/index_page_builder.h"
#include "jet/index/index_tree.h"

namespace jet {

using namespace index_page;

namespace {

// Cuts sorted entries into runs that each fill a page as far as it goes.
std::vector<std::vector<IndexEntry>> PackFull(std::vector<IndexEntry> entries, bool leaf) {
  std::vector<std::vector<IndexEntry>> runs;
  size_t full_size = 0;
  for (IndexEntry& e : entries) {
    size_t size = StoredEntrySize(e, leaf);
    if (!runs.empty()) {
      std::vector<IndexEntry>& run = runs.back();
      size_t grown = full_size + size;
      // Sizes are first summed without compression. Only when that overflows is the shared prefix
      // counted: in sorted order, what the first and the new key share is shared by those between.
      // The first entry keeps its prefix and the others drop it, so 100 entries plus a new one
      // sharing 5 bytes save 500.
      bool fits = grown <= kEntryCapacity;
      if (!fits) {
        std::vector<IndexEntry> ends = {run.front(), e};
        fits = grown - run.size() * size_t{CommonKeyPrefix(ends)} <= kEntryCapacity;
      }
      if (fits) {
        run.push_back(std::move(e));
        full_size = grown;
        continue;
      }
    }
    runs.emplace_back();
    runs.back().push_back(std::move(e));
    full_size = size;
  }
  return runs;
}

}  // namespace

void RebuildIndex(PageSpace& pages, uint32_t tdef_page, const RealIndex& index,
                  std::vector<IndexEntry> entries) {
  IndexTree tree(pages, tdef_page, index);
  for (IndexEntry& e : entries) {
    CheckIndexKeyLength(e.key.size());
    e.child = 0;
  }
  std::sort(entries.begin(), entries.end(), EntryLess);
  // After sorting, equal entries are neighbours, so one pass finds them, before the first page is
  // freed.
  for (size_t i = 1; i < entries.size(); ++i)
    if (CompareEntries(entries[i - 1], entries[i]) == 0)
      throw Error(ErrorKind::kInvalidArgument,
                  "two index entries for row " + std::to_string(entries[i].row.row) + " of page " +
                      std::to_string(entries[i].row.page));
  for (uint32_t page : tree.Pages())
    if (page != tree.root()) tree.FreePage(page);

  bool leaf = true;
  std::vector<std::vector<IndexEntry>> runs = PackFull(std::move(entries), leaf);
  while (runs.size() > 1) {
    std::vector<uint32_t> numbers;
    // Numbers are allocated for the whole level first, because each page stores the number of the
    // next.
    for (size_t i = 0; i < runs.size(); ++i) numbers.push_back(tree.AllocatePage());
    std::vector<IndexEntry> parents;
    for (size_t i = 0; i < runs.size(); ++i) {
      IndexPageContent part;
      part.leaf = leaf;
      part.prev = i == 0 ? 0 : numbers[i - 1];
      part.next = i + 1 < runs.size() ? numbers[i + 1] : 0;
      // Must precede the move below, which empties the run.
      parents.push_back(NodeEntryFor(runs[i].back(), numbers[i]));
      part.entries = std::move(runs[i]);
      tree.Store(numbers[i], std::move(part));
    }
    leaf = false;
    runs = PackFull(std::move(parents), leaf);
  }
  IndexPageContent root;
  root.leaf = leaf;
  // Without entries there are no runs, and the root is stored as an empty leaf.
  if (!runs.empty()) root.entries = std::move(runs[0]);
  tree.Store(tree.root(), std::move(root));
}

}  // namespace jet
