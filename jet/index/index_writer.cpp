#include "jet/index/index_writer.h"

#include <algorithm>
#include <optional>
#include <string>

#include "jet/base/error.h"
#include "jet/index/index_page_builder.h"

namespace jet {

using namespace index_page;

namespace {

size_t FirstNotLess(const std::vector<IndexEntry>& entries, const IndexEntry& entry) {
  return static_cast<size_t>(std::lower_bound(entries.begin(), entries.end(), entry, EntryLess) -
                             entries.begin());
}

}  // namespace

IndexWriter::IndexWriter(PageSpace& pages, uint32_t tdef_page, const RealIndex& index)
    : tree_(pages, tdef_page, index), unique_(index.IsUnique()) {}

IndexWriter::InsertResult IndexWriter::Insert(std::span<const uint8_t> key, RowPointer row,
                                              bool all_null) {
  CheckIndexKeyLength(key.size());
  bool exists = tree_.ContainsKey(key);
  if (unique_ && exists && !all_null)
    throw Error(ErrorKind::kConstraint,
                "duplicate key: the unique index already has an entry "
                "with this key");
  // One search down to the leaf finds where the entry goes; pages are
  // decoded and written only where they change, after the leaf has accepted
  // the entry, so a refusal there leaves every page as it was.
  struct Step {
    uint32_t page;
    IndexPageView view;
    size_t pos;
    bool via_tail;
  };
  std::vector<Step> path;
  uint32_t page = tree_.root();
  for (int depth = 0;; ++depth) {
    CheckIndexDepth(page, depth);
    IndexPageView view = tree_.View(page);
    size_t pos = view.FirstNotLess(key, row);
    if (view.leaf()) {
      if (pos < view.size() && view.Compare(pos, key, row) == 0)
        throw Error(ErrorKind::kInvalidArgument, "the index already has an entry for row " +
                                                     std::to_string(row.row) + " of page " +
                                                     std::to_string(row.page));
      IndexEntry added{Bytes(key.begin(), key.end()), row, 0};
      std::vector<IndexEntry> replacement = Change(page, view, pos, 0, std::move(added));
      // A node changes only when its entry for the child does: the child
      // split, went, or has a new last entry.
      for (auto step = path.rbegin(); step != path.rend(); ++step) {
        if (!step->via_tail && replacement.size() == 1 &&
            step->view.Is(step->pos, replacement[0])) {
          replacement = {NodeEntryFor(step->view.Entry(step->view.size() - 1), step->page)};
          continue;
        }
        if (!step->via_tail && replacement.size() == 1) {
          replacement = Change(step->page, step->view, step->pos, 1, std::move(replacement[0]));
          continue;
        }
        IndexPageContent node = step->view.Decode();
        ApplyChildChange(node, step->pos, step->via_tail, std::move(replacement));
        replacement = StoreWithSplit(step->page, std::move(node));
      }
      return InsertResult{!exists};
    }
    bool via_tail = false;
    uint32_t child;
    if (pos < view.size()) {
      child = view.Child(pos);
    } else if (view.tail() != 0) {
      via_tail = true;
      child = view.tail();
    } else if (view.size() > 0) {
      // Past every entry: the last child takes it, and its entry here changes.
      pos = view.size() - 1;
      child = view.Child(pos);
    } else {
      ThrowDamaged(page, "index node has neither entries nor a tail");
    }
    path.push_back(Step{page, std::move(view), pos, via_tail});
    page = child;
  }
}

// Replaces entries [pos, pos + removed) of the page by `entry` and returns
// what StoreWithSplit returns; most changes only move bytes, the others
// decode and store the page.
std::vector<IndexEntry> IndexWriter::Change(uint32_t page, const IndexPageView& view, size_t pos,
                                            size_t removed, IndexEntry entry) {
  if (std::optional<PageBuffer> bytes = view.Spliced(pos, removed, entry, page == tree_.root())) {
    // The view may read the very buffer the page is staged in, so take what
    // is needed from it before that buffer is replaced.
    std::vector<IndexEntry> result{pos + removed < view.size()
                                       ? NodeEntryFor(view.Entry(view.size() - 1), page)
                                       : NodeEntryFor(entry, page)};
    tree_.StoreImage(page, std::move(*bytes));
    return result;
  }
  IndexPageContent content = view.Decode();
  auto at = content.entries.erase(content.entries.begin() + static_cast<ptrdiff_t>(pos),
                                  content.entries.begin() + static_cast<ptrdiff_t>(pos + removed));
  content.entries.insert(at, std::move(entry));
  return StoreWithSplit(page, std::move(content));
}

bool IndexWriter::Remove(std::span<const uint8_t> key, RowPointer row) {
  bool found = false;
  RemoveUnder(tree_.root(), IndexEntry{Bytes(key.begin(), key.end()), row, 0}, 0, found);
  return found;
}

// Returns the node entries that now stand for `page` in its parent: one
// when it kept its place, more when it split, none when it was freed. The
// root's return is not used.
std::vector<IndexEntry> IndexWriter::RemoveUnder(uint32_t page, const IndexEntry& entry, int depth,
                                                 bool& found) {
  CheckIndexDepth(page, depth);
  IndexPageContent content = tree_.Load(page);
  size_t pos = FirstNotLess(content.entries, entry);
  if (content.leaf) {
    if (pos == content.entries.size() || CompareEntries(content.entries[pos], entry) != 0)
      return {};
    found = true;
    content.entries.erase(content.entries.begin() + static_cast<ptrdiff_t>(pos));
    return StoreWithSplit(page, std::move(content));
  }
  bool via_tail = pos == content.entries.size();
  if (via_tail && content.tail == 0) return {};
  uint32_t child = via_tail ? content.tail : content.entries[pos].child;
  std::vector<IndexEntry> replacement = RemoveUnder(child, entry, depth + 1, found);
  if (!found) return {};
  if (!via_tail && replacement.size() == 1 && replacement[0] == content.entries[pos])
    return {NodeEntryFor(content.entries.back(), page)};
  ApplyChildChange(content, pos, via_tail, std::move(replacement));
  return StoreWithSplit(page, std::move(content));
}

// A changed tail gets ordinary entries, placed after all others since its
// entries sort after the node's.
void IndexWriter::ApplyChildChange(IndexPageContent& node, size_t index, bool via_tail,
                                   std::vector<IndexEntry> replacement) {
  auto at = via_tail ? node.entries.end()
                     : node.entries.erase(node.entries.begin() + static_cast<ptrdiff_t>(index));
  if (via_tail) node.tail = 0;
  node.entries.insert(at, std::make_move_iterator(replacement.begin()),
                      std::make_move_iterator(replacement.end()));
}

// A node left with only a tail has no last entry to show its parent, so the
// tail becomes its entry (or goes, when it is empty too).
void IndexWriter::AbsorbTail(IndexPageContent& node) {
  uint32_t tail = node.tail;
  IndexPageContent content = tree_.Load(tail);
  node.tail = 0;
  if (!content.entries.empty()) {
    node.entries.push_back(NodeEntryFor(content.entries.back(), tail));
    return;
  }
  if (!content.leaf && content.tail != 0) ThrowDamaged(tail, "empty index node with a tail");
  if (content.prev != 0) tree_.SetNext(content.prev, content.next);
  if (content.next != 0) tree_.SetPrev(content.next, content.prev);
  tree_.FreePage(tail);
}

std::vector<IndexEntry> IndexWriter::StoreWithSplit(uint32_t page, IndexPageContent content) {
  if (!content.leaf && content.entries.empty() && content.tail != 0) AbsorbTail(content);
  if (page == tree_.root()) {
    StoreRoot(std::move(content));
    return {};
  }
  if (content.entries.empty()) {
    if (content.prev != 0) tree_.SetNext(content.prev, content.next);
    if (content.next != 0) tree_.SetPrev(content.next, content.prev);
    tree_.FreePage(page);
    return {};
  }
  if (EntriesFit(content.entries, content.leaf)) {
    IndexEntry last = NodeEntryFor(content.entries.back(), page);
    tree_.Store(page, std::move(content));
    return {std::move(last)};
  }
  std::vector<std::vector<IndexEntry>> runs =
      SplitEntries(std::move(content.entries), content.leaf);
  std::vector<uint32_t> numbers = {page};
  for (size_t i = 1; i < runs.size(); ++i) numbers.push_back(tree_.AllocatePage());
  std::vector<IndexEntry> result;
  for (size_t i = 0; i < runs.size(); ++i) {
    IndexPageContent part;
    part.leaf = content.leaf;
    part.prev = i == 0 ? content.prev : numbers[i - 1];
    part.next = i + 1 < runs.size() ? numbers[i + 1] : content.next;
    part.tail = i + 1 == runs.size() ? content.tail : 0;
    result.push_back(NodeEntryFor(runs[i].back(), numbers[i]));
    part.entries = std::move(runs[i]);
    tree_.Store(numbers[i], std::move(part));
  }
  if (content.next != 0) tree_.SetPrev(content.next, numbers.back());
  return result;
}

// The root keeps its page number: when its entries no longer fit they move
// into new pages one level down, and the root becomes the node above them.
void IndexWriter::StoreRoot(IndexPageContent content) {
  content.prev = 0;
  content.next = 0;
  if (!content.leaf && content.entries.empty() && content.tail == 0) content.leaf = true;
  if (EntriesFit(content.entries, content.leaf)) {
    tree_.Store(tree_.root(), std::move(content));
    return;
  }
  std::vector<std::vector<IndexEntry>> runs =
      SplitEntries(std::move(content.entries), content.leaf);
  std::vector<uint32_t> numbers;
  for (size_t i = 0; i < runs.size(); ++i) numbers.push_back(tree_.AllocatePage());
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
    tree_.Store(numbers[i], std::move(part));
  }
  StoreRoot(std::move(root));
}

