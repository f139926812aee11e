#include "jet/index/index_key.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace jet {

namespace {

constexpr uint8_t kAscending = 0x7F;
constexpr uint8_t kAscendingNull = 0x00;
constexpr uint8_t kDescending = 0x80;
constexpr uint8_t kDescendingNull = 0xFF;
constexpr size_t kBinaryGroup = 8;

// Appends `width` bytes of `bits`, big-endian, as a key orders them:
// two's complement with the sign bit flipped (`is_float` false), so that
// unsigned byte order is numeric order; or IEEE (`is_float`), non-negative
// values with the sign bit flipped and negative ones every bit. A descending
// key inverts them all.
void AppendNumber(uint64_t bits, size_t width, bool is_float, bool ascending, Bytes& out) {
  const size_t start = out.size();
  for (size_t i = 0; i < width; ++i)
    out.push_back(static_cast<uint8_t>(bits >> (8 * (width - 1 - i))));
  const bool invert = is_float && (out[start] & 0x80) != 0;
  if (invert) {
    for (size_t i = start; i < out.size(); ++i) out[i] = static_cast<uint8_t>(~out[i]);
  } else {
    out[start] ^= 0x80;
  }
  if (!ascending)
    for (size_t i = start; i < out.size(); ++i) out[i] = static_cast<uint8_t>(~out[i]);
}

// Groups of 8 bytes (the last one padded with zeros), each followed by 9 when
// more bytes follow, else by the number of bytes used in that group. A
// descending key inverts the data and the final length byte; the 9s stay as
// they are (testIndexCodesV1997.mdb, Table13_desc).
void AppendBinaryKey(std::span<const uint8_t> data, bool ascending, Bytes& out) {
  size_t i = 0;
  do {
    const size_t n = std::min(kBinaryGroup, data.size() - i);
    const bool more = i + n < data.size();
    uint8_t length = static_cast<uint8_t>(more ? kBinaryGroup + 1 : n);
    const uint8_t flip = ascending ? 0x00 : 0xFF;
    for (size_t k = 0; k < kBinaryGroup; ++k)
      out.push_back(static_cast<uint8_t>((k < n ? data[i + k] : 0x00) ^ flip));
    if (!ascending && !more) length = static_cast<uint8_t>(~length);
    out.push_back(length);
    i += n;
  } while (i < data.size());
}

// A GUID's key takes its first three fields big-endian, in the order the
// GUID is written as text, not in the stored (little-endian) order.
std::array<uint8_t, 16> GuidKeyBytes(const Guid& g) {
  const auto& b = g.bytes;
  return {b[3], b[2], b[1],  b[0],  b[5],  b[4],  b[7],  b[6],
          b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
}

std::string ColumnName(const Column& column) {
  std::string name;
  for (char16_t c : column.name) name += c < 0x80 ? static_cast<char>(c) : '?';
  return "column " + name;
}

template <typename T>
const T* As(const Value& v) {
  return std::get_if<T>(&v);
}

std::string WrongValue(const Column& column) {
  return ColumnName(column) + ": value does not match the column type " +
         ColumnTypeName(column.type);
}

std::string NoKeyEncoding(const Column& column) {
  return ColumnName(column) + ": no known index key encoding for type " +
         ColumnTypeName(column.type);
}

// The value's bytes after the flag byte; a refusal, with nothing appended,
// when it has none.
std::string AppendValueBytes(const Column& column, const Value& value, bool ascending,
                             JetVersion version, Bytes& out) {
  switch (column.type) {
    case ColumnType::kByte:
      if (auto v = As<uint8_t>(value))
        out.push_back(ascending ? *v : static_cast<uint8_t>(~*v));
      else
        return WrongValue(column);
      return {};
    case ColumnType::kInteger:
      if (auto v = As<int16_t>(value))
        AppendNumber(static_cast<uint16_t>(*v), 2, false, ascending, out);
      else
        return WrongValue(column);
      return {};
    case ColumnType::kLong:
      if (auto v = As<int32_t>(value))
        AppendNumber(static_cast<uint32_t>(*v), 4, false, ascending, out);
      else
        return WrongValue(column);
      return {};
    case ColumnType::kCurrency:
      if (auto v = As<Currency>(value))
        AppendNumber(static_cast<uint64_t>(v->scaled), 8, false, ascending, out);
      else
        return WrongValue(column);
      return {};
    case ColumnType::kSingle:
      if (auto v = As<float>(value))
        AppendNumber(std::bit_cast<uint32_t>(*v), 4, true, ascending, out);
      else
        return WrongValue(column);
      return {};
    case ColumnType::kDouble:
      if (auto v = As<double>(value))
        AppendNumber(std::bit_cast<uint64_t>(*v), 8, true, ascending, out);
      else
        return WrongValue(column);
      return {};
    case ColumnType::kDateTime:
      if (auto v = As<DateTime>(value))
        AppendNumber(std::bit_cast<uint64_t>(v->days), 8, true, ascending, out);
      else
        return WrongValue(column);
      return {};
    case ColumnType::kGuid:
      if (auto v = As<Guid>(value))
        AppendBinaryKey(GuidKeyBytes(*v), ascending, out);
      else
        return WrongValue(column);
      return {};
    case ColumnType::kBinary:
      if (auto v = As<Bytes>(value))
        AppendBinaryKey(*v, ascending, out);
      else
        return WrongValue(column);
      return {};
    case ColumnType::kText:
    case ColumnType::kMemo: {
      auto v = As<std::u16string>(value);
      if (!v) return WrongValue(column);
      std::string refusal =
          AppendTextKey(*v, ascending, version, column.sort_order, column.code_page, out);
      if (!refusal.empty()) return ColumnName(column) + ": " + refusal;
      return {};
    }
    case ColumnType::kBoolean:  // encoded by the caller
    case ColumnType::kOle:
    case ColumnType::kNumeric: return NoKeyEncoding(column);
  }
  return NoKeyEncoding(column);
}

}  // namespace

std::string AppendKeyValue(const Column& column, const Value& value, bool ascending,
                           JetVersion version, Bytes& out) {
  if (column.type == ColumnType::kBoolean) {
    const bool* b = As<bool>(value);
    bool truth = b && *b;  // a boolean is never null in a key: null sorts as false
    out.push_back(ascending ? kAscending : kDescending);
    out.push_back(static_cast<uint8_t>(truth == ascending ? 0x00 : 0xFF));
    return {};
  }
  if (IsNull(value)) {
    out.push_back(ascending ? kAscendingNull : kDescendingNull);
    return {};
  }
  if (!IsKnownColumnType(static_cast<uint8_t>(column.type))) return NoKeyEncoding(column);
  const size_t start = out.size();
  out.push_back(ascending ? kAscending : kDescending);
  std::string refusal = AppendValueBytes(column, value, ascending, version, out);
  if (!refusal.empty()) out.resize(start);
  return refusal;
}

std::string AppendIndexKey(const TableDef& table, const RealIndex& index,
                           std::span<const Value> values, JetVersion version, Bytes& out) {
  const size_t start = out.size();
  for (const IndexColumn& ic : index.columns) {
    const Column* column = nullptr;
    size_t position = 0;
    for (size_t i = 0; i < table.columns.size(); ++i) {
      if (table.columns[i].number == ic.column_number) {
        column = &table.columns[i];
        position = i;
      }
    }
    std::string refusal =
        !column || position >= values.size()
            ? "index column number " + std::to_string(ic.column_number) +
                  " names no column of the table"
            : AppendKeyValue(*column, values[position], ic.ascending, version, out);
    if (!refusal.empty()) {
      out.resize(start);
      return refusal;
    }
  }
  return {};
}

KeyResult EncodeKeyValue(const Column& column, const Value& value, bool ascending,
                         JetVersion version) {
  KeyResult result;
  result.refusal = AppendKeyValue(column, value, ascending, version, result.key);
  return result;
}

KeyResult EncodeIndexKey(const TableDef& table, const RealIndex& index,
                         std::span<const Value> values, JetVersion version) {
  KeyResult result;
  result.refusal = AppendIndexKey(table, index, values, version, result.key);
  return result;
}

}  // namespace jet
