#include "jet/index/index_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>

#include "jet/base/error.h"
#include "jet/page/format.h"
#include "jet/page/usage_map_edit.h"
#include "util/little_endian.h"

namespace jet {

using namespace index_page;

namespace {

// No real tree comes near this; a deeper one has a loop in it.
constexpr int kMaxDepth = 32;

size_t FirstNotLess(const std::vector<IndexEntry>& entries, const IndexEntry& entry) {
  return static_cast<size_t>(std::lower_bound(entries.begin(), entries.end(), entry, EntryLess) -
                             entries.begin());
}

// The entry a node holds for `child`, whose last entry is `last`.
IndexEntry NodeEntryFor(const IndexEntry& last, uint32_t child) {
  return IndexEntry{last.key, last.row, child};
}

void CheckDepth(uint32_t page, int depth) {
  if (depth > kMaxDepth)
    ThrowDamaged(page, "index tree deeper than " + std::to_string(kMaxDepth) +
                           " levels: its pages form a loop");
}

void CheckKeyLength(size_t length) {
  if (length > kMaxKeyLength)
    throw Error(ErrorKind::kInvalidArgument, "index key of " + std::to_string(length) +
                                                 " bytes is longer than the " +
                                                 std::to_string(kMaxKeyLength) + " an index page can hold");
}

// Sign of the key bytes `a1` followed by `a2` against `b`, as unsigned
// strings (a shorter string that begins another sorts first).
int CompareSplitKey(std::span<const uint8_t> a1, std::span<const uint8_t> a2,
                    std::span<const uint8_t> b) {
  size_t n1 = std::min(a1.size(), b.size());
  if (n1 > 0) {
    int c = std::memcmp(a1.data(), b.data(), n1);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (b.size() <= a1.size()) return a1.size() + a2.size() > b.size() ? 1 : 0;
  std::span<const uint8_t> rest = b.subspan(a1.size());
  size_t n2 = std::min(a2.size(), rest.size());
  if (n2 > 0) {
    int c = std::memcmp(a2.data(), rest.data(), n2);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (a2.size() != rest.size()) return a2.size() < rest.size() ? -1 : 1;
  return 0;
}

}  // namespace

// An index page searched where it lies: the bitmap tells where each entry
// ends and keys are compared in the page bytes, so finding a position copies
// no entry. The page is checked as DecodeIndexPage checks it, with the same
// errors, so a search fails on exactly the pages a decode fails on.
class IndexWriter::PageView {
 public:
  PageView(PageRef image, uint32_t number, uint32_t owner) : image_(std::move(image)), number_(number) {
    const PageBuffer& bytes = *image_;
    if (bytes.size() != kPageSize)
      ThrowDamaged(number, "index page of " + std::to_string(bytes.size()) + " bytes, not " +
                               std::to_string(kPageSize));
    uint8_t type = bytes[0];
    if (type != page_type::kIndexNode && type != page_type::kIndexLeaf)
      ThrowDamaged(number, "expected an index page (type 3 or 4), found type " + std::to_string(type));
    leaf_ = type == page_type::kIndexLeaf;
    uint32_t tdef = util::LoadU32(&bytes[0x04]);
    if (owner != 0 && tdef != owner)
      ThrowDamaged(number, "index page belongs to TDEF page " + std::to_string(tdef) +
                               ", not to " + std::to_string(owner));
    next_ = util::LoadU32(&bytes[0x10]);
    tail_ = leaf_ ? 0 : util::LoadU32(&bytes[0x14]);
    prefix_ = static_cast<uint16_t>(bytes[0x18] | bytes[0x19] << 8);
    pointer_bytes_ = kRowPointerSize + (leaf_ ? 0 : kChildSize);
    stored_ = bytes.data() + kEntriesOffset;

    size_t start = 0;
    for (size_t byte = 0; byte < kEntriesOffset - kBitmapOffset; ++byte) {
      unsigned bits = bytes[kBitmapOffset + byte];
      while (bits != 0) {
        size_t end = byte * 8 + static_cast<size_t>(std::countr_zero(bits));
        bits &= bits - 1;
        if (end > kEntryCapacity)
          ThrowDamaged(number, "entry bitmap marks an entry ending at " + std::to_string(end) +
                                   ", past the end of the page");
        if (end <= start)
          ThrowDamaged(number, "entry bitmap marks an empty entry at " + std::to_string(end));
        size_t whole = (ends_.empty() ? 0 : prefix_) + end - start;
        if (whole < pointer_bytes_)
          ThrowDamaged(number, "index entry of " + std::to_string(whole) +
                                   " bytes is too short for its pointers");
        if (ends_.empty() && whole - pointer_bytes_ < prefix_)
          ThrowDamaged(number, "shared prefix of " + std::to_string(prefix_) +
                                   " bytes is longer than the first entry's key");
        ends_.push_back(static_cast<uint16_t>(end));
        start = end;
      }
    }
  }

  bool leaf() const { return leaf_; }
  uint32_t next() const { return next_; }
  uint32_t tail() const { return tail_; }
  size_t size() const { return ends_.size(); }
  const PageRef& image() const { return image_; }

  // Sign of entry i against (key, row) in entry order.
  int Compare(size_t i, std::span<const uint8_t> key, RowPointer row) const {
    int c = CompareKey(i, key);
    if (c != 0) return c;
    RowPointer own = Row(i);
    if (own.page != row.page) return own.page < row.page ? -1 : 1;
    if (own.row != row.row) return own.row < row.row ? -1 : 1;
    return 0;
  }

  // The first entry not less than (key, row), or size().
  size_t FirstNotLess(std::span<const uint8_t> key, RowPointer row) const {
    size_t low = 0, high = size();
    while (low < high) {
      size_t mid = low + (high - low) / 2;
      if (Compare(mid, key, row) < 0)
        low = mid + 1;
      else
        high = mid;
    }
    return low;
  }

  bool KeyEquals(size_t i, std::span<const uint8_t> key) const { return CompareKey(i, key) == 0; }

  RowPointer Row(size_t i) const {
    size_t at = KeyLength(i);
    return RowPointer{uint32_t{Whole(i, at)} << 16 | uint32_t{Whole(i, at + 1)} << 8 | Whole(i, at + 2),
                      Whole(i, at + 3)};
  }

  uint32_t Child(size_t i) const {
    size_t at = KeyLength(i) + kRowPointerSize;
    uint32_t child = 0;
    for (size_t k = 0; k < kChildSize; ++k) child = child << 8 | Whole(i, at + k);
    return child;
  }

  // True when entry i has the key, row and (on a node) child of `entry`.
  bool Is(size_t i, const IndexEntry& entry) const {
    return Compare(i, entry.key, entry.row) == 0 && (leaf_ ? 0 : Child(i)) == entry.child;
  }

  IndexEntry Entry(size_t i) const {
    IndexEntry entry;
    size_t length = KeyLength(i);
    entry.key.reserve(length);
    for (size_t k = 0; k < length; ++k) entry.key.push_back(Whole(i, k));
    entry.row = Row(i);
    if (!leaf_) entry.child = Child(i);
    return entry;
  }

  // The page with entries [pos, pos + removed) replaced by `entry`, made by
  // moving bytes, when that is what Store would write for the same change:
  // the page is as BuildIndexPage makes it, the entry goes after the first,
  // stays in strict order, keeps the shared prefix as it is and fits. Empty
  // otherwise; the caller then decodes and stores the page.
  std::optional<PageBuffer> Spliced(size_t pos, size_t removed, const IndexEntry& entry,
                                    bool root) const {
    const size_t n = size();
    if (pos == 0 || pos + removed > n || !Canonical()) return std::nullopt;
    if (root && (util::LoadU32(&(*image_)[0x0C]) != 0 || next_ != 0)) return std::nullopt;
    if (entry.key.size() < prefix_ || !std::equal(entry.key.begin(), entry.key.begin() + prefix_, stored_))
      return std::nullopt;
    if (Compare(pos - 1, entry.key, entry.row) >= 0) return std::nullopt;
    if (pos + removed < n && Compare(pos + removed, entry.key, entry.row) <= 0) return std::nullopt;

    const size_t at = Start(pos);
    const size_t old_end = Start(pos + removed);
    const size_t used = Start(n);
    const size_t own = entry.key.size() - prefix_ + pointer_bytes_;
    const size_t new_used = used - (old_end - at) + own;
    // The prefix the new entries are given, which must stay as it is.
    const size_t full = used + (n - 1) * size_t{prefix_} - (old_end - at) - removed * size_t{prefix_} +
                        entry.key.size() + pointer_bytes_;
    size_t chosen = 0;
    if (full > kEntryCapacity) {
      if (pos + removed == n)
        chosen = SharedWithFirst(entry.key);
      else
        chosen = std::min<size_t>(SharedWithFirst(LastKey()), 0xFFFF);
    }
    if (chosen != prefix_ || new_used > kEntryCapacity) return std::nullopt;

    PageBuffer out = *image_;
    uint8_t* entries = out.data() + kEntriesOffset;
    std::memmove(entries + at + own, stored_ + old_end, used - old_end);
    uint8_t* w = entries + at;
    w = std::copy(entry.key.begin() + prefix_, entry.key.end(), w);
    *w++ = static_cast<uint8_t>(entry.row.page >> 16);
    *w++ = static_cast<uint8_t>(entry.row.page >> 8);
    *w++ = static_cast<uint8_t>(entry.row.page);
    *w++ = entry.row.row;
    if (!leaf_)
      for (int shift = 24; shift >= 0; shift -= 8) *w++ = static_cast<uint8_t>(entry.child >> shift);
    if (new_used < used) std::fill(entries + new_used, entries + used, uint8_t{0});

    uint8_t* bitmap = out.data() + kBitmapOffset;
    std::fill(bitmap, out.data() + kEntriesOffset, uint8_t{0});
    auto mark = [&](size_t end) { bitmap[end / 8] |= static_cast<uint8_t>(1u << (end % 8)); };
    for (size_t i = 0; i < pos; ++i) mark(ends_[i]);
    mark(at + own);
    for (size_t i = pos + removed; i < n; ++i) mark(ends_[i] - old_end + at + own);
    const size_t free_bytes = kEntryCapacity - new_used;
    out[0x02] = static_cast<uint8_t>(free_bytes);
    out[0x03] = static_cast<uint8_t>(free_bytes >> 8);
    return out;
  }

  IndexPageContent Decode() const { return DecodeIndexPage(*image_, JetVersion::kJet4, number_, 0); }

 private:
  size_t Start(size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }
  size_t Prefix(size_t i) const { return i == 0 ? 0 : prefix_; }
  size_t KeyLength(size_t i) const { return Prefix(i) + ends_[i] - Start(i) - pointer_bytes_; }

  // Byte k of entry i in full: the shared prefix (kept in the first entry)
  // and then the entry's own stored bytes.
  uint8_t Whole(size_t i, size_t k) const {
    size_t prefix = Prefix(i);
    return k < prefix ? stored_[k] : stored_[Start(i) + k - prefix];
  }

  int CompareKey(size_t i, std::span<const uint8_t> key) const {
    size_t length = KeyLength(i);
    size_t shared = std::min(Prefix(i), length);
    std::span<const uint8_t> head(stored_, shared);
    std::span<const uint8_t> own(stored_ + Start(i), length - shared);
    return CompareSplitKey(head, own, key);
  }

  // True when the page is byte for byte what BuildIndexPage makes of its
  // decoded entries and links for this table.
  bool Canonical() const {
    const PageBuffer& b = *image_;
    const size_t n = size();
    const size_t used = Start(n);
    if (b[0x01] != 0x01 || util::LoadU32(&b[0x08]) != 0 || b[0x1A] != (leaf_ ? 0 : 1)) return false;
    if (leaf_ && util::LoadU32(&b[0x14]) != 0) return false;
    if (size_t{static_cast<uint16_t>(b[0x02] | b[0x03] << 8)} != kEntryCapacity - used) return false;
    if (std::any_of(stored_ + used, stored_ + kEntryCapacity, [](uint8_t x) { return x != 0; }))
      return false;
    const size_t full = used + (n == 0 ? 0 : (n - 1) * size_t{prefix_});
    size_t chosen = full > kEntryCapacity ? std::min<size_t>(SharedWithFirst(LastKey()), 0xFFFF) : 0;
    if (chosen != prefix_) return false;
    Bytes previous;
    for (size_t i = 0; i < n; ++i) {
      if (i > 0 && KeyLength(i) < prefix_) return false;
      Bytes key = KeyOf(i);
      if (i > 0 && Compare(i, previous, Row(i - 1)) <= 0) return false;
      previous = std::move(key);
    }
    return true;
  }

  Bytes KeyOf(size_t i) const {
    Bytes key(KeyLength(i));
    for (size_t k = 0; k < key.size(); ++k) key[k] = Whole(i, k);
    return key;
  }

  Bytes LastKey() const { return size() == 0 ? Bytes{} : KeyOf(size() - 1); }

  // How many leading bytes `key` shares with the first entry's key.
  size_t SharedWithFirst(std::span<const uint8_t> key) const {
    if (size() == 0) return 0;
    size_t n = std::min(KeyLength(0), key.size());
    size_t p = 0;
    while (p < n && stored_[p] == key[p]) ++p;
    return p;
  }

  PageRef image_;
  uint32_t number_;
  bool leaf_ = true;
  uint32_t next_ = 0;
  uint32_t tail_ = 0;
  uint16_t prefix_ = 0;
  size_t pointer_bytes_ = 0;
  const uint8_t* stored_ = nullptr;
  std::vector<uint16_t> ends_;
};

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

IndexWriter::IndexWriter(PageSpace& pages, uint32_t tdef_page, const RealIndex& index)
    : pages_(pages), tdef_page_(tdef_page), root_(index.root_page), owned_map_(index.usage_map),
      unique_(index.IsUnique()) {
  if (pages.page_size() != kPageSize)
    throw Error(ErrorKind::kUnsupported, "indexes can be written in Jet 4 files only");
}

IndexPageContent IndexWriter::Load(uint32_t page) {
  return DecodeIndexPage(*pages_.Read(page), JetVersion::kJet4, page, tdef_page_);
}

void IndexWriter::Store(uint32_t page, IndexPageContent content) {
  content.tdef_page = tdef_page_;
  content.prefix_length = ChoosePrefixLength(content.entries, content.leaf);
  pages_.Edit(page) = BuildIndexPage(content);
}

void IndexWriter::SetPrev(uint32_t page, uint32_t prev) {
  IndexPageContent content = Load(page);
  content.prev = prev;
  Store(page, std::move(content));
}

void IndexWriter::SetNext(uint32_t page, uint32_t next) {
  IndexPageContent content = Load(page);
  content.next = next;
  Store(page, std::move(content));
}

uint32_t IndexWriter::AllocatePage() {
  uint32_t page = pages_.Allocate();
  SetMapBit(pages_, owned_map_, page, true);
  return page;
}

void IndexWriter::FreePage(uint32_t page) {
  SetMapBit(pages_, owned_map_, page, false);
  pages_.Free(page);
}

IndexWriter::InsertResult IndexWriter::Insert(std::span<const uint8_t> key, RowPointer row,
                                              bool all_null) {
  CheckKeyLength(key.size());
  bool exists = ContainsKey(key);
  if (unique_ && exists && !all_null)
    throw Error(ErrorKind::kConstraint, "duplicate key: the unique index already has an entry "
                                        "with this key");
  // One search down to the leaf finds where the entry goes; pages are
  // decoded and written only where they change, after the leaf has accepted
  // the entry, so a refusal there leaves every page as it was.
  struct Step {
    uint32_t page;
    PageView view;
    size_t pos;
    bool via_tail;
  };
  std::vector<Step> path;
  uint32_t page = root_;
  for (int depth = 0;; ++depth) {
    CheckDepth(page, depth);
    PageView view(pages_.Read(page), page, tdef_page_);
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
        if (!step->via_tail && replacement.size() == 1 && step->view.Is(step->pos, replacement[0])) {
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
std::vector<IndexEntry> IndexWriter::Change(uint32_t page, const PageView& view, size_t pos,
                                            size_t removed, IndexEntry entry) {
  if (std::optional<PageBuffer> bytes = view.Spliced(pos, removed, entry, page == root_)) {
    // The view may read the very buffer the page is staged in, so take what
    // is needed from it before that buffer is replaced.
    std::vector<IndexEntry> result{pos + removed < view.size()
                                       ? NodeEntryFor(view.Entry(view.size() - 1), page)
                                       : NodeEntryFor(entry, page)};
    pages_.Edit(page) = std::move(*bytes);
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
  RemoveUnder(root_, IndexEntry{Bytes(key.begin(), key.end()), row, 0}, 0, found);
  return found;
}

// Returns the node entries that now stand for `page` in its parent: one
// when it kept its place, more when it split, none when it was freed. The
// root's return is not used.
std::vector<IndexEntry> IndexWriter::RemoveUnder(uint32_t page, const IndexEntry& entry,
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
  IndexPageContent content = Load(tail);
  node.tail = 0;
  if (!content.entries.empty()) {
    node.entries.push_back(NodeEntryFor(content.entries.back(), tail));
    return;
  }
  if (!content.leaf && content.tail != 0) ThrowDamaged(tail, "empty index node with a tail");
  if (content.prev != 0) SetNext(content.prev, content.next);
  if (content.next != 0) SetPrev(content.next, content.prev);
  FreePage(tail);
}

std::vector<IndexEntry> IndexWriter::StoreWithSplit(uint32_t page, IndexPageContent content) {
  if (!content.leaf && content.entries.empty() && content.tail != 0) AbsorbTail(content);
  if (page == root_) {
    StoreRoot(std::move(content));
    return {};
  }
  if (content.entries.empty()) {
    if (content.prev != 0) SetNext(content.prev, content.next);
    if (content.next != 0) SetPrev(content.next, content.prev);
    FreePage(page);
    return {};
  }
  if (EntriesFit(content.entries, content.leaf)) {
    IndexEntry last = NodeEntryFor(content.entries.back(), page);
    Store(page, std::move(content));
    return {std::move(last)};
  }
  std::vector<std::vector<IndexEntry>> runs = SplitEntries(std::move(content.entries), content.leaf);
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
  if (content.next != 0) SetPrev(content.next, numbers.back());
  return result;
}

// The root keeps its page number: when its entries no longer fit they move
// into new pages one level down, and the root becomes the node above them.
void IndexWriter::StoreRoot(IndexPageContent content) {
  content.prev = 0;
  content.next = 0;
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
      size_t cut = static_cast<size_t>(std::lower_bound(sums.begin(), sums.end(), target) - sums.begin());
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
      runs[j].assign(std::make_move_iterator(entries.begin() + static_cast<ptrdiff_t>(cuts[j])),
                     std::make_move_iterator(entries.begin() + static_cast<ptrdiff_t>(cuts[j + 1])));
    return runs;
  }
  // Unreachable: every entry fits on a page of its own.
  throw Error(ErrorKind::kInvalidArgument, "index entries cannot be split into pages");
}

void IndexWriter::Rebuild(std::vector<IndexEntry> entries) {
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
  for (uint32_t page : TreePages())
    if (page != root_) FreePage(page);

  bool leaf = true;
  std::vector<std::vector<IndexEntry>> runs = PackFull(std::move(entries), leaf);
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
  if (!runs.empty()) root.entries = std::move(runs[0]);
  Store(root_, std::move(root));
}

std::vector<IndexEntry> IndexWriter::LeafEntries() {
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

bool IndexWriter::ContainsKey(std::span<const uint8_t> key) {
  // The smallest entry with these key bytes sorts at or after this probe.
  const RowPointer probe{};
  uint32_t page = root_;
  PageView view(pages_.Read(page), page, tdef_page_);
  for (int depth = 0; !view.leaf(); ++depth) {
    CheckDepth(page, depth);
    size_t pos = view.FirstNotLess(key, probe);
    if (pos < view.size())
      page = view.Child(pos);
    else if (view.tail() != 0)
      page = view.tail();
    else
      return false;
    view = PageView(pages_.Read(page), page, tdef_page_);
  }
  std::unordered_set<uint32_t> seen = {page};
  size_t pos = view.FirstNotLess(key, probe);
  while (pos == view.size()) {
    if (view.next() == 0) return false;
    page = view.next();
    if (!seen.insert(page).second) ThrowDamaged(page, "index leaf chain runs in a loop");
    view = PageView(pages_.Read(page), page, tdef_page_);
    pos = 0;
  }
  return view.KeyEquals(pos, key);
}

// Every page of the tree, each once.
std::vector<uint32_t> IndexWriter::TreePages() {
  std::vector<uint32_t> result;
  std::unordered_set<uint32_t> seen;
  std::vector<std::pair<uint32_t, int>> stack = {{root_, 0}};
  while (!stack.empty()) {
    auto [page, depth] = stack.back();
    stack.pop_back();
    CheckDepth(page, depth);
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
