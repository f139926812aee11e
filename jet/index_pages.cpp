/*
 * Decodes index pages of Jet 3 and Jet 4 files and walks whole index trees from the root, handing
 * the leaf entries to a visitor in tree order. The walk goes depth first and carries the last leaf
 * and last entry along, so links and order are checked across page borders too. Findings come in
 * two grades: a page that cannot be decoded or a tree that cannot be followed throws and ends the
 * walk, while wrong links, order or node entries are gathered as text and the walk goes on.
 */
#include "jet/index_pages.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "jet/byte_reader.h"

namespace jet {

namespace {

// Jet 3 keeps the prefix length in one byte; the byte after it is 1 on node
// pages (as 0x1A is in Jet 4), which a 2-byte read would take for 256.
struct PageLayout {
  // All are byte offsets in the page except prefix_size, the width of the prefix field. The bitmap
  // runs up to the entries, so its size is the difference of the two: 0x1E0 - 0x1B = 453 bytes in
  // Jet 4, 0xF8 - 0x16 = 226 in Jet 3.
  size_t prev, next, tail, prefix, prefix_size, bitmap, entries;
};
constexpr PageLayout kJet4Layout{0x0C, 0x10, 0x14, 0x18, 2, 0x1B, 0x1E0};
constexpr PageLayout kJet3Layout{0x08, 0x0C, 0x10, 0x14, 1, 0x16, 0xF8};

constexpr uint8_t kNodePage = 0x03;
constexpr uint8_t kLeafPage = 0x04;
constexpr size_t kRowPointerSize = 4;
constexpr size_t kChildSize = 4;
// Far deeper than any tree a 2 GB file can hold; stops a looping tree early.
constexpr int kMaxDepth = 16;

const PageLayout& LayoutFor(JetVersion version) {
  return version == JetVersion::kJet3 ? kJet3Layout : kJet4Layout;
}

uint32_t BigEndian(std::span<const uint8_t> b) {
  uint32_t v = 0;
  for (uint8_t x : b) v = v << 8 | x;
  return v;
}

RowPointer RowPointerAt(std::span<const uint8_t> b) {
  return {BigEndian(b.first(3)), b[3]};
}

std::string PageName(uint32_t page) { return "index page " + std::to_string(page); }

}  // namespace

// When one key is the start of the other, the shorter sorts first: 7F 01 comes before 7F 01 00.
// The row pointer decides only between equal keys, so 0 means the same key and the same row.
int CompareIndexEntries(std::span<const uint8_t> key_a, RowPointer row_a,
                        std::span<const uint8_t> key_b, RowPointer row_b) {
  size_t n = std::min(key_a.size(), key_b.size());
  if (n > 0) {
    int c = std::memcmp(key_a.data(), key_b.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (key_a.size() != key_b.size()) return key_a.size() < key_b.size() ? -1 : 1;
  if (row_a.page != row_b.page) return row_a.page < row_b.page ? -1 : 1;
  if (row_a.row != row_b.row) return row_a.row < row_b.row ? -1 : 1;
  return 0;
}

// An owner_tdef of 0 skips the owner check. Entries come back with their shared prefix restored,
// so callers can compare keys directly.
IndexPage ReadIndexPage(Pager& pager, JetVersion version, uint32_t number, uint32_t owner_tdef) {
  const PageLayout& layout = LayoutFor(version);
  PageRef ref = pager.Read(number);
  ByteReader page(*ref, number);
  IndexPage out;
  out.number = number;
  uint8_t type = page.U8(0);
  if (type != kNodePage && type != kLeafPage)
    ThrowDamaged(number, "expected an index page (type 3 or 4), found type " + std::to_string(type));
  out.is_leaf = type == kLeafPage;
  if (owner_tdef != 0 && page.U32(4) != owner_tdef)
    ThrowDamaged(number, "index page belongs to TDEF page " + std::to_string(page.U32(4)) +
                             ", not to " + std::to_string(owner_tdef));
  out.prev = page.U32(layout.prev);
  out.next = page.U32(layout.next);
  out.tail = out.is_leaf ? 0 : page.U32(layout.tail);
  size_t prefix_length = layout.prefix_size == 2 ? page.U16(layout.prefix) : page.U8(layout.prefix);

  const size_t capacity = page.size() - layout.entries;
  const size_t bitmap_bytes = layout.entries - layout.bitmap;
  auto bitmap = page.Bytes(layout.bitmap, bitmap_bytes);
  const size_t min_entry = kRowPointerSize + (out.is_leaf ? 0 : kChildSize);
  std::span<const uint8_t> first;
  size_t start = 0;
  // Each set bit is the end of one entry and the start of the next. On a leaf with prefix length 3
  // and bits 9 and 14 set, the first entry is bytes 0 to 8, a 5-byte key and its row pointer; the
  // second stores 5 bytes, becomes 8 with the prefix, and has a 4-byte key.
  for (size_t bit = 0; bit < bitmap_bytes * 8; ++bit) {
    if (!(bitmap[bit / 8] >> (bit % 8) & 1)) continue;
    size_t end = bit;
    // The bitmap has a few more bits than there are entry bytes: 453 * 8 = 3624 against 4096 - 480
    // = 3616 in Jet 4.
    if (end > capacity)
      ThrowDamaged(number, "entry bitmap marks an entry ending at " + std::to_string(end) +
                               ", past the end of the page");
    // Bits are taken in rising order, so only bit 0 can fail here.
    if (end <= start)
      ThrowDamaged(number, "entry bitmap marks an empty entry at " + std::to_string(end));
    auto stored = page.Bytes(layout.entries + start, end - start);
    Bytes whole;
    // A stored entry has at least one byte, so an empty span means no entry has been read yet. It
    // views the page itself, which ref holds until the return.
    if (first.empty()) {
      first = stored;
      if (prefix_length > first.size())
        ThrowDamaged(number, "shared prefix of " + std::to_string(prefix_length) +
                                 " bytes is longer than the first entry");
      whole.assign(stored.begin(), stored.end());
    } else {
      whole.assign(first.begin(), first.begin() + static_cast<ptrdiff_t>(prefix_length));
      whole.insert(whole.end(), stored.begin(), stored.end());
    }
    if (whole.size() < min_entry)
      ThrowDamaged(number, "index entry of " + std::to_string(whole.size()) +
                               " bytes is too short for its pointers");
    IndexPage::Entry entry;
    size_t key_length = whole.size() - min_entry;
    std::span<const uint8_t> w(whole);
    entry.key.assign(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(key_length));
    entry.row = RowPointerAt(w.subspan(key_length, kRowPointerSize));
    if (!out.is_leaf) entry.child = BigEndian(w.subspan(key_length + kRowPointerSize, kChildSize));
    out.entries.push_back(std::move(entry));
    start = end;
  }
  return out;
}

namespace {

// State for one walk from one root. The pages seen and the last leaf carry over, so a second Run
// on the same object would start from stale values.
class TreeWalker {
 public:
  TreeWalker(Pager& pager, JetVersion version, uint32_t owner,
             const std::function<bool(const LeafEntry&)>& visit)
      : pager_(pager), version_(version), owner_(owner), visit_(visit) {}

  std::vector<std::string> Run(uint32_t root) {
    Walk(root, 0);
    // A walk the visitor stopped has not reached the end of the chain, so its last link says
    // nothing.
    if (!stopped_ && last_leaf_ != 0 && last_leaf_next_ != 0)
      problems_.push_back(PageName(last_leaf_) + " is the last leaf but links to next page " +
                          std::to_string(last_leaf_next_));
    return std::move(problems_);
  }

 private:
  // Returns the page's last entry (key, row) for the parent's check.
  void Walk(uint32_t number, int depth) {
    if (stopped_) return;
    if (depth > kMaxDepth) ThrowDamaged(number, "index tree is deeper than " + std::to_string(kMaxDepth) + " levels");
    if (number == 0) ThrowDamaged("index tree points at page 0");
    // Tested before the page is read or its children followed, which is what ends a cycle.
    if (!seen_.insert(number).second)
      ThrowDamaged(number, "index tree reaches this page twice (a cycle or a shared child)");
    IndexPage page = ReadIndexPage(pager_, version_, number, owner_);
    if (page.is_leaf) {
      VisitLeaf(page);
      return;
    }
    if (page.entries.empty() && page.tail == 0)
      ThrowDamaged(number, "index node page has no entries and no tail");
    // Entries first, the tail last: the tail is the last child, and the leaf order and link checks
    // depend on visiting children in key order.
    for (const auto& entry : page.entries) {
      Walk(entry.child, depth + 1);
      if (stopped_) return;
      CheckNodeEntry(number, entry);
    }
    if (page.tail != 0) Walk(page.tail, depth + 1);
  }

  // Reads the child again to compare its last entry with the copy in the node. The tail has no
  // such copy, so Walk makes no call for it.
  void CheckNodeEntry(uint32_t node, const IndexPage::Entry& entry) {
    IndexPage child = ReadIndexPage(pager_, version_, entry.child, owner_);
    if (child.entries.empty()) {
      problems_.push_back(PageName(node) + " has an entry for child page " +
                          std::to_string(entry.child) + ", which is empty");
      return;
    }
    const auto& last = child.entries.back();
    if (last.key != entry.key || !(last.row == entry.row))
      problems_.push_back(PageName(node) + ": entry for child page " + std::to_string(entry.child) +
                          " is not that page's last entry");
  }

  void VisitLeaf(const IndexPage& page) {
    // last_leaf_ starts at 0, so the first leaf must have no previous page. With leaves 5 and then
    // 9, page 9 must link back to 5 and page 5 forward to 9.
    if (page.prev != last_leaf_)
      problems_.push_back(PageName(page.number) + " links back to page " + std::to_string(page.prev) +
                          ", but the leaf before it is page " + std::to_string(last_leaf_));
    if (last_leaf_ != 0 && last_leaf_next_ != page.number)
      problems_.push_back(PageName(last_leaf_) + " links forward to page " +
                          std::to_string(last_leaf_next_) + ", but the leaf after it is page " +
                          std::to_string(page.number));
    last_leaf_ = page.number;
    last_leaf_next_ = page.next;
    for (const auto& e : page.entries) {
      LeafEntry leaf{e.key, e.row, page.number};
      // Equal counts as out of order, so the same key and row twice is reported. The previous
      // entry may be on an earlier leaf.
      if (have_previous_ &&
          CompareIndexEntries(previous_.key, previous_.row, leaf.key, leaf.row) >= 0)
        problems_.push_back(PageName(page.number) + ": entry for row " + std::to_string(leaf.row.page) +
                            ":" + std::to_string(leaf.row.row) + " is not after the entry before it");
      previous_ = leaf;
      have_previous_ = true;
      if (!visit_(leaf)) {
        // Every Walk still on the stack sees this and returns without reading further children.
        stopped_ = true;
        return;
      }
    }
  }

  Pager& pager_;
  JetVersion version_;
  uint32_t owner_;
  // Held by reference, so the function must outlive the walker.
  const std::function<bool(const LeafEntry&)>& visit_;
  std::unordered_set<uint32_t> seen_;
  std::vector<std::string> problems_;
  uint32_t last_leaf_ = 0;
  uint32_t last_leaf_next_ = 0;
  LeafEntry previous_;
  bool have_previous_ = false;
  bool stopped_ = false;
};

}  // namespace

// Returns the problems gathered. If the walk throws, those found until then are lost with the
// walker.
std::vector<std::string> VisitIndexLeaves(Pager& pager, JetVersion version, uint32_t root,
                                          uint32_t owner_tdef,
                                          const std::function<bool(const LeafEntry&)>& visit) {
  return TreeWalker(pager, version, owner_tdef, visit).Run(root);
}

IndexScan ScanIndex(Pager& pager, JetVersion version, uint32_t root, uint32_t owner_tdef) {
  IndexScan scan;
  scan.problems = VisitIndexLeaves(pager, version, root, owner_tdef, [&](const LeafEntry& e) {
    // Comparing with the last page listed is enough, since the walk enters no page twice. A leaf
    // without entries never reaches the visitor and is not listed.
    if (scan.leaf_pages.empty() || scan.leaf_pages.back() != e.page) scan.leaf_pages.push_back(e.page);
    scan.entries.push_back(e);
    return true;
  });
  return scan;
}

}  // namespace jet
