/*
 * Reads and writes one index B-tree at page level. Whole-tree reads start at the fixed root and go
 * down through child or tail pointers; LeafEntries and ContainsKey then follow the leaves' next
 * links, while Pages visits the children of each node. Edits go through Load, a change to the
 * decoded content, and Store, which encodes the page again. Page links, parent entries and page
 * allocation are separate steps, so a caller that splits or frees a page must combine them to keep
 * the tree consistent.
 */
#include "jet/index/index_tree.h"

#include <string>
#include <unordered_set>
#include <utility>

#include "jet/base/error.h"
#include "jet/index/index_page_builder.h"
#include "jet/page/usage_map_edit.h"

namespace jet {

using namespace index_page;

namespace {

// No real tree comes near this; a deeper one has a loop in it.
constexpr int kMaxDepth = 32;

}  // namespace

void CheckIndexDepth(uint32_t page, int depth) {
  // The root counts as depth 0, so depth 32 still passes and 33 throws.
  if (depth > kMaxDepth)
    ThrowDamaged(page, "index tree deeper than " + std::to_string(kMaxDepth) +
                           " levels: its pages form a loop");
}

void CheckIndexKeyLength(size_t length) {
  if (length > kMaxKeyLength)
    throw Error(ErrorKind::kInvalidArgument,
                "index key of " + std::to_string(length) + " bytes is longer than the " +
                    std::to_string(kMaxKeyLength) + " an index page can hold");
}

IndexTree::IndexTree(PageSpace& pages, uint32_t tdef_page, const RealIndex& index)
    : pages_(pages), tdef_page_(tdef_page), root_(index.root_page), owned_map_(index.usage_map) {
  if (pages.page_size() != kPageSize)
    throw Error(ErrorKind::kUnsupported, "indexes can be written in Jet 4 files only");
}

IndexPageContent IndexTree::Load(uint32_t page) {
  return DecodeIndexPage(*pages_.Read(page), JetVersion::kJet4, page, tdef_page_);
}

void IndexTree::Store(uint32_t page, IndexPageContent content) {
  // Callers may leave these two fields unset, as the writer does for the parts of a split page;
  // whatever they hold is replaced here.
  content.tdef_page = tdef_page_;
  content.prefix_length = ChoosePrefixLength(content.entries, content.leaf);
  pages_.Edit(page) = BuildIndexPage(content);
}

// Changes one side of a link only; the neighbour's next must be set separately.
void IndexTree::SetPrev(uint32_t page, uint32_t prev) {
  IndexPageContent content = Load(page);
  content.prev = prev;
  Store(page, std::move(content));
}

void IndexTree::SetNext(uint32_t page, uint32_t next) {
  IndexPageContent content = Load(page);
  content.next = next;
  Store(page, std::move(content));
}

uint32_t IndexTree::AllocatePage() {
  uint32_t page = pages_.Allocate();
  SetMapBit(pages_, owned_map_, page, true);
  return page;
}

// Does not unlink the page: the caller repairs the neighbours' links and the parent's entry.
void IndexTree::FreePage(uint32_t page) {
  SetMapBit(pages_, owned_map_, page, false);
  pages_.Free(page);
}

IndexPageView IndexTree::View(uint32_t page) {
  return IndexPageView(pages_.Read(page), page, tdef_page_);
}

// Unlike Store, this fills in nothing, so the image must already carry the TDEF page and prefix.
void IndexTree::StoreImage(uint32_t page, PageBuffer image) {
  pages_.Edit(page) = std::move(image);
}

std::vector<IndexEntry> IndexTree::LeafEntries() {
  uint32_t page = root_;
  IndexPageContent content = Load(page);
  for (int depth = 0; !content.leaf; ++depth) {
    CheckIndexDepth(page, depth);
    if (!content.entries.empty())
      page = content.entries.front().child;
    else if (content.tail != 0)
      page = content.tail;
    else
      ThrowDamaged(page, "index node has neither entries nor a tail");
    content = Load(page);
  }
  std::vector<IndexEntry> result;
  // Starts with the first leaf, so a chain leading back to it is caught too.
  std::unordered_set<uint32_t> seen = {page};
  while (true) {
    for (IndexEntry& e : content.entries) result.push_back(std::move(e));
    if (content.next == 0) return result;
    page = content.next;
    if (!seen.insert(page).second) ThrowDamaged(page, "index leaf chain runs in a loop");
    content = Load(page);
    if (!content.leaf) ThrowDamaged(page, "index leaf chain leads to a node page");
  }
}

bool IndexTree::ContainsKey(std::span<const uint8_t> key) {
  // The smallest entry with these key bytes sorts at or after this probe.
  const RowPointer probe{};
  uint32_t page = root_;
  IndexPageView view = View(page);
  for (int depth = 0; !view.leaf(); ++depth) {
    CheckIndexDepth(page, depth);
    // A node entry is its child's last entry, so the first one not less than the probe names the
    // child to search: with last keys 10 and 20, key 15 goes to the second.
    size_t pos = view.FirstNotLess(key, probe);
    if (pos < view.size())
      page = view.Child(pos);
    else if (view.tail() != 0)
      page = view.tail();
    else
      return false;
    view = View(page);
  }
  std::unordered_set<uint32_t> seen = {page};
  size_t pos = view.FirstNotLess(key, probe);
  // A tail can end before the probe, and a leaf can be empty, so the search moves on to the first
  // entry of a later leaf.
  while (pos == view.size()) {
    if (view.next() == 0) return false;
    page = view.next();
    if (!seen.insert(page).second) ThrowDamaged(page, "index leaf chain runs in a loop");
    view = View(page);
    pos = 0;
  }
  return view.KeyEquals(pos, key);
}

std::vector<uint32_t> IndexTree::Pages() {
  std::vector<uint32_t> result;
  std::unordered_set<uint32_t> seen;
  // The last child pushed is popped first, so the result starts with the root but is not in key
  // order.
  std::vector<std::pair<uint32_t, int>> stack = {{root_, 0}};
  while (!stack.empty()) {
    auto [page, depth] = stack.back();
    stack.pop_back();
    CheckIndexDepth(page, depth);
    if (!seen.insert(page).second) ThrowDamaged(page, "index page reached twice in its tree");
    result.push_back(page);
    IndexPageContent content = Load(page);
    if (content.leaf) continue;
    for (const IndexEntry& e : content.entries) stack.push_back({e.child, depth + 1});
    if (content.tail != 0) stack.push_back({content.tail, depth + 1});
  }
  return result;
}

}  // namespace jet
