#include "jet/page/row_codec.h"

#include <string>

#include "jet/base/byte_reader.h"
#include "jet/base/column_types.h"
#include "jet/base/text.h"

namespace jet {
namespace {

// Decides from the table definition whether the row has a variable part, as the row itself carries
// no mark for it. A variable column numbered below the row's column count proves that one exists.
bool RowHasVariablePart(const TableDef& table, uint16_t column_count) {
  if (table.num_var == 0) return false;
  size_t live_var = 0;
  for (const Column& col : table.columns) {
    if (col.IsFixed()) continue;
    ++live_var;
    if (col.number < column_count) return true;
  }
  // Every live variable column came after this row; only a since-deleted
  // variable column can have given the row a variable part.
  return live_var < table.num_var;
}

void ReadVarSlotsJet4(const ByteReader& r, RowLayout& out, size_t tail) {
  // `tail` is where the var count field ends (the null mask's start).
  if (tail < out.fixed_start + 2)
    ThrowDamaged(r.page(), "row too short for its variable column count");
  size_t count_at = tail - 2;
  uint16_t var_count = r.U16(count_at);
  if (2u * (var_count + 1u) > count_at - out.fixed_start)
    ThrowDamaged(r.page(),
                 "row claims " + std::to_string(var_count) + " variable columns, more than fit");
  size_t eod_at = count_at - 2u * (var_count + 1u);
  auto offset_of = [&](size_t slot) { return r.U16(count_at - 2 * (slot + 1)); };
  out.var_slots.reserve(var_count);
  uint16_t eod = offset_of(var_count);
  if (eod < out.fixed_start || eod > eod_at)
    ThrowDamaged(r.page(),
                 "row's end of variable data " + std::to_string(eod) + " lies outside the row");
  for (size_t slot = 0; slot < var_count; ++slot) {
    uint16_t begin = offset_of(slot);
    uint16_t end = slot + 1 == var_count ? eod : offset_of(slot + 1);
    if (begin < out.fixed_start || begin > end || end > eod)
      ThrowDamaged(r.page(), "variable column slot " + std::to_string(slot) + " spans bytes " +
                                 std::to_string(begin) + ".." + std::to_string(end) +
                                 ", outside the row's data");
    out.var_slots.emplace_back(begin, end);
  }
}

void ReadVarSlotsJet3(const ByteReader& r, RowLayout& out, size_t tail) {
  if (tail < out.fixed_start + 1)
    ThrowDamaged(r.page(), "row too short for its variable column count");
  size_t count_at = tail - 1;
  uint8_t var_count = r.U8(count_at);
  // One jump entry for each 256-byte boundary the row crosses; the last one
  // is a dummy when the offset table itself lies below that boundary.
  size_t jumps = (r.size() - 1) / 256;
  if (jumps + var_count + 1 > count_at - out.fixed_start)
    ThrowDamaged(r.page(),
                 "row claims " + std::to_string(var_count) + " variable columns, more than fit");
  size_t offsets_at = count_at - jumps - 1;  // slot 0; slot i lies i bytes lower
  if ((offsets_at - var_count) / 256 < jumps) --jumps;
  auto jump = [&](size_t j) { return r.U8(count_at - 1 - j); };
  std::vector<uint16_t> offsets;
  size_t used = 0;
  for (size_t slot = 0; slot <= var_count; ++slot) {
    while (used < jumps && jump(used) <= slot) ++used;
    offsets.push_back(static_cast<uint16_t>(r.U8(offsets_at - slot) + 256 * used));
  }
  uint16_t eod = offsets[var_count];
  if (eod < out.fixed_start || eod > offsets_at - var_count)
    ThrowDamaged(r.page(),
                 "row's end of variable data " + std::to_string(eod) + " lies outside the row");
  for (size_t slot = 0; slot < var_count; ++slot) {
    uint16_t begin = offsets[slot];
    uint16_t end = offsets[slot + 1];
    if (begin < out.fixed_start || begin > end || end > eod)
      ThrowDamaged(r.page(), "variable column slot " + std::to_string(slot) + " spans bytes " +
                                 std::to_string(begin) + ".." + std::to_string(end) +
                                 ", outside the row's data");
    out.var_slots.emplace_back(begin, end);
  }
}

}  // namespace

bool RowLayout::MaskBit(uint16_t column_number) const {
  // Columns added after the row was written have no mask bit and read as NULL. Column 10, if the
  // row has it, is bit 2 of byte 1.
  if (column_number >= column_count) return false;
  size_t byte = column_number / 8u;
  return byte < null_mask.size() && (null_mask[byte] >> (column_number % 8) & 1);
}

RowLayout ParseRowLayout(std::span<const uint8_t> row, const TableDef& table, JetVersion version,
                         uint32_t page) {
  RowLayout out;
  ParseRowLayoutInto(row, table, version, page, out);
  return out;
}

void ParseRowLayoutInto(std::span<const uint8_t> row, const TableDef& table, JetVersion version,
                        uint32_t page, RowLayout& out) {
  ByteReader r(row, page);
  out.row = row;
  out.var_slots.clear();
  bool jet3 = version == JetVersion::kJet3;
  out.fixed_start = jet3 ? 1 : 2;
  out.column_count = jet3 ? r.U8(0) : r.U16(0);
  size_t mask_size = (out.column_count + 7u) / 8u;
  if (mask_size > row.size() - out.fixed_start)
    ThrowDamaged(page, "row of " + std::to_string(row.size()) + " bytes is too short for its " +
                           std::to_string(out.column_count) + " columns");
  size_t tail = row.size() - mask_size;
  out.null_mask = row.subspan(tail);
  if (RowHasVariablePart(table, out.column_count)) {
    if (jet3)
      ReadVarSlotsJet3(r, out, tail);
    else
      ReadVarSlotsJet4(r, out, tail);
  }
}

uint16_t FixedDataSize(const Column& column) {
  // The type table decides the size of known fixed types. An unknown type, or a normally variable
  // type stored as fixed, falls back to the column's own length.
  const ColumnTypeInfo* info = FindColumnType(static_cast<uint8_t>(column.type));
  return info && !info->variable ? info->fixed_size : column.length;
}

std::optional<std::span<const uint8_t>> ColumnBytes(const RowLayout& layout, const Column& column,
                                                    uint32_t page) {
  if (!layout.MaskBit(column.number)) return std::nullopt;
  ByteReader r(layout.row, page);
  if (column.IsFixed())
    return r.Bytes(layout.fixed_start + column.fixed_offset, FixedDataSize(column));
  if (column.var_index >= layout.var_slots.size()) return std::nullopt;
  auto [begin, end] = layout.var_slots[column.var_index];
  return r.Bytes(begin, end - begin);
}

Value DecodeValue(const Column& column, std::span<const uint8_t> bytes, const Header& header,
                  const LongValueReader& read_long_value, uint32_t page) {
  ByteReader r(bytes, page);
  switch (column.type) {
    case ColumnType::kBoolean: return !bytes.empty() && bytes[0] != 0;
    case ColumnType::kByte: return r.U8(0);
    case ColumnType::kInteger: return r.I16(0);
    case ColumnType::kLong: return r.I32(0);
    case ColumnType::kCurrency: return Currency{r.I64(0)};
    case ColumnType::kSingle: return r.F32(0);
    case ColumnType::kDouble: return r.F64(0);
    case ColumnType::kDateTime: return DateTime{r.F64(0)};
    case ColumnType::kGuid: {
      Guid g;
      auto src = r.Bytes(0, g.bytes.size());
      std::copy(src.begin(), src.end(), g.bytes.begin());
      return g;
    }
    case ColumnType::kNumeric: {
      // Sign byte, then four little-endian 32-bit words, most significant first.
      r.Bytes(0, InfoOf(ColumnType::kNumeric).fixed_size);
      Numeric n;
      n.precision = column.precision;
      n.scale = column.scale;
      n.negative = r.U8(0) != 0;
      // The magnitude holds three words, so the most significant of the four stored words must be
      // zero. The others are passed on least significant first, from offsets 13, 9 and 5.
      if (r.U32(1) != 0) ThrowDamaged(page, "decimal value exceeds 96 bits");
      n.magnitude = {r.U32(13), r.U32(9), r.U32(5)};
      return n;
    }
    case ColumnType::kText:
      // A column's own code page wins; 0 means that the database's code page from the header
      // applies.
      if (header.IsJet3())
        return DecodeCodePage(bytes, column.code_page ? column.code_page : header.code_page);
      return DecodeJet4Text(bytes);
    case ColumnType::kMemo: {
      // The slot holds only a header and perhaps inline data, so the full text is fetched before
      // it is decoded like a Text value.
      Bytes data = read_long_value(bytes);
      if (header.IsJet3())
        return DecodeCodePage(data, column.code_page ? column.code_page : header.code_page);
      return DecodeJet4Text(data);
    }
    case ColumnType::kOle: return read_long_value(bytes);
    case ColumnType::kBinary: return Bytes(bytes.begin(), bytes.end());
  }
  // A type code the engine does not know: its bytes as they are.
  return Bytes(bytes.begin(), bytes.end());
}

std::vector<Value> DecodeRow(std::span<const uint8_t> row, const TableDef& table,
                             const Header& header, const LongValueReader& read_long_value,
                             uint32_t page, const std::vector<bool>* wanted) {
  std::vector<Value> values;
  RowDecoder(table, header, read_long_value).Decode(row, page, wanted, values);
  return values;
}

void RowDecoder::Decode(std::span<const uint8_t> row, uint32_t page,
                        const std::vector<bool>* wanted, std::vector<Value>& values) {
  ParseRowLayoutInto(row, table_, header_.version, page, layout_);
  values.resize(table_.columns.size());
  for (size_t i = 0; i < table_.columns.size(); ++i) {
    Value& value = values[i];
    const Column& col = table_.columns[i];
    std::optional<std::span<const uint8_t>> bytes;
    if (wanted && (i >= wanted->size() || !(*wanted)[i])) {
    } else if (col.type == ColumnType::kBoolean) {
      value = layout_.MaskBit(col.number);
      continue;
    } else {
      bytes = ColumnBytes(layout_, col, page);
    }
    if (!bytes) {
      value = std::monostate();
    } else if (col.type == ColumnType::kText && !header_.IsJet3()) {
      // Decoded into the string the value already holds, keeping its buffer.
      if (!std::holds_alternative<std::u16string>(value)) value = std::u16string();
      DecodeJet4TextInto(*bytes, std::get<std::u16string>(value));
    } else {
      value = DecodeValue(col, *bytes, header_, read_long_value_, page);
    }
  }
}

}  // namespace jet
