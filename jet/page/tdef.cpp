/*
 * Turns a table definition spread over a chain of pages into a TableDef. The chain is joined into
 * one buffer and cut to the length stored in it; the fixed header fields are then read by offset,
 * and the rest front to back with a cursor. The sections after the header carry no offsets of
 * their own, so each must be consumed whole and in file order for the next to be found. The record
 * readers hide the differing Jet 3 and Jet 4 offsets from the main function.
 */
#include "jet/page/tdef.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "jet/base/byte_reader.h"
#include "jet/base/text.h"
#include "jet/page/format.h"

namespace jet {
namespace {

constexpr size_t kTdefLenOffset = 0x08;
constexpr size_t kContinuationHeader = 8;
constexpr size_t kIndexColumnSlots = 10;
constexpr uint16_t kNoColumn = 0xFFFF;

struct Chain {
  std::vector<uint8_t> buffer;
  std::vector<uint32_t> pages;
};

Chain ReadChain(Pager& pager, uint32_t first_page) {
  Chain chain;
  std::unordered_set<uint32_t> seen;
  uint32_t page = first_page;
  while (true) {
    // Only a next pointer of zero ends the loop, so a chain that returns to an earlier page would
    // otherwise grow the buffer without end.
    if (!seen.insert(page).second)
      ThrowDamaged(page, "table definition chain of page " + std::to_string(first_page) +
                             " loops back to this page");
    PageRef p = pager.Read(page);
    if ((*p)[0] != page_type::kTableDef)
      ThrowDamaged(page,
                   "expected a table definition page, found page type " + std::to_string((*p)[0]));
    // The first page keeps its header because definition offsets count from the start of that
    // page. With 4096-byte pages, a chain of two gives 4096 + 4088 = 8184 bytes.
    size_t from = chain.pages.empty() ? 0 : kContinuationHeader;
    chain.buffer.insert(chain.buffer.end(), p->begin() + static_cast<std::ptrdiff_t>(from),
                        p->end());
    chain.pages.push_back(page);
    uint32_t next = ByteReader(*p, page).U32(4);
    if (next == 0) break;
    page = next;
  }
  return chain;
}

// Walks the definition buffer front to back.
class Cursor {
 public:
  Cursor(const ByteReader& r) : r_(r) {}
  size_t pos() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos; }
  // Checks that `count` records of `size` bytes follow, before anything is allocated for them.
  void NeedRecords(uint64_t count, size_t size, const char* what) const {
    // The product is 64 bits wide, so a damaged 32-bit count times a small record size does not
    // wrap. Capping pos_ at the size keeps the subtraction from wrapping if the cursor stands past
    // the end.
    if (count * size > r_.size() - std::min(pos_, r_.size()))
      ThrowDamaged(r_.page(),
                   std::to_string(count) + " " + what + " do not fit the table definition");
  }
  std::span<const uint8_t> Take(size_t n) {
    auto bytes = r_.Bytes(pos_, n);
    pos_ += n;
    return bytes;
  }
  ByteReader Record(size_t n) { return ByteReader(Take(n), r_.page()); }
  uint16_t U16() { return Record(2).U16(0); }

 private:
  const ByteReader& r_;
  size_t pos_ = 0;
};

// The length prefix counts bytes, not characters: one byte wide in Jet 3, two in Jet 4, where a
// two-character name has the prefix 4.
std::u16string ReadName(Cursor& c, const Header& header) {
  if (header.IsJet3()) {
    uint8_t len = c.Record(1).U8(0);
    return DecodeCodePage(c.Take(len), header.code_page);
  }
  uint16_t len = c.U16();
  return DecodeUcs2(c.Take(len));
}

Column ReadColumn(const ByteReader& d, const Header& header) {
  Column col;
  col.type = static_cast<ColumnType>(d.U8(0));
  if (header.IsJet3()) {
    col.number = d.U16(0x01);
    col.var_index = d.U16(0x03);
    col.sort_order = {d.U16(0x09), 0};
    col.code_page = d.U16(0x0B);
    col.precision = d.U8(0x0B);
    col.scale = d.U8(0x0C);
    col.flags = d.U8(0x0D);
    col.fixed_offset = d.U16(0x0E);
    col.length = d.U16(0x10);
  } else {
    col.number = d.U16(0x05);
    col.var_index = d.U16(0x07);
    col.sort_order = {d.U16(0x0B), d.U8(0x0E)};
    col.precision = d.U8(0x0B);
    col.scale = d.U8(0x0C);
    col.flags = d.U8(0x0F);
    col.extra_flags = d.U8(0x10);
    col.fixed_offset = d.U16(0x15);
    col.length = d.U16(0x17);
  }
  // Sort order, code page, precision and scale were read above from overlapping bytes (0x0B serves
  // several of them). Only the reading that fits the column's type is kept; the others go back to
  // their defaults.
  if (!IsTextType(col.type)) col.sort_order = {};
  if (col.type != ColumnType::kNumeric) col.precision = col.scale = 0;
  if (!IsTextType(col.type)) col.code_page = 0;
  return col;
}

// The ten column slots take three bytes each whether used or not, and an unused one holds 0xFFFF.
// In Jet 4 the fields after them start at 4 + 3 × 10 = 34, which puts the root page at 38 and the
// flags at 46; in Jet 3 the three offsets are 30, 34 and 38.
RealIndex ReadRealIndex(const ByteReader& d, const Header& header) {
  size_t base = header.IsJet3() ? 0 : 4;
  RealIndex idx;
  for (size_t slot = 0; slot < kIndexColumnSlots; ++slot) {
    uint16_t number = d.U16(base + 3 * slot);
    if (number == kNoColumn) continue;
    idx.columns.push_back({number, d.U8(base + 3 * slot + 2) == 0x01});
  }
  size_t after = base + 3 * kIndexColumnSlots;
  idx.usage_map = RowPointer::FromLE(d.U32(after));
  idx.root_page = d.U32(after + 4);
  idx.flags = d.U8(header.IsJet3() ? after + 8 : after + 12);
  return idx;
}

LogicalIndex ReadLogicalIndex(const ByteReader& d, const Header& header) {
  size_t base = header.IsJet3() ? 0 : 4;
  LogicalIndex idx;
  idx.number = d.U32(base);
  idx.real_index = d.U32(base + 4);
  idx.fk_table_type = d.U8(base + 8);
  idx.fk_related_index = d.U32(base + 9);
  idx.fk_related_table_page = d.U32(base + 13);
  idx.fk_cascade_updates = d.U8(base + 17);
  idx.fk_cascade_deletes = d.U8(base + 18);
  idx.kind = static_cast<LogicalIndexKind>(d.U8(base + 19));
  return idx;
}

}  // namespace

