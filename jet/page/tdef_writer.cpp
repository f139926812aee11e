/*
 * Builds table definitions as flat buffers and stores them over page chains. A caller starts from
 * the present buffer or an empty one, gets a new buffer with a column spliced in, and writes that
 * back. Walk finds the splice points from the counts in the buffer, while the new counts come from
 * the TableDef, so both must describe the same state of the table. Free space and page links are
 * worked out only on writing; those inside a buffer are not kept up to date.
 */
#include "jet/page/tdef_writer.h"

#include <algorithm>
#include <string>

#include "jet/base/byte_reader.h"
#include "jet/base/byte_writer.h"
#include "jet/base/error.h"
#include "jet/page/format.h"

namespace jet {
namespace {

using namespace tdef_layout;

constexpr size_t kTdefLen = 0x08;
constexpr uint16_t kNoColumn = 0xFFFF;

// Where the parts of a definition buffer start, found by walking it as a
// reader does.
struct Layout {
  size_t descriptors_end = 0;
  size_t names_end = 0;
  size_t terminator = 0;  // the FF FF that closes the long-value map entries
};

size_t SkipNames(const ByteReader& r, size_t at, size_t count) {
  // The prefix already counts bytes, so it is not doubled: a prefix of 4 moves on by 6.
  for (size_t i = 0; i < count; ++i) at += 2 + r.U16(at);
  return at;
}

Layout Walk(std::span<const uint8_t> buffer, uint32_t page) {
  ByteReader r(buffer, page);
  const size_t num_cols = r.U16(kJet4Offsets.tdef_num_cols);
  const size_t num_idx = r.U32(kJet4Offsets.tdef_num_idx);
  const size_t num_real_idx = r.U32(kJet4Offsets.tdef_num_real_idx);
  // Each index takes more than one byte, so a count above the buffer size cannot be true. Refusing
  // it here also bounds the products below.
  if (num_idx > buffer.size() || num_real_idx > buffer.size())
    ThrowDamaged(page, "index counts do not fit the table definition");
  Layout l;
  l.descriptors_end = kHeaderEnd + kCountBlock * num_real_idx + kColumnDescriptor * num_cols;
  l.names_end = SkipNames(r, l.descriptors_end, num_cols);
  size_t at = l.names_end + kRealIndex * num_real_idx + kLogicalIndex * num_idx;
  at = SkipNames(r, at, num_idx);
  while (r.U16(at) != kNoColumn) at += kLongValueEntry;
  l.terminator = at;
  return l;
}

Bytes Descriptor(const Column& c) {
  Bytes d(kColumnDescriptor, 0);
  PutU8(d, 0x00, static_cast<uint8_t>(c.type));
  PutU32(d, 0x01, kMagic);
  PutU16(d, 0x05, c.number);
  PutU16(d, 0x07, c.var_index);
  PutU16(d, 0x09, c.number);
  PutU16(d, 0x0B, c.sort_order.lcid);
  PutU8(d, 0x0E, c.sort_order.version);
  PutU8(d, 0x0F, c.flags);
  PutU8(d, 0x10, c.extra_flags);
  PutU16(d, 0x15, c.fixed_offset);
  PutU16(d, 0x17, c.length);
  return d;
}

Bytes Name(const std::u16string& name) {
  Bytes out;
  // The length is in bytes: "ID" becomes 04 00 49 00 44 00.
  AppendU16(out, static_cast<uint16_t>(2 * name.size()));
  for (char16_t ch : name) AppendU16(out, static_cast<uint16_t>(ch));
  return out;
}

void Append(Bytes& out, std::span<const uint8_t> from, size_t begin, size_t end) {
  out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(begin),
             from.begin() + static_cast<std::ptrdiff_t>(end));
}

// `used`: bytes of the page taken, its 8-byte header included.
uint16_t FreeSpace(uint32_t page_size, size_t used) {
  // An empty definition uses 65 bytes, so its 4096-byte page says 4096 − 65 − 8 = 4023. The
  // comparison below keeps the unsigned subtraction from wrapping on a nearly full page.
  used += kPageHeader;
  return static_cast<uint16_t>(used >= page_size ? 0 : page_size - used);
}

}  // namespace

Bytes ReadDefinitionBuffer(PageSpace& space, const TableDef& table) {
  const uint32_t page_size = space.page_size();
  Bytes buffer;
  // The pages come from the TableDef, not from the links on disk, so tdef_pages must be the chain
  // as it stands now.
  for (size_t i = 0; i < table.tdef_pages.size(); ++i) {
    PageRef p = space.Read(table.tdef_pages[i]);
    size_t from = i == 0 ? 0 : kPageHeader;
    Append(buffer, *p, from, page_size);
  }
  uint32_t len = ByteReader(buffer, table.tdef_page).U32(kTdefLen);
  if (len < kHeaderEnd + 2 || len > buffer.size())
    ThrowDamaged(table.tdef_page, "table definition length " + std::to_string(len) +
                                      " does not fit its chain of " +
                                      std::to_string(buffer.size()) + " bytes");
  // Drops the slack of the last page, so that a length later taken from the buffer's size counts
  // no leftover bytes.
  buffer.resize(len);
  return buffer;
}