// Cuts an overfull page's entries into the fewest runs of about equal size
// that each fit on a page.
std::vector<std::vector<IndexEntry>> IndexWriter::SplitEntries(std::vector<IndexEntry> entries,
                                                               bool leaf) {
  const size_t n = entries.size();
  const size_t shared = CommonKeyPrefix(entries);
  std::vector<size_t> sums(n + 1, 0);
  for (size_t i = 0; i < n; ++i) sums[i + 1] = sums[i] + StoredEntrySize(entries[i], leaf) - shared;
  for (size_t k = 2; k <= n; ++k) {
    std::vector<size_t> cuts = {0};
    for (size_t j = 1; j < k; ++j) {
      size_t target = sums[n] * j / k;
      size_t cut =
          static_cast<size_t>(std::lower_bound(sums.begin(), sums.end(), target) - sums.begin());
      cut = std::clamp(cut, cuts.back() + 1, n - (k - j));
      cuts.push_back(cut);
    }
    cuts.push_back(n);
    bool all_fit = true;
    for (size_t j = 0; j < k && all_fit; ++j)
      all_fit = EntriesFit(std::span(entries).subspan(cuts[j], cuts[j + 1] - cuts[j]), leaf);
    if (!all_fit) continue;
    std::vector<std::vector<IndexEntry>> runs(k);
    for (size_t j = 0; j < k; ++j)
      runs[j].assign(
          std::make_move_iterator(entries.begin() + static_cast<ptrdiff_t>(cuts[j])),
          std::make_move_iterator(entries.begin() + static_cast<ptrdiff_t>(cuts[j + 1])));
    return runs;
  }
  // Unreachable: every entry fits on a page of its own.
  throw Error(ErrorKind::kInvalidArgument, "index entries cannot be split into pages");
}

}  // namespace jet
