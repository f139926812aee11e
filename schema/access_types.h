// The Access type names, the Japanese labels by which the schema steps name
// a column's type, and what each makes of a new column.
#pragma once

#include <array>
#include <string_view>

#include "schema/platform.h"

namespace schema {

enum class SizeRule : uint8_t {
  kNotSet,      // DefinedSize is left at the platform's default
  kFromCaller,  // DefinedSize is the size the caller passes
  kMemo128,     // DefinedSize is 128, whatever the caller passes
};

struct AccessType {
  std::u16string_view name;  // compared code unit by code unit
  DataType type;
  SizeRule size;
  // The provider property set to True before the append. A row with one also
  // gets the parent catalog, which a new column needs before it offers its
  // provider properties; a row without one gets neither.
  std::u16string_view property;
};

// clang-format off
// Rows in the order they are compared; the first equal name decides.
inline constexpr std::array<AccessType, 11> kAccessTypes = {{
    {u"オートナンバー",     DataType::kInteger,         SizeRule::kNotSet,     u"Autoincrement"},
    {u"テキスト型",         DataType::kWChar,           SizeRule::kFromCaller, u"Nullable"},
    {u"メモ型",             DataType::kLongVarWChar,    SizeRule::kMemo128,    u"Nullable"},
    {u"長整数型",           DataType::kInteger,         SizeRule::kNotSet,     u"Nullable"},
    {u"単精度浮動小数点型", DataType::kSingle,          SizeRule::kNotSet,     u"Nullable"},
    {u"倍精度浮動小数点型", DataType::kDouble,          SizeRule::kNotSet,     u"Nullable"},
    {u"整数型",             DataType::kSmallInt,        SizeRule::kNotSet,     u"Nullable"},
    {u"バイト型",           DataType::kUnsignedTinyInt, SizeRule::kNotSet,     u"Nullable"},
    {u"日付/時刻型",        DataType::kDate,            SizeRule::kNotSet,     u"Nullable"},
    {u"通貨型",             DataType::kCurrency,        SizeRule::kNotSet,     u"Nullable"},
    {u"Yes/No型",           DataType::kBoolean,         SizeRule::kNotSet,     u""},
}};
// clang-format on

inline constexpr int32_t kMemoDefinedSize = 128;

// The first row whose name equals `name` exactly; nullptr if none does.
const AccessType* FindAccessType(std::u16string_view name);

}  // namespace schema