Bytes EmptyTableDefinition(RowPointer owned_map, RowPointer free_map) {
  Bytes d(kHeaderEnd, 0);
  PutU8(d, 0x00, page_type::kTableDef);
  PutU8(d, 0x01, 0x01);
  // With every count zero, the FF FF follows the header directly: 0x3F + 2 = 65 bytes. Bytes 2 to
  // 7 stay zero until WriteDefinitionBuffer fills in free space and link.
  PutU32(d, kTdefLen, static_cast<uint32_t>(kHeaderEnd + 2));
  PutU32(d, 0x0C, kMagic);
  PutU8(d, 0x18, 0x01);  // set in every Access TDEF; autonumbering relies on it
  PutU8(d, kJet4Offsets.tdef_table_type, kUserTable);
  PutU32(d, kJet4Offsets.tdef_owned_map, owned_map.ToLE());
  PutU32(d, kJet4Offsets.tdef_free_map, free_map.ToLE());
  AppendU16(d, kNoColumn);
  return d;
}

Bytes DefinitionWithColumn(std::span<const uint8_t> buffer, const TableDef& table,
                           const Column& column) {
  const Layout l = Walk(buffer, table.tdef_page);
  Bytes out;
  out.reserve(buffer.size() + kColumnDescriptor + 2 + 2 * column.name.size() + kLongValueEntry);
  // The offsets in l belong to the old buffer, so its parts are copied in order and the new pieces
  // go between them. A fixed column named "ID" adds 25 + 6 = 31 bytes.
  Append(out, buffer, 0, l.descriptors_end);
  Bytes descriptor = Descriptor(column);
  out.insert(out.end(), descriptor.begin(), descriptor.end());
  Append(out, buffer, l.descriptors_end, l.names_end);
  Bytes name = Name(column.name);
  out.insert(out.end(), name.begin(), name.end());
  Append(out, buffer, l.names_end, l.terminator);
  if (IsLongValueType(column.type)) {
    AppendU16(out, column.number);
    AppendU32(out, column.lv_owned_map.ToLE());
    AppendU32(out, column.lv_free_map.ToLE());
  }
  Append(out, buffer, l.terminator, buffer.size());

  const bool variable = !column.IsFixed();
  // max_cols is the next unused number and num_cols the live columns, so they part once a column
  // is gone: with max_cols 5 and 4 columns left, the new values are 6 and 5.
  PutU16(out, kJet4Offsets.tdef_max_cols, static_cast<uint16_t>(table.max_cols + 1));
  if (variable) PutU16(out, kJet4Offsets.tdef_num_var, static_cast<uint16_t>(table.num_var + 1));
  PutU16(out, kJet4Offsets.tdef_num_cols, static_cast<uint16_t>(table.columns.size() + 1));
  PutU32(out, kTdefLen, static_cast<uint32_t>(out.size()));
  return out;
}

std::vector<uint32_t> WriteDefinitionBuffer(PageSpace& space, std::vector<uint32_t> pages,
                                            std::span<const uint8_t> buffer) {
  const uint32_t page_size = space.page_size();
  const size_t slice = page_size - kPageHeader;
  // The first page carries its own header inside the buffer.
  size_t needed = 1;
  // Rounds up: with 4096-byte pages, 8184 bytes need 2 pages and 8185 need 3.
  if (buffer.size() > page_size) needed += (buffer.size() - page_size + slice - 1) / slice;

  std::vector<uint32_t> unused;
  if (pages.size() > needed) {
    unused.assign(pages.begin() + static_cast<std::ptrdiff_t>(needed), pages.end());
    pages.resize(needed);
  }
  while (pages.size() < needed) pages.push_back(space.Allocate());

  // The chain must have its full length by now, because each page written below names its
  // successor.
  size_t at = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    PageBuffer& p = space.Edit(pages[i]);
    std::fill(p.begin(), p.end(), uint8_t{0});
    size_t take = std::min(buffer.size() - at, i == 0 ? size_t{page_size} : slice);
    size_t to = i == 0 ? 0 : kPageHeader;
    std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(at), take,
                p.begin() + static_cast<std::ptrdiff_t>(to));
    at += take;
    // Written after the copy, because on the first page these eight bytes replace the old header
    // that came with the buffer.
    PutU8(p, 0, page_type::kTableDef);
    PutU8(p, 1, 0x01);
    PutU16(p, 2, FreeSpace(page_size, to + take));
    PutU32(p, 4, i + 1 < pages.size() ? pages[i + 1] : 0);
  }
  // Freed last, once the kept chain no longer links to them.
  for (uint32_t page : unused) space.Free(page);
  return pages;
}

}  // namespace jet
