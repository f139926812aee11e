#include "jet/index/index_pages.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "jet/base/byte_reader.h"
#include "jet/page/format.h"

namespace jet {

namespace {

// Jet 3 keeps the prefix length in one byte; the byte after it is 1 on node
// pages (as 0x1A is in Jet 4), which a 2-byte read would take for 256.
struct PageLayout {
  size_t prev, next, tail, prefix, prefix_size, bitmap, entries;
};
constexpr PageLayout kJet4Layout{0x0C, 0x10, 0x14, 0x18, 2, 0x1B, 0x1E0};
constexpr PageLayout kJet3Layout{0x08, 0x0C, 0x10, 0x14, 1, 0x16, 0xF8};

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

std::string PageName(uint32_t page) { return "index page " + std::to_string(page); }

}  // namespace

int CompareEntries(const IndexEntry& a, const IndexEntry& b) {
  size_t n = std::min(a.key.size(), b.key.size());
  if (n > 0) {
    int c = std::memcmp(a.key.data(), b.key.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (a.key.size() != b.key.size()) return a.key.size() < b.key.size() ? -1 : 1;
  if (a.row.page != b.row.page) return a.row.page < b.row.page ? -1 : 1;
  if (a.row.row != b.row.row) return a.row.row < b.row.row ? -1 : 1;
  return 0;
}

IndexPageContent DecodeIndexPage(std::span<const uint8_t> bytes, JetVersion version, uint32_t number,
                                 uint32_t owner_tdef) {
  const PageLayout& layout = LayoutFor(version);
  const uint32_t page_size = OffsetsFor(version).page_size;
  ByteReader page(bytes, number);
  if (page.size() != page_size)
    ThrowDamaged(number, "index page of " + std::to_string(page.size()) + " bytes, not " +
                             std::to_string(page_size));
  IndexPageContent out;
  uint8_t type = page.U8(0);
  if (type != page_type::kIndexNode && type != page_type::kIndexLeaf)
    ThrowDamaged(number, "expected an index page (type 3 or 4), found type " + std::to_string(type));
  out.leaf = type == page_type::kIndexLeaf;
  out.tdef_page = page.U32(4);
  if (owner_tdef != 0 && out.tdef_page != owner_tdef)
    ThrowDamaged(number, "index page belongs to TDEF page " + std::to_string(out.tdef_page) +
                             ", not to " + std::to_string(owner_tdef));
  out.prev = page.U32(layout.prev);
  out.next = page.U32(layout.next);
  out.tail = out.leaf ? 0 : page.U32(layout.tail);
  out.prefix_length = layout.prefix_size == 2 ? page.U16(layout.prefix) : page.U8(layout.prefix);
  out.free_bytes = page.U16(2);

  const size_t capacity = page_size - layout.entries;
  out.capacity = capacity;
  const size_t bitmap_bytes = layout.entries - layout.bitmap;
  auto bitmap = page.Bytes(layout.bitmap, bitmap_bytes);
  auto stored = page.Bytes(layout.entries, capacity);
  const size_t pointer_bytes = kRowPointerSize + (out.leaf ? 0 : kChildSize);
  size_t start = 0;
  for (size_t end = 0; end < bitmap_bytes * 8; ++end) {
    if (!(bitmap[end / 8] >> (end % 8) & 1)) continue;
    if (end > capacity)
      ThrowDamaged(number, "entry bitmap marks an entry ending at " + std::to_string(end) +
                               ", past the end of the page");
    if (end <= start)
      ThrowDamaged(number, "entry bitmap marks an empty entry at " + std::to_string(end));
    // Later entries leave out the prefix; the first entry's key holds it.
    size_t prefix = out.entries.empty() ? 0 : out.prefix_length;
    Bytes whole;
    whole.reserve(prefix + end - start);
    if (prefix > 0) {
      const Bytes& first = out.entries.front().key;
      whole.assign(first.begin(), first.begin() + static_cast<ptrdiff_t>(prefix));
    }
    whole.insert(whole.end(), stored.begin() + static_cast<ptrdiff_t>(start),
                 stored.begin() + static_cast<ptrdiff_t>(end));
    if (whole.size() < pointer_bytes)
      ThrowDamaged(number, "index entry of " + std::to_string(whole.size()) +
                               " bytes is too short for its pointers");
    size_t key_length = whole.size() - pointer_bytes;
    if (out.entries.empty() && key_length < out.prefix_length)
      ThrowDamaged(number, "shared prefix of " + std::to_string(out.prefix_length) +
                               " bytes is longer than the first entry's key");
    std::span<const uint8_t> pointers = std::span<const uint8_t>(whole).subspan(key_length);
    IndexEntry entry;
    entry.key.assign(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(key_length));
    entry.row = {BigEndian(pointers.first(3)), pointers[3]};
    if (!out.leaf) entry.child = BigEndian(pointers.subspan(kRowPointerSize, kChildSize));
    out.entries.push_back(std::move(entry));
    start = end;
  }
  out.used_bytes = start;
  return out;
}

IndexPageContent ReadIndexPage(Pager& pager, JetVersion version, uint32_t page, uint32_t owner_tdef) {
  return DecodeIndexPage(*pager.Read(page), version, page, owner_tdef);
}

namespace {

class TreeWalker {
 public:
  TreeWalker(Pager& pager, JetVersion version, uint32_t owner,
             const std::function<bool(const LeafEntry&)>& visit)
      : pager_(pager), version_(version), owner_(owner), visit_(visit) {}

  std::vector<std::string> Run(uint32_t root) {
    Walk(root, 0);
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
    if (!seen_.insert(number).second)
      ThrowDamaged(number, "index tree reaches this page twice (a cycle or a shared child)");
    IndexPageContent page = ReadIndexPage(pager_, version_, number, owner_);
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
      CheckNodeEntry(number, entry);
    }
    if (page.tail != 0) Walk(page.tail, depth + 1);
  }

  void CheckNodeEntry(uint32_t node, const IndexEntry& entry) {
    IndexPageContent child = ReadIndexPage(pager_, version_, entry.child, owner_);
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

  void VisitLeaf(uint32_t number, const IndexPageContent& page) {
    if (page.prev != last_leaf_)
      problems_.push_back(PageName(number) + " links back to page " + std::to_string(page.prev) +
                          ", but the leaf before it is page " + std::to_string(last_leaf_));
    if (last_leaf_ != 0 && last_leaf_next_ != number)
      problems_.push_back(PageName(last_leaf_) + " links forward to page " +
                          std::to_string(last_leaf_next_) + ", but the leaf after it is page " +
                          std::to_string(number));
    last_leaf_ = number;
    last_leaf_next_ = page.next;
    for (const IndexEntry& e : page.entries) {
      if (have_previous_ && CompareEntries(previous_, e) >= 0)
        problems_.push_back(PageName(number) + ": entry for row " + std::to_string(e.row.page) +
                            ":" + std::to_string(e.row.row) + " is not after the entry before it");
      previous_ = e;
      have_previous_ = true;
      if (!visit_(LeafEntry{e.key, e.row, number})) {
        stopped_ = true;
        return;
      }
    }
  }

  Pager& pager_;
  JetVersion version_;
  uint32_t owner_;
  const std::function<bool(const LeafEntry&)>& visit_;
  std::unordered_set<uint32_t> seen_;
  std::vector<std::string> problems_;
  uint32_t last_leaf_ = 0;
  uint32_t last_leaf_next_ = 0;
  IndexEntry previous_;
  bool have_previous_ = false;
  bool stopped_ = false;
};

}  // namespace

std::vector<std::string> VisitIndexLeaves(Pager& pager, JetVersion version, uint32_t root,
                                          uint32_t owner_tdef,
                                          const std::function<bool(const LeafEntry&)>& visit) {
  return TreeWalker(pager, version, owner_tdef, visit).Run(root);
}

IndexScan ScanIndex(Pager& pager, JetVersion version, uint32_t root, uint32_t owner_tdef) {
  IndexScan scan;
  scan.problems = VisitIndexLeaves(pager, version, root, owner_tdef, [&](const LeafEntry& e) {
    if (scan.leaf_pages.empty() || scan.leaf_pages.back() != e.page) scan.leaf_pages.push_back(e.page);
    scan.entries.push_back(e);
    return true;
  });
  return scan;
}

}  // namespace jet