TableDef ReadTableDefinition(Pager& pager, uint32_t first_page, const Header& header) {
  const FormatOffsets& f = OffsetsFor(header.version);
  Chain chain = ReadChain(pager, first_page);
  ByteReader whole(chain.buffer, first_page);
  uint32_t tdef_len = whole.U32(kTdefLenOffset);
  if (tdef_len < f.tdef_count_blocks || tdef_len > chain.buffer.size())
    ThrowDamaged(first_page, "table definition length " + std::to_string(tdef_len) +
                                 " does not fit its " + std::to_string(chain.pages.size()) +
                                 "-page chain of " + std::to_string(chain.buffer.size()) +
                                 " bytes");
  // Reads from here on are bounded by the definition's own length, so leftover bytes at the end of
  // the last page are not taken for records.
  ByteReader r(std::span<const uint8_t>(chain.buffer).first(tdef_len), first_page);

  TableDef def;
  def.tdef_page = first_page;
  def.tdef_pages = chain.pages;
  def.row_count = r.U32(f.tdef_row_count);
  def.autonumber = r.U32(f.tdef_autonumber);
  def.table_type = r.U8(f.tdef_table_type);
  if (def.table_type == kTableTypeUnderChange)
    ThrowDamaged(
        first_page,
        "the table is in the middle of a change to its rows that was cut short, and the "
        "journal that would undo the change is missing: restore the database from a backup");
  def.max_cols = r.U16(f.tdef_max_cols);
  def.num_var = r.U16(f.tdef_num_var);
  uint16_t num_cols = r.U16(f.tdef_num_cols);
  uint32_t num_idx = r.U32(f.tdef_num_idx);
  uint32_t num_real_idx = r.U32(f.tdef_num_real_idx);
  // A map pointer packs the page into the upper 24 bits and the row into the low byte: 0x00001203
  // is page 0x12, row 3.
  def.owned_map = RowPointer::FromLE(r.U32(f.tdef_owned_map));
  def.free_map = RowPointer::FromLE(r.U32(f.tdef_free_map));

  Cursor c(r);
  c.Seek(f.tdef_count_blocks);
  c.NeedRecords(num_real_idx, f.count_block_size, "index count blocks");
  // The count blocks come well before the index definitions, so the counts wait here until the
  // index at the same position is read.
  std::vector<uint32_t> unique_counts;
  for (uint32_t i = 0; i < num_real_idx; ++i)
    unique_counts.push_back(c.Record(f.count_block_size).U32(4));

  c.NeedRecords(num_cols, f.column_desc_size, "column descriptors");
  for (uint16_t i = 0; i < num_cols; ++i)
    def.columns.push_back(ReadColumn(c.Record(f.column_desc_size), header));
  // The names follow the last descriptor, in descriptor order, so they need a second pass over the
  // columns.
  for (Column& col : def.columns) col.name = ReadName(c, header);

  c.NeedRecords(num_real_idx, f.real_index_size, "index definitions");
  for (uint32_t i = 0; i < num_real_idx; ++i) {
    RealIndex idx = ReadRealIndex(c.Record(f.real_index_size), header);
    idx.number = i;
    idx.unique_count = unique_counts[i];
    def.real_indexes.push_back(std::move(idx));
  }
  c.NeedRecords(num_idx, f.logical_index_size, "logical index definitions");
  for (uint32_t i = 0; i < num_idx; ++i) {
    LogicalIndex idx = ReadLogicalIndex(c.Record(f.logical_index_size), header);
    // real_index is a position in def.real_indexes; past this check it can be used as a subscript.
    if (idx.real_index >= num_real_idx)
      ThrowDamaged(first_page, "logical index " + std::to_string(i) + " uses real index " +
                                   std::to_string(idx.real_index) + " of " +
                                   std::to_string(num_real_idx));
    def.indexes.push_back(idx);
  }
  for (LogicalIndex& idx : def.indexes) idx.name = ReadName(c, header);

  // Long-value columns' own usage maps, up to the FF FF terminator.
  while (r.Has(c.pos(), 2)) {
    uint16_t number = c.U16();
    if (number == kNoColumn) break;
    ByteReader entry = c.Record(8);
    // Entries are matched by column number, not by position, since numbers are not reused and may
    // have gaps. An entry whose number no column has is read and ignored.
    for (Column& col : def.columns) {
      if (col.number != number) continue;
      col.lv_owned_map = RowPointer::FromLE(entry.U32(0));
      col.lv_free_map = RowPointer::FromLE(entry.U32(4));
    }
  }
  return def;
}

}  // namespace jet
