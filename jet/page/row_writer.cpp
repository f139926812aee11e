/*
 * Turns cell values into the bytes of a Jet 4 row, and rebuilds an existing row around one changed
 * variable slot. EncodeRow first has CheckDefinition prove that column numbers and slots are in
 * range, then encodes each cell through EncodeCellValue into the fixed area or a per-slot buffer,
 * and last joins the slots and appends the trailer. ReplaceVariableSlot needs no table definition:
 * it works from the parsed layout of the old row. Both check the length against kJet4MaxRowSize
 * before narrowing an offset to 16 bits.
 */
#include "jet/page/row_writer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "jet/base/byte_writer.h"
#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/page/row_codec.h"
#include "jet/page/text_writer.h"

namespace jet {

namespace {

[[noreturn]] void ThrowBadValue(const Column& column, const std::string& what) {
  throw Error(ErrorKind::kInvalidArgument, "column \"" + ToUtf8(column.name) + "\": " + what);
}

// Any integer alternative, widened; empty for every other alternative.
std::optional<int64_t> AsInteger(const Value& value) {
  if (auto* v = std::get_if<uint8_t>(&value)) return *v;
  if (auto* v = std::get_if<int16_t>(&value)) return *v;
  if (auto* v = std::get_if<int32_t>(&value)) return *v;
  return std::nullopt;
}

// Works on the widened value, so what counts is whether the number fits the column, not which
// integer type carries it: an int32_t of 200 is accepted for a Byte column, 300 is not. A NULL is
// refused here as not an integer.
int64_t IntegerInRange(const Column& column, const Value& value, int64_t lo, int64_t hi) {
  auto v = AsInteger(value);
  if (!v) ThrowBadValue(column, "needs an integer value");
  if (*v < lo || *v > hi)
    ThrowBadValue(column, "value " + std::to_string(*v) + " is outside " + std::to_string(lo) +
                              ".." + std::to_string(hi));
  return *v;
}

template <typename T>
const T& Expect(const Column& column, const Value& value, const char* what) {
  auto* v = std::get_if<T>(&value);
  if (!v) ThrowBadValue(column, std::string("needs a ") + what + " value");
  return *v;
}

// Byte 0: 0x80 when negative. Then the 128-bit magnitude as four 32-bit
// little-endian words, the most significant word first (its top word is
// always zero: Jet keeps at most 28 digits).
Bytes EncodeNumeric(const Column& column, const Numeric& n) {
  // Values are not rescaled: 1.5 held at scale 1 is refused by a column of scale 2, and the caller
  // must supply 150 at scale 2.
  if (n.scale != column.scale)
    ThrowBadValue(column, "value of scale " + std::to_string(n.scale) + " for a column of scale " +
                              std::to_string(column.scale));
  __extension__ using U128 = unsigned __int128;
  U128 magnitude = static_cast<U128>(n.magnitude[2]) << 64 |
                   static_cast<U128>(n.magnitude[1]) << 32 | n.magnitude[0];
  // The limit is 10 to the power of the precision: for precision 5 it is 100000, so 99999 passes
  // and 100000 does not. The digits are counted without regard to the scale. A very large
  // precision wraps the product, which does no harm because any precision above 28 is refused
  // whatever the limit came to.
  U128 limit = 1;
  for (int i = 0; i < column.precision; ++i) limit *= 10;
  if (column.precision > 28 || magnitude >= limit)
    ThrowBadValue(column, "value has more digits than the precision " +
                              std::to_string(column.precision) + " allows");
  Bytes out;
  // A negative zero is stored without the sign byte, so zero has a single encoding.
  out.push_back(n.negative && magnitude != 0 ? 0x80 : 0x00);
  AppendU32(out, 0);
  // magnitude[2] is the most significant word, so counting down gives the stored word order. Sign
  // byte, zero word and these three words make 17 bytes.
  for (int i = 2; i >= 0; --i) AppendU32(out, n.magnitude[static_cast<size_t>(i)]);
  return out;
}

Bytes EncodeText(const Column& column, const std::u16string& text) {
  // The column length is in bytes and a UTF-16 unit takes two, so a length of 100 allows 50 units.
  // A character outside the basic plane is a surrogate pair and counts as two.
  size_t max_chars = column.length / 2;
  if (text.size() > max_chars)
    ThrowBadValue(column, "text of " + std::to_string(text.size()) +
                              " characters is longer than its size of " +
                              std::to_string(max_chars));
  if (column.IsFixed()) {
    // A fixed text column always fills its bytes; Access pads with spaces.
    std::u16string padded = text;
    padded.resize(max_chars, u' ');
    // Compression is off for fixed text even if the column allows it, since a shorter encoding
    // would not fill the column's bytes.
    return EncodeJet4Text(padded, false);
  }
  return EncodeJet4Text(text, column.IsCompressedUnicode());
}

Bytes EncodeBinary(const Column& column, const Bytes& bytes) {
  if (bytes.size() > column.length)
    ThrowBadValue(column, "binary value of " + std::to_string(bytes.size()) +
                              " bytes is longer than its size of " + std::to_string(column.length));
  Bytes out = bytes;
  // Short fixed binary values are filled up with zero bytes, so the padding cannot be told from
  // data when read back.
  if (column.IsFixed()) out.resize(column.length, 0);
  return out;
}

float AsSingle(const Column& column, const Value& value) {
  if (auto* f = std::get_if<float>(&value)) return *f;
  if (auto* d = std::get_if<double>(&value)) {
    float f = static_cast<float>(*d);
    // The round trip back to double shows whether precision was lost: 0.5 passes, 0.1 does not.
    // NaN never equals itself, so it needs its own test to be let through.
    if (static_cast<double>(f) == *d || std::isnan(*d)) return f;
    ThrowBadValue(column, "value " + std::to_string(*d) + " is not exact as a Single");
  }
  ThrowBadValue(column, "needs a Single value");
}

double AsDouble(const Column& column, const Value& value) {
  if (auto* d = std::get_if<double>(&value)) return *d;
  // Every float is exactly representable as a double, so this direction needs no check.
  if (auto* f = std::get_if<float>(&value)) return *f;
  ThrowBadValue(column, "needs a Double value");
}

struct Layout {
  uint16_t fixed_size = 0;  // bytes of the fixed area
};

// Checks each live column before EncodeRow uses its number or slot as an index into the null mask
// and slot vectors. The fixed size is the furthest end of any fixed column, not a sum, so gaps
// left between columns are kept: 4 bytes at offset 0 and 8 bytes at offset 6 give 14.
Layout CheckDefinition(const TableDef& table) {
  Layout layout;
  for (const Column& c : table.columns) {
    if (c.number >= table.max_cols)
      ThrowDamaged(table.tdef_page, "column number " + std::to_string(c.number) +
                                        " is not below the column count " +
                                        std::to_string(table.max_cols));
    if (c.type == ColumnType::kBoolean) continue;
    // Long-value columns are held to the slot rule even when flagged fixed; EncodeRow makes the
    // same choice, and the two tests must stay alike.
    if (c.IsFixed() && !IsLongValueType(c.type)) {
      size_t end = size_t{c.fixed_offset} + FixedDataSize(c);
      // Tested before the cast below, which could otherwise cut a large end down to a small one.
      if (end > kJet4MaxRowSize)
        ThrowDamaged(table.tdef_page,
                     "fixed column ends at " + std::to_string(end) + ", past the longest row");
      layout.fixed_size = std::max(layout.fixed_size, static_cast<uint16_t>(end));
    } else if (c.var_index >= table.num_var) {
      ThrowDamaged(table.tdef_page, "variable slot " + std::to_string(c.var_index) +
                                        " is not below the slot count " +
                                        std::to_string(table.num_var));
    }
  }
  return layout;
}

void ThrowTooLong(size_t size) {
  throw Error(ErrorKind::kInvalidArgument,
              "row of " + std::to_string(size) + " bytes is longer than the " +
                  std::to_string(kJet4MaxRowSize) + " bytes a Jet 4 row may take");
}

}  // namespace

Bytes EncodeCellValue(const Column& column, const Value& value) {
  Bytes out;
  switch (column.type) {
    case ColumnType::kByte:
      out.push_back(static_cast<uint8_t>(IntegerInRange(column, value, 0, 255)));
      return out;
    case ColumnType::kInteger:
      // The cast to unsigned keeps the two's complement bits: -1 is stored as FF FF.
      AppendU16(out, static_cast<uint16_t>(IntegerInRange(column, value, -32768, 32767)));
      return out;
    case ColumnType::kLong:
      AppendU32(out, static_cast<uint32_t>(IntegerInRange(column, value,
                                                          std::numeric_limits<int32_t>::min(),
                                                          std::numeric_limits<int32_t>::max())));
      return out;
    case ColumnType::kCurrency:
      AppendU64(out, static_cast<uint64_t>(Expect<Currency>(column, value, "Currency").scaled));
      return out;
    case ColumnType::kSingle: AppendF32(out, AsSingle(column, value)); return out;
    case ColumnType::kDouble: AppendF64(out, AsDouble(column, value)); return out;
    case ColumnType::kDateTime:
      AppendF64(out, Expect<DateTime>(column, value, "Date/Time").days);
      return out;
    case ColumnType::kGuid: {
      const auto& g = Expect<Guid>(column, value, "GUID");
      return Bytes(g.bytes.begin(), g.bytes.end());
    }
    case ColumnType::kNumeric:
      return EncodeNumeric(column, Expect<Numeric>(column, value, "Decimal"));
    case ColumnType::kText:
      return EncodeText(column, Expect<std::u16string>(column, value, "text"));
    case ColumnType::kBinary: return EncodeBinary(column, Expect<Bytes>(column, value, "binary"));
    case ColumnType::kBoolean:
    case ColumnType::kOle:
    // These types leave the switch for the error below: a Yes/No value lives in the null mask, and
    // a MEMO or OLE value reaches the row as a LongValueField.
    case ColumnType::kMemo: break;
  }
  throw Error(ErrorKind::kUnsupported, "column \"" + ToUtf8(column.name) + "\": type " +
                                           std::to_string(static_cast<int>(column.type)) +
                                           " has no in-row value encoding");
}

Bytes EncodeRow(const TableDef& table, std::span<const RowCell> cells, size_t min_size) {
  if (cells.size() != table.columns.size())
    throw Error(ErrorKind::kInvalidArgument, "row of " + std::to_string(cells.size()) +
                                                 " values for a table of " +
                                                 std::to_string(table.columns.size()) + " columns");
  const Layout layout = CheckDefinition(table);

  Bytes row;
  AppendU16(row, table.max_cols);
  // The fixed area is zeroed at full size up front, so a NULL fixed column leaves zeros and does
  // not move its neighbours.
  row.resize(2 + size_t{layout.fixed_size}, 0);
  std::vector<uint8_t> null_mask((table.max_cols + 7) / 8, 0);
  std::vector<Bytes> slots(table.num_var);
  std::vector<bool> slot_present(table.num_var, false);

  for (size_t i = 0; i < cells.size(); ++i) {
    const Column& column = table.columns[i];
    const RowCell& cell = cells[i];
    // Column number 10 maps to mask byte 1, bit 0x04. The number, not the display position i,
    // picks the bit.
    const uint8_t bit = static_cast<uint8_t>(1u << (column.number % 8));
    if (column.type == ColumnType::kBoolean) {
      const auto* value = std::get_if<Value>(&cell);
      if (!value || !(IsNull(*value) || std::holds_alternative<bool>(*value)))
        ThrowBadValue(column, "needs a Yes/No value");
      if (!IsNull(*value) && std::get<bool>(*value)) null_mask[column.number / 8] |= bit;
      continue;
    }
    Bytes stored;
    if (IsLongValueType(column.type)) {
      if (const auto* lv = std::get_if<LongValueField>(&cell)) {
        if (lv->stored.size() < 12) ThrowBadValue(column, "long-value field shorter than 12 bytes");
        stored = lv->stored;
      } else if (!IsNull(std::get<Value>(cell))) {
        ThrowBadValue(column, "a MEMO or OLE value must be written as a long value first");
      } else {
        // A NULL leaves its mask bit clear and its slot empty; the slot still gets an offset
        // below.
        continue;
      }
    } else {
      const auto* value = std::get_if<Value>(&cell);
      if (!value) ThrowBadValue(column, "a long-value field given for a column that takes none");
      if (IsNull(*value)) continue;
      stored = EncodeCellValue(column, *value);
    }
    null_mask[column.number / 8] |= bit;
    if (column.IsFixed() && !IsLongValueType(column.type)) {
      // The 2 skips the column count. The target was sized by FixedDataSize, so the encoded value
      // must not be longer than that, or the copy would run past the row built so far.
      std::copy(stored.begin(), stored.end(), row.begin() + 2 + column.fixed_offset);
    } else {
      if (slot_present[column.var_index])
        ThrowDamaged(table.tdef_page,
                     "variable slot " + std::to_string(column.var_index) + " used twice");
      slot_present[column.var_index] = true;
      slots[column.var_index] = std::move(stored);
    }
  }

  // With 3 slots and 10 columns the trailer takes 2 + 6 + 2 + 2 = 12 bytes.
  const size_t trailer =
      table.num_var == 0 ? null_mask.size() : 2 + 2 * size_t{table.num_var} + 2 + null_mask.size();
  std::vector<uint16_t> offsets;
  offsets.reserve(table.num_var);
  for (const Bytes& slot : slots) {
    if (row.size() + slot.size() + trailer > kJet4MaxRowSize)
      ThrowTooLong(row.size() + slot.size() + trailer);
    // Each slot starts where the row now ends. With 10 fixed bytes and slots of 5, 0 and 3 bytes
    // the offsets are 12, 17 and 17, and the data ends at 20.
    offsets.push_back(static_cast<uint16_t>(row.size()));
    row.insert(row.end(), slot.begin(), slot.end());
  }
  // Taken before padding, so that the last slot does not appear to include the zero bytes.
  const uint16_t end_of_data = static_cast<uint16_t>(row.size());
  // The test also keeps the subtraction from wrapping, since it holds only if min_size exceeds the
  // trailer. With 20 bytes, a trailer of 12 and min_size 40, the row grows to 28 before the
  // trailer.
  if (row.size() + trailer < min_size) row.resize(min_size - trailer, 0);
  if (table.num_var > 0) {
    AppendU16(row, end_of_data);
    for (size_t i = offsets.size(); i-- > 0;) AppendU16(row, offsets[i]);
    AppendU16(row, table.num_var);
  }
  row.insert(row.end(), null_mask.begin(), null_mask.end());
  // Catches what the slot loop cannot: a table without variable slots, or a min_size above the
  // limit.
  if (row.size() > kJet4MaxRowSize) ThrowTooLong(row.size());
  return row;
}

Bytes ReplaceVariableSlot(const RowLayout& layout, size_t slot, std::span<const uint8_t> bytes,
                          size_t min_size) {
  const auto& slots = layout.var_slots;
  if (slot >= slots.size())
    throw Error(ErrorKind::kInvalidArgument, "variable slot " + std::to_string(slot) +
                                                 " is not in a row of " +
                                                 std::to_string(slots.size()) + " slots");
  const size_t begin = slots[slot].first;
  const size_t end = slots[slot].second;
  // The last slot's end is the old EOD. Putting 7 bytes in the first of the slots [12,17),
  // [17,17), [17,20) gives 20 - 5 + 7 = 22.
  const size_t end_of_data = slots.back().second - (end - begin) + bytes.size();
  // Slot count and mask length come from the old row, not the table, so a row written before
  // columns were added keeps its shorter trailer.
  const size_t trailer = 2 + 2 * slots.size() + 2 + layout.null_mask.size();
  if (end_of_data + trailer > kJet4MaxRowSize) ThrowTooLong(end_of_data + trailer);
  // The replaced slot keeps its own start and only later ones move: in the example above the
  // offsets become 12, 19 and 19.
  const auto shifted = [&](size_t j) {
    return static_cast<uint16_t>(j <= slot ? slots[j].first
                                           : slots[j].first - (end - begin) + bytes.size());
  };

  Bytes row;
  row.reserve(std::max(end_of_data + trailer, min_size));
  // Everything before the slot goes over unchanged, including the column count and fixed area.
  row.insert(row.end(), layout.row.begin(), layout.row.begin() + begin);
  row.insert(row.end(), bytes.begin(), bytes.end());
  // Stops at the old EOD, which leaves the old padding and trailer behind; the trailer is then
  // written anew.
  row.insert(row.end(), layout.row.begin() + end, layout.row.begin() + slots.back().second);
  if (row.size() + trailer < min_size) row.resize(min_size - trailer, 0);
  AppendU16(row, static_cast<uint16_t>(end_of_data));
  for (size_t j = slots.size(); j-- > 0;) AppendU16(row, shifted(j));
  AppendU16(row, static_cast<uint16_t>(slots.size()));
  row.insert(row.end(), layout.null_mask.begin(), layout.null_mask.end());
  return row;
}

}  // namespace jet
