/*
 * Decodes Jet index pages into entries and walks an index tree depth first, handing each leaf
 * entry to a callback in tree order. One decoder serves both single-page reads and the walk; it
 * rebuilds each entry from the shared prefix and the bytes stored for it. The walker keeps one
 * decoded page per depth, so a parent can compare its entry with the child just walked, and it
 * carries the last leaf and last entry along to check links and order across pages. Unreadable
 * structure throws, while inconsistencies are collected as text and the walk goes on.
 */
#include "jet/index/index_pages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

#include "jet/base/byte_reader.h"
#include "jet/page/format.h"

namespace jet {

namespace {

// Jet 3 keeps the prefix length in one byte; the byte after it is 1 on node
// pages (as 0x1A is in Jet 4), which a 2-byte read would take for 256.
struct PageLayout {
  // All but prefix_size are byte offsets in the page. The bitmap runs right up to the entries, so
  // its size is entries - bitmap: 0x1E0 - 0x1B = 453 bytes in Jet 4.
  size_t prev, next, tail, prefix, prefix_size, bitmap, entries;
};
constexpr PageLayout kJet4Layout{0x0C, 0x10, 0x14, 0x18, 2, 0x1B, 0x1E0};
constexpr PageLayout kJet3Layout{0x08, 0x0C, 0x10, 0x14, 1, 0x16, 0xF8};

constexpr size_t kRowPointerSize = 4;
constexpr size_t kChildSize = 4;
// Far deeper than any tree a 2 GB file can hold; stops a looping tree early.
constexpr int kMaxDepth = 16;

// Every version other than Jet 3 gets the Jet 4 layout.
const PageLayout& LayoutFor(JetVersion version) {
  return version == JetVersion::kJet3 ? kJet3Layout : kJet4Layout;
}

std::string PageName(uint32_t page) { return "index page " + std::to_string(page); }

}  // namespace

int CompareEntries(const IndexEntry& a, const IndexEntry& b) {
  size_t n = std::min(a.key.size(), b.key.size());
  // An empty key may have a null data pointer, which memcmp must not be given even for zero bytes.
  if (n > 0) {
    int c = std::memcmp(a.key.data(), b.key.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  // With equal leading bytes the shorter key sorts first: 7F 01 comes before 7F 01 00, whatever
  // their rows.
  if (a.key.size() != b.key.size()) return a.key.size() < b.key.size() ? -1 : 1;
  if (a.row.page != b.row.page) return a.row.page < b.row.page ? -1 : 1;
  if (a.row.row != b.row.row) return a.row.row < b.row.row ? -1 : 1;
  return 0;
}

IndexPageContent DecodeIndexPage(std::span<const uint8_t> bytes, JetVersion version,
                                 uint32_t number, uint32_t owner_tdef) {
  IndexPageContent out;
  DecodeIndexPageInto(bytes, version, number, owner_tdef, out);
  return out;
}

void DecodeIndexPageInto(std::span<const uint8_t> bytes, JetVersion version, uint32_t number,
                         uint32_t owner_tdef, IndexPageContent& out) {
  // `out` is filled field by field as the checks pass, so after a throw it holds a mix of this
  // page and whatever it held before.
  const PageLayout& layout = LayoutFor(version);
  const uint32_t page_size = OffsetsFor(version).page_size;
  ByteReader page(bytes, number);
  if (page.size() != page_size)
    ThrowDamaged(number, "index page of " + std::to_string(page.size()) + " bytes, not " +
                             std::to_string(page_size));
  size_t count = 0;  // entries decoded; out.entries beyond it keep their buffers for reuse
  uint8_t type = page.U8(0);
  if (type != page_type::kIndexNode && type != page_type::kIndexLeaf)
    ThrowDamaged(number,
                 "expected an index page (type 3 or 4), found type " + std::to_string(type));
  out.leaf = type == page_type::kIndexLeaf;
  out.tdef_page = page.U32(4);
  if (owner_tdef != 0 && out.tdef_page != owner_tdef)
    ThrowDamaged(number, "index page belongs to TDEF page " + std::to_string(out.tdef_page) +
                             ", not to " + std::to_string(owner_tdef));
  out.prev = page.U32(layout.prev);
  out.next = page.U32(layout.next);
  // A leaf's tail is set to 0 explicitly, because `out` may still hold the tail of a node page
  // decoded earlier.
  out.tail = out.leaf ? 0 : page.U32(layout.tail);
  out.prefix_length = layout.prefix_size == 2 ? page.U16(layout.prefix) : page.U8(layout.prefix);
  out.free_bytes = page.U16(2);

  const size_t capacity = page_size - layout.entries;
  out.capacity = capacity;
  const size_t bitmap_bytes = layout.entries - layout.bitmap;
  auto bitmap = page.Bytes(layout.bitmap, bitmap_bytes);
  auto stored = page.Bytes(layout.entries, capacity);
  const size_t pointer_bytes = kRowPointerSize + (out.leaf ? 0 : kChildSize);
  // Each entry covers the bytes from start up to, but not including, end; the next one begins
  // where it stopped, so the bitmap alone gives every length.
  size_t start = 0;
  for (size_t end = 0; end < bitmap_bytes * 8; ++end) {
    if (bitmap[end / 8] == 0) {
      // Moves to the last bit of this byte and lets the loop's increment step over it: 8 becomes
      // 15, then 16.
      end |= 7;  // no entry ends in these eight bytes: on to the next bitmap byte
      continue;
    }
    if (!(bitmap[end / 8] >> (end % 8) & 1)) continue;
    // The bitmap can have more bits than the entry area has bytes. On a 4096-byte Jet 4 page it
    // has 453 * 8 = 3624 bits for 3616 bytes, so this check must come before the subspan.
    if (end > capacity)
      ThrowDamaged(number, "entry bitmap marks an entry ending at " + std::to_string(end) +
                               ", past the end of the page");
    // After an entry, start equals its end and end only grows, so this can hold only for bit 0,
    // before the first entry.
    if (end <= start)
      ThrowDamaged(number, "entry bitmap marks an empty entry at " + std::to_string(end));
    // Later entries leave out the prefix; the first entry's key holds it.
    // An entry is the prefix followed by its stored bytes: the key, then the
    // pointers.
    const size_t prefix = count == 0 ? 0 : out.prefix_length;
    const std::span<const uint8_t> own = stored.subspan(start, end - start);
    const size_t whole = prefix + own.size();
    // Keeps the subtraction that gives key_length from wrapping around.
    if (whole < pointer_bytes)
      ThrowDamaged(number, "index entry of " + std::to_string(whole) +
                               " bytes is too short for its pointers");
    const size_t key_length = whole - pointer_bytes;
    // Later entries take their first bytes from the first entry's key, so that key must be at
    // least as long as the prefix.
    if (count == 0 && key_length < out.prefix_length)
      ThrowDamaged(number, "shared prefix of " + std::to_string(out.prefix_length) +
                               " bytes is longer than the first entry's key");
    if (count == out.entries.size()) out.entries.emplace_back();
    IndexEntry& entry = out.entries[count];
    // Taken after emplace_back, since growing the vector may move its elements and leave an
    // earlier reference dangling.
    const Bytes& first = out.entries.front().key;
    // The prefix can reach past a later entry's key into its pointers. On a leaf with prefix 6 and
    // 2 stored bytes, the whole is 8 and the key 4, so the row pointer's first two bytes are
    // first[4] and first[5] and its last two are the stored ones.
    auto byte_at = [&](size_t i) { return i < prefix ? first[i] : own[i - prefix]; };
    entry.key.resize(key_length);
    const size_t from_prefix = std::min(prefix, key_length);
    if (count > 0) std::copy_n(first.begin(), from_prefix, entry.key.begin());
    std::copy_n(own.begin(), key_length - from_prefix,
                entry.key.begin() + static_cast<ptrdiff_t>(from_prefix));
    // Bytes 00 01 2C 05 give page 300, row 5.
    entry.row = {static_cast<uint32_t>(byte_at(key_length)) << 16 |
                     static_cast<uint32_t>(byte_at(key_length + 1)) << 8 | byte_at(key_length + 2),
                 byte_at(key_length + 3)};
    entry.child = 0;
    if (!out.leaf) {
      for (size_t i = 0; i < kChildSize; ++i)
        entry.child = entry.child << 8 | byte_at(key_length + kRowPointerSize + i);
    }
    ++count;
    start = end;
  }
  // Drops entries left over from an earlier, fuller page decoded into the same `out`.
  out.entries.resize(count);
  out.used_bytes = start;
}

IndexPageContent ReadIndexPage(Pager& pager, JetVersion version, uint32_t page,
                               uint32_t owner_tdef) {
  return DecodeIndexPage(*pager.Read(page), version, page, owner_tdef);
}

namespace {

// Good for one Run: the pages seen, the last leaf and the stop flag are not reset, and the
// problems are moved out. It holds `visit` by reference, so the function must outlive the walker.
class TreeWalker {
 public:
  TreeWalker(Pager& pager, JetVersion version, uint32_t owner,
             const std::function<bool(const LeafEntryView&)>& visit)
      : pager_(pager), version_(version), owner_(owner), visit_(visit) {}

  std::vector<std::string> Run(uint32_t root) {
    Walk(root, 0);
    // A walk stopped by the callback has not reached the end of the chain, so its last leaf may
    // well have a next page. Page 0 can stand for "no leaf yet" because Walk refuses it.
    if (!stopped_ && last_leaf_ != 0 && last_leaf_next_ != 0)
      problems_.push_back(PageName(last_leaf_) + " is the last leaf but links to next page " +
                          std::to_string(last_leaf_next_));
    return std::move(problems_);
  }

 private:
  // Decodes the page into levels_[depth], where the parent's check finds
  // the page's last entry once the walk below it returns.
  void Walk(uint32_t number, int depth) {
    if (stopped_) return;
    // Must come before levels_ is indexed; depths 0 to 16 pass.
    if (depth > kMaxDepth)
      ThrowDamaged(number, "index tree is deeper than " + std::to_string(kMaxDepth) + " levels");
    if (number == 0) ThrowDamaged("index tree points at page 0");
    // The page is recorded before its children are walked, so a link back to an ancestor is caught
    // on arrival.
    if (!seen_.insert(number).second)
      ThrowDamaged(number, "index tree reaches this page twice (a cycle or a shared child)");
    // Walking the children writes only to deeper slots, so this reference and the loop over its
    // entries stay valid through the recursion.
    IndexPageContent& page = levels_[static_cast<size_t>(depth)];
    DecodeIndexPageInto(*pager_.Read(number), version_, number, owner_, page);
    // The decoder lets no entry end past capacity, so this difference cannot go below zero.
    if (page.free_bytes != page.capacity - page.used_bytes)
      problems_.push_back(PageName(number) + " counts " + std::to_string(page.free_bytes) +
                          " free bytes, but its entries leave " +
                          std::to_string(page.capacity - page.used_bytes));
    if (page.leaf) {
      VisitLeaf(number, page);
      return;
    }
    if (page.entries.empty() && page.tail == 0)
      ThrowDamaged(number, "index node page has no entries and no tail");
    for (const auto& entry : page.entries) {
      Walk(entry.child, depth + 1);
      if (stopped_) return;
      // Has to run before the next sibling is walked, which overwrites the slot one level down.
      CheckNodeEntry(number, entry, levels_[static_cast<size_t>(depth) + 1]);
    }
    // The tail comes after all the entries in tree order, and having no entry of its own it gets
    // no CheckNodeEntry.
    if (page.tail != 0) Walk(page.tail, depth + 1);
  }

  void CheckNodeEntry(uint32_t node, const IndexEntry& entry, const IndexPageContent& child) {
    if (child.entries.empty()) {
      problems_.push_back(PageName(node) + " has an entry for child page " +
                          std::to_string(entry.child) + ", which is empty");
      return;
    }
    const auto& last = child.entries.back();
    // Key and row are compared one by one because the child fields differ by design: the node's
    // entry names this child page, while the child's own entry has 0 or a page further down.
    if (last.key != entry.key || !(last.row == entry.row))
      problems_.push_back(PageName(node) + ": entry for child page " + std::to_string(entry.child) +
                          " is not that page's last entry");
  }

  void VisitLeaf(uint32_t number, const IndexPageContent& page) {
    // For the first leaf last_leaf_ is still 0, so its previous link is expected to be 0 as well.
    if (page.prev != last_leaf_)
      problems_.push_back(PageName(number) + " links back to page " + std::to_string(page.prev) +
                          ", but the leaf before it is page " + std::to_string(last_leaf_));
    if (last_leaf_ != 0 && last_leaf_next_ != number)
      problems_.push_back(PageName(last_leaf_) + " links forward to page " +
                          std::to_string(last_leaf_next_) + ", but the leaf after it is page " +
                          std::to_string(number));
    last_leaf_ = number;
    last_leaf_next_ = page.next;
    for (size_t i = 0; i < page.entries.size(); ++i) {
      const IndexEntry& e = page.entries[i];
      // The entry before is on this page, or the last of the leaf before.
      const IndexEntry* before = i > 0            ? &page.entries[i - 1]
                                 : have_previous_ ? &previous_
                                                  : nullptr;
      // Equal entries are reported too. The same key may repeat as long as page and row increase.
      if (before != nullptr && CompareEntries(*before, e) >= 0)
        problems_.push_back(PageName(number) + ": entry for row " + std::to_string(e.row.page) +
                            ":" + std::to_string(e.row.row) + " is not after the entry before it");
      if (!visit_(LeafEntryView{e.key, e.row, number})) {
        stopped_ = true;
        return;
      }
    }
    // Copied, because the next leaf may be decoded into the same slot. An empty leaf leaves the
    // older entry in place, so order is still checked across it.
    if (!page.entries.empty()) {
      previous_ = page.entries.back();
      have_previous_ = true;
    }
  }

  Pager& pager_;
  JetVersion version_;
  uint32_t owner_;
  const std::function<bool(const LeafEntryView&)>& visit_;
  // The page being walked at each depth; one more for the check of the
  // deepest node's children.
  std::array<IndexPageContent, kMaxDepth + 2> levels_;
  std::unordered_set<uint32_t> seen_;
  std::vector<std::string> problems_;
  uint32_t last_leaf_ = 0;
  uint32_t last_leaf_next_ = 0;
  IndexEntry previous_;  // the last entry of the leaf walked before
  bool have_previous_ = false;
  bool stopped_ = false;
};

}  // namespace

std::vector<std::string> VisitIndexLeaves(Pager& pager, JetVersion version, uint32_t root,
                                          uint32_t owner_tdef,
                                          const std::function<bool(const LeafEntryView&)>& visit) {
  return TreeWalker(pager, version, owner_tdef, visit).Run(root);
}

IndexScan ScanIndex(Pager& pager, JetVersion version, uint32_t root, uint32_t owner_tdef) {
  IndexScan scan;
  scan.problems = VisitIndexLeaves(pager, version, root, owner_tdef, [&](const LeafEntryView& e) {
    // Entries of one leaf arrive together and no page is walked twice, so comparing with the last
    // page listed is enough. A leaf without entries never gets here and is not listed.
    if (scan.leaf_pages.empty() || scan.leaf_pages.back() != e.page)
      scan.leaf_pages.push_back(e.page);
    // The view's key points into a page buffer that the walk reuses, so the bytes are copied.
    scan.entries.push_back({Bytes(e.key.begin(), e.key.end()), e.row, e.page});
    return true;
  });
  return scan;
}

}  // namespace jet
