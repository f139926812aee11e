#include "jet/index/index_key.h"

#include <bit>
#include <cstring>

namespace jet {

namespace {

constexpr uint8_t kAscending = 0x7F;
constexpr uint8_t kAscendingNull = 0x00;
constexpr uint8_t kDescending = 0x80;
constexpr uint8_t kDescendingNull = 0xFF;
constexpr size_t kBinaryGroup = 8;

void Invert(Bytes& b) {
  for (auto& x : b) x = static_cast<uint8_t>(~x);
}

// Big-endian two's complement with the sign bit flipped, so that unsigned
// byte order is numeric order.
Bytes SignedKey(uint64_t bits, size_t width) {
  Bytes out(width);
  for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * (width - 1 - i)));
  out[0] ^= 0x80;
  return out;
}

// Big-endian IEEE: non-negative values get the sign bit flipped, negative
// ones every bit, so that unsigned byte order is numeric order.
Bytes FloatKey(uint64_t bits, size_t width) {
  Bytes out(width);
  for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * (width - 1 - i)));
  if (out[0] & 0x80)
    Invert(out);
  else
    out[0] ^= 0x80;
  return out;
}

// Groups of 8 bytes (the last one padded with zeros), each followed by 9 when
// more bytes follow, else by the number of bytes used in that group. A
// descending key inverts the data and the final length byte; the 9s stay as
// they are (testIndexCodesV1997.mdb, Table13_desc).
Bytes BinaryKey(const Bytes& data, bool ascending) {
  Bytes out;
  size_t i = 0;
  do {
    size_t n = std::min(kBinaryGroup, data.size() - i);
    Bytes group(data.begin() + static_cast<ptrdiff_t>(i),
                data.begin() + static_cast<ptrdiff_t>(i + n));
    group.resize(kBinaryGroup, 0x00);
    bool more = i + n < data.size();
    uint8_t length = static_cast<uint8_t>(more ? kBinaryGroup + 1 : n);
    if (!ascending) {
      Invert(group);
      if (!more) length = static_cast<uint8_t>(~length);
    }
    out.insert(out.end(), group.begin(), group.end());
    out.push_back(length);
    i += n;
  } while (i < data.size());
  return out;
}

// A GUID's key takes its first three fields big-endian, in the order the
// GUID is written as text, not in the stored (little-endian) order.
Bytes GuidKeyBytes(const Guid& g) {
  const auto& b = g.bytes;
  return {b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6],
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

KeyResult Flagged(const Bytes& bytes, bool ascending) {
  Bytes out{ascending ? kAscending : kDescending};
  out.insert(out.end(), bytes.begin(), bytes.end());
  return {out, {}};
}

KeyResult WrongValue(const Column& column) {
  return {{}, ColumnName(column) + ": value does not match the column type " +
                  ColumnTypeName(column.type)};
}

KeyResult NoKeyEncoding(const Column& column) {
  return {
      {},
      ColumnName(column) + ": no known index key encoding for type " + ColumnTypeName(column.type)};
}

}  // namespace

KeyResult EncodeKeyValue(const Column& column, const Value& value, bool ascending,
                         JetVersion version) {
  Bytes bytes;
  if (column.type == ColumnType::kBoolean) {
    const bool* b = As<bool>(value);
    bool truth = b && *b;  // a boolean is never null in a key: null sorts as false
    return {{ascending ? kAscending : kDescending,
             static_cast<uint8_t>(truth == ascending ? 0x00 : 0xFF)},
            {}};
  }
  if (IsNull(value)) return {{ascending ? kAscendingNull : kDescendingNull}, {}};
  if (!IsKnownColumnType(static_cast<uint8_t>(column.type))) return NoKeyEncoding(column);
  switch (column.type) {
    case ColumnType::kByte:
      if (auto v = As<uint8_t>(value)) bytes = {*v}; else return WrongValue(column);
      break;
    case ColumnType::kInteger:
      if (auto v = As<int16_t>(value)) bytes = SignedKey(static_cast<uint16_t>(*v), 2); else return WrongValue(column);
      break;
    case ColumnType::kLong:
      if (auto v = As<int32_t>(value)) bytes = SignedKey(static_cast<uint32_t>(*v), 4); else return WrongValue(column);
      break;
    case ColumnType::kCurrency:
      if (auto v = As<Currency>(value)) bytes = SignedKey(static_cast<uint64_t>(v->scaled), 8); else return WrongValue(column);
      break;
    case ColumnType::kSingle:
      if (auto v = As<float>(value)) bytes = FloatKey(std::bit_cast<uint32_t>(*v), 4); else return WrongValue(column);
      break;
    case ColumnType::kDouble:
      if (auto v = As<double>(value)) bytes = FloatKey(std::bit_cast<uint64_t>(*v), 8); else return WrongValue(column);
      break;
    case ColumnType::kDateTime:
      if (auto v = As<DateTime>(value)) bytes = FloatKey(std::bit_cast<uint64_t>(v->days), 8); else return WrongValue(column);
      break;
    case ColumnType::kGuid:
      if (auto v = As<Guid>(value)) return Flagged(BinaryKey(GuidKeyBytes(*v), ascending), ascending);
      return WrongValue(column);
    case ColumnType::kBinary:
      if (auto v = As<Bytes>(value)) return Flagged(BinaryKey(*v, ascending), ascending);
      return WrongValue(column);
    case ColumnType::kText:
    case ColumnType::kMemo: {
      auto v = As<std::u16string>(value);
      if (!v) return WrongValue(column);
      KeyResult text = EncodeTextKey(*v, ascending, version, column.sort_order, column.code_page);
      if (!text.ok()) return {{}, ColumnName(column) + ": " + text.refusal};
      Bytes out{ascending ? kAscending : kDescending};
      out.insert(out.end(), text.key.begin(), text.key.end());
      return {out, {}};
    }
    case ColumnType::kBoolean:  // encoded above
    case ColumnType::kOle:
    case ColumnType::kNumeric: return NoKeyEncoding(column);
  }
  if (!ascending) Invert(bytes);
  return Flagged(bytes, ascending);
}

KeyResult EncodeIndexKey(const TableDef& table, const RealIndex& index,
                         std::span<const Value> values, JetVersion version) {
  KeyResult result;
  for (const IndexColumn& ic : index.columns) {
    const Column* column = nullptr;
    size_t position = 0;
    for (size_t i = 0; i < table.columns.size(); ++i) {
      if (table.columns[i].number == ic.column_number) {
        column = &table.columns[i];
        position = i;
      }
    }
    if (!column || position >= values.size())
      return {{}, "index column number " + std::to_string(ic.column_number) +
                      " names no column of the table"};
    KeyResult part = EncodeKeyValue(*column, values[position], ic.ascending, version);
    if (!part.ok()) return part;
    result.key.insert(result.key.end(), part.key.begin(), part.key.end());
  }
  return result;
}

}  // namespace jet
