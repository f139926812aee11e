/*
 * Answers questions about a column type from one constexpr table, reached through an array of
 * pointers indexed by type code and built at compile time, so a lookup is a single array read.
 * FindColumnType takes a raw code and gives nullptr for one without an entry; the name, long-value
 * and text queries turn that into "UNKNOWN" or false. InfoOf dereferences the pointer unchecked,
 * so its argument must be a type that has an entry.
 */
#include "jet/base/column_types.h"

#include <array>

namespace jet {
namespace {

using V = ValueClass;

// type, name, fixed size, variable, long value, text, addable, value class
constexpr std::array<ColumnTypeInfo, 14> kColumnTypes = {{
    {ColumnType::kBoolean, "BOOLEAN", 0, false, false, false, true, V::kNumber},
    {ColumnType::kByte, "BYTE", 1, false, false, false, true, V::kNumber},
    {ColumnType::kInteger, "INTEGER", 2, false, false, false, true, V::kNumber},
    {ColumnType::kLong, "LONG", 4, false, false, false, true, V::kNumber},
    {ColumnType::kCurrency, "CURRENCY", 8, false, false, false, true, V::kNumber},
    {ColumnType::kSingle, "SINGLE", 4, false, false, false, true, V::kNumber},
    {ColumnType::kDouble, "DOUBLE", 8, false, false, false, true, V::kNumber},
    {ColumnType::kDateTime, "DATETIME", 8, false, false, false, true, V::kDate},
    {ColumnType::kBinary, "BINARY", 0, true, false, false, false, V::kBytes},
    {ColumnType::kText, "TEXT", 0, true, false, true, true, V::kText},
    {ColumnType::kOle, "OLE", 0, true, true, false, false, V::kBytes},
    {ColumnType::kMemo, "MEMO", 0, true, true, true, true, V::kText},
    {ColumnType::kGuid, "GUID", 16, false, false, false, false, V::kBytes},
    {ColumnType::kNumeric, "NUMERIC", 17, false, false, false, false, V::kNumber},
}};

// The table's entry for each type code, or none: looked up on every value
// the row codec decodes.
constexpr std::array<const ColumnTypeInfo*, 256> kByCode = [] {
  // The braces make all pointers null, so a code without an entry, such as 0x0D, stays null. Since
  // the code itself is the index, the order of the rows in kColumnTypes does not matter.
  std::array<const ColumnTypeInfo*, 256> by_code{};
  for (const ColumnTypeInfo& info : kColumnTypes) by_code[static_cast<uint8_t>(info.type)] = &info;
  return by_code;
}();

}  // namespace

// A uint8_t cannot exceed 255, so the 256 entries cover every code without a range check.
const ColumnTypeInfo* FindColumnType(uint8_t code) { return kByCode[code]; }

const ColumnTypeInfo& InfoOf(ColumnType type) {
  // Every enumerator has its entry; the column type test holds that.
  return *kByCode[static_cast<uint8_t>(type)];
}

const char* ColumnTypeName(ColumnType type) {
  const ColumnTypeInfo* info = FindColumnType(static_cast<uint8_t>(type));
  return info ? info->name : "UNKNOWN";
}

bool IsKnownColumnType(uint8_t code) { return FindColumnType(code) != nullptr; }

bool IsLongValueType(ColumnType type) {
  const ColumnTypeInfo* info = FindColumnType(static_cast<uint8_t>(type));
  return info && info->long_value;
}

bool IsTextType(ColumnType type) {
  const ColumnTypeInfo* info = FindColumnType(static_cast<uint8_t>(type));
  return info && info->text;
}

}  // namespace jet
