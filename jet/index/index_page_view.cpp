/*
 * Searches one index page in its stored form and replaces entries in a copy of it. The constructor
 * checks the page and turns the entry bitmap into the list of end offsets from which the other
 * methods derive an entry's start, key length and pointers. Comparisons join the shared prefix,
 * kept once in the first entry, with the entry's own bytes. Spliced first proves through Canonical
 * and its own tests that moving bytes gives the same page as a rebuild, and returns nothing when
 * it cannot. The view's own image is never changed.
 */
#include "jet/index/index_page_view.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "jet/base/byte_reader.h"
#include "jet/base/byte_writer.h"
#include "jet/base/error.h"
#include "jet/index/index_page_builder.h"
#include "jet/page/format.h"

namespace jet {

using namespace index_page;

namespace {

// Sign of the key bytes `a1` followed by `a2` against `b`, as unsigned
// strings (a shorter string that begins another sorts first).
int CompareSplitKey(std::span<const uint8_t> a1, std::span<const uint8_t> a2,
                    std::span<const uint8_t> b) {
  size_t n1 = std::min(a1.size(), b.size());
  if (n1 > 0) {
    int c = std::memcmp(a1.data(), b.data(), n1);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  // All of `b` is matched by now, so only leftover bytes of the split key can make a difference:
  // 01 02 + 03 against 01 02 gives 1, and with an empty second part 0.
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

IndexPageView::IndexPageView(PageRef image, uint32_t number, uint32_t owner)
    : image_(std::move(image)), number_(number) {
  // The parameter `image` has been moved from, so the page is read through image_. The pointer
  // stored_ set below also points into that image and depends on image_ holding it.
  const ByteReader page(*image_, number);
  if (page.size() != kPageSize)
    ThrowDamaged(number, "index page of " + std::to_string(page.size()) + " bytes, not " +
                             std::to_string(kPageSize));
  uint8_t type = page.U8(0);
  if (type != page_type::kIndexNode && type != page_type::kIndexLeaf)
    ThrowDamaged(number,
                 "expected an index page (type 3 or 4), found type " + std::to_string(type));
  leaf_ = type == page_type::kIndexLeaf;
  uint32_t tdef = page.U32(kTdefPageOffset);
  if (owner != 0 && tdef != owner)
    ThrowDamaged(number, "index page belongs to TDEF page " + std::to_string(tdef) + ", not to " +
                             std::to_string(owner));
  next_ = page.U32(kNextPageOffset);
  // A leaf reports no tail whatever its header holds; Canonical looks at the stored field itself.
  tail_ = leaf_ ? 0 : page.U32(kTailPageOffset);
  prefix_ = page.U16(kPrefixLengthOffset);
  pointer_bytes_ = kRowPointerSize + (leaf_ ? 0 : kChildSize);
  stored_ = page.Bytes(kEntriesOffset, kEntryCapacity).data();

  const std::span<const uint8_t> bitmap = page.Bytes(kBitmapOffset, kEntriesOffset - kBitmapOffset);
  size_t start = 0;
  for (size_t byte = 0; byte < bitmap.size(); ++byte) {
    unsigned bits = bitmap[byte];
    // Takes the set bits from lowest to highest, clearing each one, so the ends come out in
    // ascending order.
    while (bits != 0) {
      size_t end = byte * 8 + static_cast<size_t>(std::countr_zero(bits));
      bits &= bits - 1;
      // The bitmap has 453 bytes, or 3624 bits, but entries have only 3616 bytes, so its last bits
      // can name offsets outside the page.
      if (end > kEntryCapacity)
        ThrowDamaged(number, "entry bitmap marks an entry ending at " + std::to_string(end) +
                                 ", past the end of the page");
      if (end <= start)
        ThrowDamaged(number, "entry bitmap marks an empty entry at " + std::to_string(end));
      // Later entries are measured with the prefix they leave out: with prefix 4, 10 stored bytes
      // make a 14-byte entry, which on a leaf is a 10-byte key and 4 pointer bytes.
      size_t whole = (ends_.empty() ? 0 : prefix_) + end - start;
      if (whole < pointer_bytes_)
        ThrowDamaged(number, "index entry of " + std::to_string(whole) +
                                 " bytes is too short for its pointers");
      // The prefix is read from the first entry's key, so it must not run on into that entry's
      // pointers.
      if (ends_.empty() && whole - pointer_bytes_ < prefix_)
        ThrowDamaged(number, "shared prefix of " + std::to_string(prefix_) +
                                 " bytes is longer than the first entry's key");
      ends_.push_back(static_cast<uint16_t>(end));
      start = end;
    }
  }
}

int IndexPageView::Compare(size_t i, std::span<const uint8_t> key, RowPointer row) const {
  int c = CompareKey(i, key);
  if (c != 0) return c;
  // Equal keys are ordered by row pointer, page before row, so duplicates of a key still have a
  // definite position.
  RowPointer own = Row(i);
  if (own.page != row.page) return own.page < row.page ? -1 : 1;
  if (own.row != row.row) return own.row < row.row ? -1 : 1;
  return 0;
}

size_t IndexPageView::FirstNotLess(std::span<const uint8_t> key, RowPointer row) const {
  // Binary search that keeps entries before `low` less than the target and those from `high` on
  // not less. It needs sorted entries, which the constructor does not check.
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

RowPointer IndexPageView::Row(size_t i) const {
  size_t at = KeyLength(i);
  return RowPointer{
      uint32_t{Whole(i, at)} << 16 | uint32_t{Whole(i, at + 1)} << 8 | Whole(i, at + 2),
      Whole(i, at + 3)};
}

uint32_t IndexPageView::Child(size_t i) const {
  // Only node entries have these four bytes, so leaf_ must be tested before calling, as Is and
  // Entry do.
  size_t at = KeyLength(i) + kRowPointerSize;
  uint32_t child = 0;
  for (size_t k = 0; k < kChildSize; ++k) child = child << 8 | Whole(i, at + k);
  return child;
}

bool IndexPageView::Is(size_t i, const IndexEntry& entry) const {
  // On a leaf the child counts as 0, so an entry with a nonzero child does not match there.
  return Compare(i, entry.key, entry.row) == 0 && (leaf_ ? 0 : Child(i)) == entry.child;
}

IndexEntry IndexPageView::Entry(size_t i) const {
  IndexEntry entry;
  size_t length = KeyLength(i);
  entry.key.reserve(length);
  for (size_t k = 0; k < length; ++k) entry.key.push_back(Whole(i, k));
  entry.row = Row(i);
  if (!leaf_) entry.child = Child(i);
  return entry;
}

std::optional<PageBuffer> IndexPageView::Spliced(size_t pos, size_t removed,
                                                 const IndexEntry& entry, bool root) const {
  const size_t n = size();
  // The first entry holds the prefix for the whole page and is never replaced here. Since pos is
  // at least 1, the page has an entry and n - 1 below cannot wrap.
  if (pos == 0 || pos + removed > n || !Canonical()) return std::nullopt;
  if (root && (ByteReader(*image_, number_).U32(kPrevPageOffset) != 0 || next_ != 0))
    return std::nullopt;
  if (entry.key.size() < prefix_ ||
      !std::equal(entry.key.begin(), entry.key.begin() + prefix_, stored_))
    return std::nullopt;
  // The entry must lie strictly between the neighbours that remain; an equal key and row pointer
  // is refused too.
  if (Compare(pos - 1, entry.key, entry.row) >= 0) return std::nullopt;
  if (pos + removed < n && Compare(pos + removed, entry.key, entry.row) <= 0) return std::nullopt;

  const size_t at = Start(pos);
  const size_t old_end = Start(pos + removed);
  const size_t used = Start(n);
  // Leaf example with prefix 4 and three 10-byte keys: 34 bytes are used. Adding a fourth such key
  // at the end gives own = 10, new_used = 44 and full = 34 + 8 + 14 = 56, which is four whole
  // entries.
  const size_t own = entry.key.size() - prefix_ + pointer_bytes_;
  const size_t new_used = used - (old_end - at) + own;
  // The prefix the new entries are given, which must stay as it is.
  const size_t full = used + (n - 1) * size_t{prefix_} - (old_end - at) -
                      removed * size_t{prefix_} + entry.key.size() + pointer_bytes_;
  size_t chosen = 0;
  // Makes the choice of ChoosePrefixLength without decoding: only the first and last keys matter,
  // and the last is the new one when nothing follows it. A different prefix would change the
  // stored bytes of the later entries, so that case is left to the caller.
  if (full > kEntryCapacity) {
    if (pos + removed == n)
      chosen = SharedWithFirst(entry.key);
    else
      chosen = std::min<size_t>(SharedWithFirst(LastKey()), 0xFFFF);
  }
  if (chosen != prefix_ || new_used > kEntryCapacity) return std::nullopt;

  PageBuffer out = *image_;
  uint8_t* entries = out.data() + kEntriesOffset;
  // The tail is read from the original image, so a longer entry cannot overwrite bytes still to be
  // moved.
  std::memmove(entries + at + own, stored_ + old_end, used - old_end);
  uint8_t* w = entries + at;
  w = std::copy(entry.key.begin() + prefix_, entry.key.end(), w);
  *w++ = static_cast<uint8_t>(entry.row.page >> 16);
  *w++ = static_cast<uint8_t>(entry.row.page >> 8);
  *w++ = static_cast<uint8_t>(entry.row.page);
  *w++ = entry.row.row;
  if (!leaf_)
    for (int shift = 24; shift >= 0; shift -= 8) *w++ = static_cast<uint8_t>(entry.child >> shift);
  // A shrunken page must not keep old bytes after its last entry, or it would differ from a
  // rebuilt one.
  if (new_used < used) std::fill(entries + new_used, entries + used, uint8_t{0});

  uint8_t* bitmap = out.data() + kBitmapOffset;
  std::fill(bitmap, out.data() + kEntriesOffset, uint8_t{0});
  auto mark = [&](size_t end) { bitmap[end / 8] |= static_cast<uint8_t>(1u << (end % 8)); };
  for (size_t i = 0; i < pos; ++i) mark(ends_[i]);
  mark(at + own);
  // Ends after the change shift by the size difference. With at = 14, old_end = 24 and own = 12,
  // an end at 34 becomes 36. Subtracting old_end first keeps the unsigned value from wrapping.
  for (size_t i = pos + removed; i < n; ++i) mark(ends_[i] - old_end + at + own);
  const size_t free_bytes = kEntryCapacity - new_used;
  PutU16(out, kFreeBytesOffset, static_cast<uint16_t>(free_bytes));
  return out;
}

IndexPageContent IndexPageView::Decode() const {
  return DecodeIndexPage(*image_, JetVersion::kJet4, number_, 0);
}

int IndexPageView::CompareKey(size_t i, std::span<const uint8_t> key) const {
  size_t length = KeyLength(i);
  // The constructor admits a later entry whose key is shorter than the prefix. Its key then lies
  // wholly in the prefix, and the second part is empty.
  size_t shared = std::min(Prefix(i), length);
  std::span<const uint8_t> head(stored_, shared);
  std::span<const uint8_t> own(stored_ + Start(i), length - shared);
  return CompareSplitKey(head, own, key);
}

// True when the page is byte for byte what BuildIndexPage makes of its
// decoded entries and links for this table.
bool IndexPageView::Canonical() const {
  const ByteReader page(*image_, number_);
  const size_t n = size();
  const size_t used = Start(n);
  if (page.U8(kMarkerOffset) != 0x01 || page.U32(kZeroOffset) != 0 ||
      page.U8(kNodeFlagOffset) != (leaf_ ? 0 : 1))
    return false;
  if (leaf_ && page.U32(kTailPageOffset) != 0) return false;
  if (size_t{page.U16(kFreeBytesOffset)} != kEntryCapacity - used) return false;
  if (std::any_of(stored_ + used, stored_ + kEntryCapacity, [](uint8_t x) { return x != 0; }))
    return false;
  // Adds back the prefix each later entry leaves out, to get the full size on which the prefix
  // choice depends.
  const size_t full = used + (n == 0 ? 0 : (n - 1) * size_t{prefix_});
  size_t chosen = full > kEntryCapacity ? std::min<size_t>(SharedWithFirst(LastKey()), 0xFFFF) : 0;
  if (chosen != prefix_) return false;
  Bytes previous;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && KeyLength(i) < prefix_) return false;
    Bytes key = KeyOf(i);
    // Strict order is checked against the previous key and row pointer, so a repeated entry also
    // makes the page non-canonical.
    if (i > 0 && Compare(i, previous, Row(i - 1)) <= 0) return false;
    previous = std::move(key);
  }
  return true;
}

Bytes IndexPageView::KeyOf(size_t i) const {
  Bytes key(KeyLength(i));
  for (size_t k = 0; k < key.size(); ++k) key[k] = Whole(i, k);
  return key;
}

// How many leading bytes `key` shares with the first entry's key.
size_t IndexPageView::SharedWithFirst(std::span<const uint8_t> key) const {
  // An empty page has no end offset from which KeyLength(0) could be computed.
  if (size() == 0) return 0;
  // Stopping at the first key's length keeps its pointer bytes, which follow directly, from
  // counting as shared key.
  size_t n = std::min(KeyLength(0), key.size());
  size_t p = 0;
  while (p < n && stored_[p] == key[p]) ++p;
  return p;
}

}  // namespace jet
