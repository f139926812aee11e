/*
 * Maintains an index tree in Jet 4 pages by plain recursion. Insert and Remove walk from the root
 * to a leaf; on the way back each level swaps its child's entry for the entries that child
 * reports, then stores, splits or frees its own page. A node entry repeats the last entry stored
 * in the child page, and a tail is a further child without an entry. Pages of one level are linked
 * through prev and next, and the owned usage map is updated with every page taken or given back.
 * Rebuild replaces the whole tree from the leaves up, while the root page number stays fixed
 * throughout.
 */
#include "tests/jet/reference_index_writer.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "jet/error.h"
#include "jet/usage_map_edit.h"

namespace jet::testing {

using namespace jet::index_page;

namespace {

// No real tree comes near this; a deeper one has a loop in it.
constexpr int kMaxDepth = 32;

// Needs entries sorted by EntryLess, and returns entries.size() when all of them are smaller. In a
// node the result picks the child to follow: with last entries 10, 20 and 30, a search for 15
// gives index 1, the child ending in 20, and a search for 35 gives 3, which is past the entries.
size_t FirstNotLess(const std::vector<IndexEntry>& entries, const IndexEntry& entry) {
  return static_cast<size_t>(std::lower_bound(entries.begin(), entries.end(), entry, EntryLess) -
                             entries.begin());
}

// The entry a node holds for `child`, whose last entry is `last`.
IndexEntry NodeEntryFor(const IndexEntry& last, uint32_t child) {
  return IndexEntry{last.key, last.row, child};
}

// The root is depth 0, so depth 32 still passes and 33 throws. This turns a cycle of child
// pointers into a damage error instead of endless recursion.
void CheckDepth(uint32_t page, int depth) {
  if (depth > kMaxDepth)
    ThrowDamaged(page, "index tree deeper than " + std::to_string(kMaxDepth) +
                           " levels: its pages form a loop");
}

// Insert and Rebuild call this before they edit a page. Splitting and packing both count on a
// single entry fitting on a page of its own.
void CheckKeyLength(size_t length) {
  if (length > kMaxKeyLength)
    throw Error(ErrorKind::kInvalidArgument, "index key of " + std::to_string(length) +
                                                 " bytes is longer than the " +
                                                 std::to_string(kMaxKeyLength) + " an index page can hold");
}

// Cuts sorted entries into runs that each fill a page as far as it goes.
std::vector<std::vector<IndexEntry>> PackFull(std::vector<IndexEntry> entries, bool leaf) {
  std::vector<std::vector<IndexEntry>> runs;
  // Size of the current run with its keys stored in full, so it stays valid however the shared
  // prefix changes as the run grows.
  size_t full_size = 0;
  for (IndexEntry& e : entries) {
    size_t size = StoredEntrySize(e, leaf);
    if (!runs.empty()) {
      std::vector<IndexEntry>& run = runs.back();
      size_t grown = full_size + size;
      bool fits = grown <= kEntryCapacity;
      if (!fits) {
        // In sorted entries, the prefix shared by the first and last keys is shared by all keys
        // between them, so comparing the two ends is enough. The page stores that prefix once:
        // with three entries in the run and a fourth arriving, a common prefix of 4 bytes saves 3
        // * 4 = 12 bytes. run.size() is the right factor because the new entry is not in the run
        // yet.
        std::vector<IndexEntry> ends = {run.front(), e};
        fits = grown - run.size() * size_t{CommonKeyPrefix(ends)} <= kEntryCapacity;
      }
      if (fits) {
        run.push_back(std::move(e));
        full_size = grown;
        continue;
      }
    }
    // The first entry of a run is taken without a size check, which is why key lengths must be
    // checked beforehand.
    runs.emplace_back();
    runs.back().push_back(std::move(e));
    full_size = size;
  }
  return runs;
}

}  // namespace

// Copies what it needs from the index definition. The definition's root page number stays correct
// after any change made here, because the root is rewritten in place.
ReferenceIndexWriter::ReferenceIndexWriter(PageSpace& pages, uint32_t tdef_page, const RealIndex& index)
    : pages_(pages), tdef_page_(tdef_page), root_(index.root_page), owned_map_(index.usage_map),
      unique_(index.IsUnique()) {
  if (pages.page_size() != kPageSize)
    throw Error(ErrorKind::kUnsupported, "indexes can be written in Jet 4 files only");
}

// Returns a decoded page to work on; changes to it reach the file only through Store.
IndexPageContent ReferenceIndexWriter::Load(uint32_t page) {
  return DecodeIndexPage(*pages_.Read(page), JetVersion::kJet4, page, tdef_page_);
}

// Fills in the table page and recomputes the prefix length, so callers may pass a freshly built
// content with neither set. The prefix depends on the entries and has to be chosen again after
// each change to them. Callers other than the link setters make sure beforehand that the entries
// fit.
void ReferenceIndexWriter::Store(uint32_t page, IndexPageContent content) {
  content.tdef_page = tdef_page_;
  content.prefix_length = ChoosePrefixLength(content.entries, content.leaf);
  pages_.Edit(page) = BuildIndexPage(content);
}

// Decodes and rewrites the whole neighbour page to change one link. A copy of that page loaded
// earlier must not be stored afterwards, or it would put the old link back.
void ReferenceIndexWriter::SetPrev(uint32_t page, uint32_t prev) {
  IndexPageContent content = Load(page);
  content.prev = prev;
  Store(page, std::move(content));
}

void ReferenceIndexWriter::SetNext(uint32_t page, uint32_t next) {
  IndexPageContent content = Load(page);
  content.next = next;
  Store(page, std::move(content));
}

// Taking a page and marking it in the owned map belong together, as do the two steps in FreePage.
// Going straight to pages_ would leave the map out of step with the tree.
uint32_t ReferenceIndexWriter::AllocatePage() {
  uint32_t page = pages_.Allocate();
  SetMapBit(pages_, owned_map_, page, true);
  return page;
}

void ReferenceIndexWriter::FreePage(uint32_t page) {
  SetMapBit(pages_, owned_map_, page, false);
  pages_.Free(page);
}

ReferenceIndexWriter::InsertResult ReferenceIndexWriter::Insert(std::span<const uint8_t> key, RowPointer row,
                                              bool all_null) {
  CheckKeyLength(key.size());
  // Looked up before the tree changes, since afterwards the new entry itself would be found. The
  // answer serves both the unique check, which all-null keys are exempt from, and the result:
  // adding a second row under an existing key of a non-unique index succeeds but reports that the
  // key is not new.
  bool exists = ContainsKey(key);
  if (unique_ && exists && !all_null)
    throw Error(ErrorKind::kConstraint, "duplicate key: the unique index already has an entry "
                                        "with this key");
  // Pages are edited only on the way back up, after the leaf has accepted
  // the entry, so a refusal there leaves every page as it was.
  InsertUnder(root_, IndexEntry{Bytes(key.begin(), key.end()), row, 0}, 0);
  return InsertResult{!exists};
}

// Matches key and row together, so other rows with the same key keep their entries. When no entry
// matches, the result is false and no page is written.
bool ReferenceIndexWriter::Remove(std::span<const uint8_t> key, RowPointer row) {
  bool found = false;
  RemoveUnder(root_, IndexEntry{Bytes(key.begin(), key.end()), row, 0}, 0, found);
  return found;
}

// Each of these returns the node entries that now stand for `page` in its
// parent: one when it kept its place, more when it split, none when it was
// freed. The root's return is not used.
std::vector<IndexEntry> ReferenceIndexWriter::InsertUnder(uint32_t page, const IndexEntry& entry,
                                                 int depth) {
  CheckDepth(page, depth);
  IndexPageContent content = Load(page);
  size_t pos = FirstNotLess(content.entries, entry);
  if (content.leaf) {
    // The search stops at the first entry not less than the new one, so an equal entry can only be
    // at pos. The same key with a different row is no conflict here.
    if (pos < content.entries.size() && CompareEntries(content.entries[pos], entry) == 0)
      throw Error(ErrorKind::kInvalidArgument, "the index already has an entry for row " +
                                                   std::to_string(entry.row.row) + " of page " +
                                                   std::to_string(entry.row.page));
    content.entries.insert(content.entries.begin() + static_cast<ptrdiff_t>(pos), entry);
    return StoreWithSplit(page, std::move(content));
  }
  bool via_tail = false;
  uint32_t child;
  if (pos < content.entries.size()) {
    child = content.entries[pos].child;
  } else if (content.tail != 0) {
    via_tail = true;
    child = content.tail;
  } else if (!content.entries.empty()) {
    // Past every entry: the last child takes it, and its entry here changes.
    pos = content.entries.size() - 1;
    child = content.entries[pos].child;
  } else {
    ThrowDamaged(page, "index node has neither entries nor a tail");
  }
  std::vector<IndexEntry> replacement = InsertUnder(child, entry, depth + 1);
  // The child kept its page and its last entry, so this node is already right and is not
  // rewritten. Inserting 15 into a child that ends in 20 is such a case; inserting 25 past its
  // end, or splitting it, is not. The parent still needs this node's own entry to make the same
  // comparison.
  if (!via_tail && replacement.size() == 1 && replacement[0] == content.entries[pos])
    return {NodeEntryFor(content.entries.back(), page)};
  ApplyChildChange(content, pos, via_tail, std::move(replacement));
  return StoreWithSplit(page, std::move(content));
}

std::vector<IndexEntry> ReferenceIndexWriter::RemoveUnder(uint32_t page, const IndexEntry& entry,
                                                 int depth, bool& found) {
  CheckDepth(page, depth);
  IndexPageContent content = Load(page);
  size_t pos = FirstNotLess(content.entries, entry);
  if (content.leaf) {
    if (pos == content.entries.size() || CompareEntries(content.entries[pos], entry) != 0) return {};
    found = true;
    content.entries.erase(content.entries.begin() + static_cast<ptrdiff_t>(pos));
    return StoreWithSplit(page, std::move(content));
  }
  bool via_tail = pos == content.entries.size();
  if (via_tail && content.tail == 0) return {};
  uint32_t child = via_tail ? content.tail : content.entries[pos].child;
  std::vector<IndexEntry> replacement = RemoveUnder(child, entry, depth + 1, found);
  // An empty list also means that the child was freed. Without this check, a search that found
  // nothing would make the parent drop the entry of a child that still exists.
  if (!found) return {};
  if (!via_tail && replacement.size() == 1 && replacement[0] == content.entries[pos])
    return {NodeEntryFor(content.entries.back(), page)};
  ApplyChildChange(content, pos, via_tail, std::move(replacement));
  return StoreWithSplit(page, std::move(content));
}

// A changed tail gets ordinary entries, placed after all others since its
// entries sort after the node's.
void ReferenceIndexWriter::ApplyChildChange(IndexPageContent& node, size_t index, bool via_tail,
                                   std::vector<IndexEntry> replacement) {
  // erase returns the position after the removed entry, so the replacements land where the old one
  // stood and the order holds. If the child ending in 20 in 10, 20, 30 splits into parts ending in
  // 15 and 20, the node becomes 10, 15, 20, 30. An empty replacement just removes the entry.
  auto at = via_tail ? node.entries.end()
                     : node.entries.erase(node.entries.begin() + static_cast<ptrdiff_t>(index));
  if (via_tail) node.tail = 0;
  node.entries.insert(at, std::make_move_iterator(replacement.begin()),
                      std::make_move_iterator(replacement.end()));
}

// A node left with only a tail has no last entry to show its parent, so the
// tail becomes its entry (or goes, when it is empty too).
void ReferenceIndexWriter::AbsorbTail(IndexPageContent& node) {
  uint32_t tail = node.tail;
  IndexPageContent content = Load(tail);
  node.tail = 0;
  if (!content.entries.empty()) {
    node.entries.push_back(NodeEntryFor(content.entries.back(), tail));
    return;
  }
  // Freeing a node that still has a tail would lose the pages below it, so this is reported as
  // damage.
  if (!content.leaf && content.tail != 0) ThrowDamaged(tail, "empty index node with a tail");
  // The neighbours are joined to each other before the page is freed, so the chain does not lead
  // to a free page.
  if (content.prev != 0) SetNext(content.prev, content.next);
  if (content.next != 0) SetPrev(content.next, content.prev);
  FreePage(tail);
}

std::vector<IndexEntry> ReferenceIndexWriter::StoreWithSplit(uint32_t page, IndexPageContent content) {
  // Has to run before the tests for emptiness: a node with no entries but a live tail would
  // otherwise be freed along with its link to that subtree.
  if (!content.leaf && content.entries.empty() && content.tail != 0) AbsorbTail(content);
  if (page == root_) {
    StoreRoot(std::move(content));
    return {};
  }
  // An emptied page leaves its sibling chain and is freed. The empty result tells the parent to
  // remove its entry, which may empty the parent in turn.
  if (content.entries.empty()) {
    if (content.prev != 0) SetNext(content.prev, content.next);
    if (content.next != 0) SetPrev(content.next, content.prev);
    FreePage(page);
    return {};
  }
  if (EntriesFit(content.entries, content.leaf)) {
    // Copied before content is moved into Store, which takes the entries with it.
    IndexEntry last = NodeEntryFor(content.entries.back(), page);
    Store(page, std::move(content));
    return {std::move(last)};
  }
  std::vector<std::vector<IndexEntry>> runs = SplitEntries(std::move(content.entries), content.leaf);
  // The first run stays on the old page, so the previous sibling's next link remains right. All
  // new pages are allocated before any part is stored, because each part needs the number of the
  // one after it.
  std::vector<uint32_t> numbers = {page};
  for (size_t i = 1; i < runs.size(); ++i) numbers.push_back(AllocatePage());
  std::vector<IndexEntry> result;
  for (size_t i = 0; i < runs.size(); ++i) {
    IndexPageContent part;
    part.leaf = content.leaf;
    part.prev = i == 0 ? content.prev : numbers[i - 1];
    part.next = i + 1 < runs.size() ? numbers[i + 1] : content.next;
    part.tail = i + 1 == runs.size() ? content.tail : 0;
    result.push_back(NodeEntryFor(runs[i].back(), numbers[i]));
    part.entries = std::move(runs[i]);
    Store(numbers[i], std::move(part));
  }
  // The following sibling still points back to the old page. If page 7, followed by 9, splits into
  // 7, 12 and 13, then 9 must point back to 13.
  if (content.next != 0) SetPrev(content.next, numbers.back());
  return result;
}

// The root keeps its page number: when its entries no longer fit they move
// into new pages one level down, and the root becomes the node above them.
void ReferenceIndexWriter::StoreRoot(IndexPageContent content) {
  // The root has no siblings, whatever links the content arrived with.
  content.prev = 0;
  content.next = 0;
  // A node with no children left becomes an empty leaf, so the next insert has a leaf to end in
  // rather than a node without a child to follow.
  if (!content.leaf && content.entries.empty() && content.tail == 0) content.leaf = true;
  if (EntriesFit(content.entries, content.leaf)) {
    Store(root_, std::move(content));
    return;
  }
  std::vector<std::vector<IndexEntry>> runs = SplitEntries(std::move(content.entries), content.leaf);
  std::vector<uint32_t> numbers;
  for (size_t i = 0; i < runs.size(); ++i) numbers.push_back(AllocatePage());
  IndexPageContent root;
  root.leaf = false;
  for (size_t i = 0; i < runs.size(); ++i) {
    IndexPageContent part;
    part.leaf = content.leaf;
    part.prev = i == 0 ? 0 : numbers[i - 1];
    part.next = i + 1 < runs.size() ? numbers[i + 1] : 0;
    part.tail = i + 1 == runs.size() ? content.tail : 0;
    root.entries.push_back(NodeEntryFor(runs[i].back(), numbers[i]));
    part.entries = std::move(runs[i]);
    Store(numbers[i], std::move(part));
  }
  // The list of new children can itself be too big for one page. The call then splits it the same
  // way and adds another level, until the top node fits.
  StoreRoot(std::move(root));
}

// Cuts an overfull page's entries into the fewest runs of about equal size
// that each fit on a page.
std::vector<std::vector<IndexEntry>> ReferenceIndexWriter::SplitEntries(std::vector<IndexEntry> entries,
                                                               bool leaf) {
  const size_t n = entries.size();
  const size_t shared = CommonKeyPrefix(entries);
  // sums[i] is the size of the first i entries without the prefix that all of them share. It
  // serves to place the cuts; whether a run fits is decided by EntriesFit, as a shorter run may
  // share a longer prefix.
  std::vector<size_t> sums(n + 1, 0);
  for (size_t i = 0; i < n; ++i) sums[i + 1] = sums[i] + StoredEntrySize(entries[i], leaf) - shared;
  for (size_t k = 2; k <= n; ++k) {
    std::vector<size_t> cuts = {0};
    for (size_t j = 1; j < k; ++j) {
      // Aims for equal shares of the total size. With six entries of size 10 and k = 2, the target
      // is 60 * 1 / 2 = 30, and the cut falls after the third entry.
      size_t target = sums[n] * j / k;
      size_t cut = static_cast<size_t>(std::lower_bound(sums.begin(), sums.end(), target) - sums.begin());
      // Keeps every run non-empty: the cut lies past the previous one and leaves at least one
      // entry for each run still to come. With n = 3 and k = 3 the cuts are forced to 1 and 2.
      cut = std::clamp(cut, cuts.back() + 1, n - (k - j));
      cuts.push_back(cut);
    }
    cuts.push_back(n);
    bool all_fit = true;
    for (size_t j = 0; j < k && all_fit; ++j)
      all_fit = EntriesFit(std::span(entries).subspan(cuts[j], cuts[j + 1] - cuts[j]), leaf);
    if (!all_fit) continue;
    // Entries are moved out only once a division is accepted, since a rejected k must leave them
    // intact for the next try.
    std::vector<std::vector<IndexEntry>> runs(k);
    for (size_t j = 0; j < k; ++j)
      runs[j].assign(std::make_move_iterator(entries.begin() + static_cast<ptrdiff_t>(cuts[j])),
                     std::make_move_iterator(entries.begin() + static_cast<ptrdiff_t>(cuts[j + 1])));
    return runs;
  }
  // Unreachable: every entry fits on a page of its own.
  throw Error(ErrorKind::kInvalidArgument, "index entries cannot be split into pages");
}

// Lengths and duplicates are checked before a page is touched, so refused input leaves the old
// tree in place. The input may come in any order; after the sort, equal entries are neighbours and
// one pass finds them.
void ReferenceIndexWriter::Rebuild(std::vector<IndexEntry> entries) {
  for (IndexEntry& e : entries) {
    CheckKeyLength(e.key.size());
    e.child = 0;
  }
  std::sort(entries.begin(), entries.end(), EntryLess);
  for (size_t i = 1; i < entries.size(); ++i)
    if (CompareEntries(entries[i - 1], entries[i]) == 0)
      throw Error(ErrorKind::kInvalidArgument, "two index entries for row " +
                                                   std::to_string(entries[i].row.row) + " of page " +
                                                   std::to_string(entries[i].row.page));
  // The full page list is gathered before the first page is freed, so a damaged tree throws while
  // it is still whole. The root is spared and overwritten at the end.
  for (uint32_t page : TreePages())
    if (page != root_) FreePage(page);

  bool leaf = true;
  std::vector<std::vector<IndexEntry>> runs = PackFull(std::move(entries), leaf);
  // Each round writes one level and packs the entries for its pages into the level above. If the
  // leaf entries fill 10 pages, the next level has 10 entries; once those fit in one run, the loop
  // ends and that run goes into the root. A single leaf run skips the loop, so the root itself is
  // the leaf.
  while (runs.size() > 1) {
    std::vector<uint32_t> numbers;
    for (size_t i = 0; i < runs.size(); ++i) numbers.push_back(AllocatePage());
    std::vector<IndexEntry> parents;
    for (size_t i = 0; i < runs.size(); ++i) {
      IndexPageContent part;
      part.leaf = leaf;
      part.prev = i == 0 ? 0 : numbers[i - 1];
      part.next = i + 1 < runs.size() ? numbers[i + 1] : 0;
      parents.push_back(NodeEntryFor(runs[i].back(), numbers[i]));
      part.entries = std::move(runs[i]);
      Store(numbers[i], std::move(part));
    }
    leaf = false;
    runs = PackFull(std::move(parents), leaf);
  }
  IndexPageContent root;
  root.leaf = leaf;
  // With no entries there are no runs, and the root is stored as an empty leaf.
  if (!runs.empty()) root.entries = std::move(runs[0]);
  Store(root_, std::move(root));
}

// Goes down through first children to the leftmost leaf, then follows next links, so the entries
// come back in chain order. The nodes above the other leaves are not consulted.
std::vector<IndexEntry> ReferenceIndexWriter::LeafEntries() {
  uint32_t page = root_;
  IndexPageContent content = Load(page);
  for (int depth = 0; !content.leaf; ++depth) {
    CheckDepth(page, depth);
    if (!content.entries.empty())
      page = content.entries.front().child;
    else if (content.tail != 0)
      page = content.tail;
    else
      ThrowDamaged(page, "index node has neither entries nor a tail");
    content = Load(page);
  }
  std::vector<IndexEntry> result;
  // The chain has no depth to limit it, so visited pages are remembered to catch a link that leads
  // back.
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

bool ReferenceIndexWriter::ContainsKey(std::span<const uint8_t> key) {
  // The smallest entry with these key bytes sorts at or after this probe.
  IndexEntry probe{Bytes(key.begin(), key.end()), RowPointer{}, 0};
  uint32_t page = root_;
  IndexPageContent content = Load(page);
  for (int depth = 0; !content.leaf; ++depth) {
    CheckDepth(page, depth);
    size_t pos = FirstNotLess(content.entries, probe);
    if (pos < content.entries.size())
      page = content.entries[pos].child;
    else if (content.tail != 0)
      page = content.tail;
    else
      return false;
    content = Load(page);
  }
  std::unordered_set<uint32_t> seen = {page};
  size_t pos = FirstNotLess(content.entries, probe);
  // A leaf reached through a tail may end before the probe, and a leaf may be empty, so the search
  // moves on along the chain. Position 0 is right there because entries in later leaves sort after
  // those already passed.
  while (pos == content.entries.size()) {
    if (content.next == 0) return false;
    page = content.next;
    if (!seen.insert(page).second) ThrowDamaged(page, "index leaf chain runs in a loop");
    content = Load(page);
    pos = 0;
  }
  // This is the first entry not less than the probe, so if its key differs, the key is absent.
  // Among 10, 20, 20 a probe for 20 stops at the first 20, while one for 15 stops there too and
  // returns false.
  return std::equal(key.begin(), key.end(), content.entries[pos].key.begin(),
                    content.entries[pos].key.end());
}

// Every page of the tree, each once.
std::vector<uint32_t> ReferenceIndexWriter::TreePages() {
  // Uses its own stack instead of recursion, with the depth kept beside each page. The root comes
  // first, and the rest follow in no useful order.
  std::vector<uint32_t> result;
  std::unordered_set<uint32_t> seen;
  std::vector<std::pair<uint32_t, int>> stack = {{root_, 0}};
  while (!stack.empty()) {
    auto [page, depth] = stack.back();
    stack.pop_back();
    CheckDepth(page, depth);
    // A page reached by two paths is damage; listing it twice would make Rebuild free it twice.
    if (!seen.insert(page).second) ThrowDamaged(page, "index page reached twice in its tree");
    result.push_back(page);
    IndexPageContent content = Load(page);
    if (content.leaf) continue;
    for (const IndexEntry& e : content.entries) stack.push_back({e.child, depth + 1});
    if (content.tail != 0) stack.push_back({content.tail, depth + 1});
  }
  return result;
}

}  // namespace jet::testing
