/*
 * Turns index entries and page links into the 4096-byte image of one Jet 4 index page, and tells
 * beforehand whether a set of entries fits. The size functions count bytes without writing any:
 * ChoosePrefixLength decides from the full size whether to share a prefix, and EntriesFit measures
 * again with that prefix. BuildIndexPage takes the prefix length from its caller, checks it
 * against the entries and only then writes header, entries and bitmap. No state is kept between
 * calls.
 */
#include "jet/index/index_page_builder.h"

#include <algorithm>
#include <string>

#include "jet/base/error.h"
#include "jet/page/format.h"
#include "util/little_endian.h"

namespace jet {

using namespace index_page;

namespace {

void PutU16(PageBuffer& out, size_t at, uint32_t value) {
  util::StoreU16(&out[at], static_cast<uint16_t>(value));
}

void PutU32(PageBuffer& out, size_t at, uint32_t value) { util::StoreU32(&out[at], value); }

// Key, row pointer and (node) child page, as one entry's full bytes.
void AppendEntryBytes(Bytes& out, const IndexEntry& entry, bool leaf) {
  out.insert(out.end(), entry.key.begin(), entry.key.end());
  // Row pointer and child go out high byte first, unlike the little-endian header fields: page
  // 0x012345 becomes 01 23 45, then the row byte.
  out.push_back(static_cast<uint8_t>(entry.row.page >> 16));
  out.push_back(static_cast<uint8_t>(entry.row.page >> 8));
  out.push_back(static_cast<uint8_t>(entry.row.page));
  out.push_back(entry.row.row);
  if (!leaf)
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<uint8_t>(entry.child >> shift));
}

uint32_t PointerBytes(bool leaf) { return kRowPointerSize + (leaf ? 0 : kChildSize); }

}  // namespace

uint32_t StoredEntrySize(const IndexEntry& entry, bool leaf) {
  return static_cast<uint32_t>(entry.key.size()) + PointerBytes(leaf);
}

size_t StoredEntriesSize(std::span<const IndexEntry> entries, bool leaf, uint16_t prefix_length) {
  size_t total = 0;
  for (const IndexEntry& e : entries) total += StoredEntrySize(e, leaf);
  // The first entry keeps the prefix, so only the later ones save it: three 14-byte entries with
  // prefix 4 take 42 - 8 = 34 bytes. Later keys must be at least prefix_length long for this to
  // hold.
  if (!entries.empty()) total -= (entries.size() - 1) * size_t{prefix_length};
  return total;
}

uint16_t CommonKeyPrefix(std::span<const IndexEntry> entries) {
  if (entries.empty()) return 0;
  const Bytes& first = entries.front().key;
  const Bytes& last = entries.back().key;
  // Comparing only the two ends relies on sorted entries. A single entry is both ends, so its
  // whole key counts as shared.
  size_t n = std::min(first.size(), last.size());
  size_t p = 0;
  while (p < n && first[p] == last[p]) ++p;
  return static_cast<uint16_t>(std::min<size_t>(p, 0xFFFF));
}

uint16_t ChoosePrefixLength(std::span<const IndexEntry> entries, bool leaf) {
  // A full size of exactly 3616 bytes still gives prefix 0; one byte more turns the prefix on.
  if (StoredEntriesSize(entries, leaf, 0) <= kEntryCapacity) return 0;
  return CommonKeyPrefix(entries);
}

bool EntriesFit(std::span<const IndexEntry> entries, bool leaf) {
  return StoredEntriesSize(entries, leaf, ChoosePrefixLength(entries, leaf)) <= kEntryCapacity;
}

PageBuffer BuildIndexPage(const IndexPageContent& page) {
  const size_t p = page.prefix_length;
  for (size_t i = 0; i < page.entries.size(); ++i) {
    const IndexEntry& e = page.entries[i];
    // Comes first because the prefix comparison below and the size subtraction both need p bytes
    // in the key.
    if (e.key.size() < p)
      throw Error(ErrorKind::kInvalidArgument,
                  "index entry " + std::to_string(i) + " is shorter than the page's prefix");
    if (i > 0 && !std::equal(e.key.begin(), e.key.begin() + static_cast<ptrdiff_t>(p),
                             page.entries[0].key.begin()))
      throw Error(ErrorKind::kInvalidArgument,
                  "index entry " + std::to_string(i) + " does not share the page's prefix");
    if (i > 0 && !EntryLess(page.entries[i - 1], e))
      throw Error(
          ErrorKind::kInvalidArgument,
          "index entries are not in strictly ascending order at entry " + std::to_string(i));
  }
  size_t used = StoredEntriesSize(page.entries, page.leaf, page.prefix_length);
  if (used > kEntryCapacity)
    throw Error(ErrorKind::kInvalidArgument,
                "index entries of " + std::to_string(used) + " bytes do not fit on one page");

  // The zero fill also supplies the field at kZeroOffset and the unused space after the last
  // entry, which IndexPageView::Canonical requires to be zero.
  PageBuffer out(kPageSize, 0);
  out[0] = page.leaf ? page_type::kIndexLeaf : page_type::kIndexNode;
  out[kMarkerOffset] = 0x01;
  PutU16(out, kFreeBytesOffset, static_cast<uint32_t>(kEntryCapacity - used));
  PutU32(out, kTdefPageOffset, page.tdef_page);
  PutU32(out, kPrevPageOffset, page.prev);
  PutU32(out, kNextPageOffset, page.next);
  PutU32(out, kTailPageOffset, page.leaf ? 0 : page.tail);
  PutU16(out, kPrefixLengthOffset, page.prefix_length);
  out[kNodeFlagOffset] = page.leaf ? 0 : 1;

  Bytes full;
  size_t end = 0;
  for (size_t i = 0; i < page.entries.size(); ++i) {
    full.clear();
    AppendEntryBytes(full, page.entries[i], page.leaf);
    size_t skip = i == 0 ? 0 : p;
    std::copy(full.begin() + static_cast<ptrdiff_t>(skip), full.end(),
              out.begin() + static_cast<ptrdiff_t>(kEntriesOffset + end));
    end += full.size() - skip;
    // The bit marks where the entry ends, which is where the next one starts. With prefix 4, two
    // 14-byte leaf entries end at 14 (byte 1, bit 6) and 24 (byte 3, bit 0).
    out[kBitmapOffset + end / 8] |= static_cast<uint8_t>(1u << (end % 8));
  }
  return out;
}

}  // namespace jet
