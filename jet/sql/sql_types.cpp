/*
 * Maps the type names that SQL accepts to column types through a fixed table, in which many
 * spellings share one type. Each row also says what kind of size goes with the name (a text
 * length, a binary length, a precision or none) and carries a flag that is set only for COUNTER
 * and AUTOINCREMENT, which otherwise equal LONG. FindTypeName is the one way in, so accepting
 * another spelling takes just a new row. Some names mean more than they suggest: INTEGER is a
 * Long, while SHORT and SMALLINT give kInteger, and NUMBER and FLOAT are doubles.
 */
#include "jet/sql/sql_types.h"

#include "jet/base/text.h"

namespace jet::sql {
namespace {

using T = ColumnType;
using S = TypeSize;

// clang-format off
constexpr TypeName kTypeNames[] = {
    {u"TEXT",             T::kText,     S::kText,      false},
    {u"VARCHAR",          T::kText,     S::kText,      false},
    {u"CHAR",             T::kText,     S::kText,      false},
    {u"CHARACTER",        T::kText,     S::kText,      false},
    {u"STRING",           T::kText,     S::kText,      false},
    {u"ALPHANUMERIC",     T::kText,     S::kText,      false},
    {u"NCHAR",            T::kText,     S::kText,      false},
    {u"NVARCHAR",         T::kText,     S::kText,      false},
    {u"MEMO",             T::kMemo,     S::kNone,      false},
    {u"LONGTEXT",         T::kMemo,     S::kNone,      false},
    {u"LONGCHAR",         T::kMemo,     S::kNone,      false},
    {u"NOTE",             T::kMemo,     S::kNone,      false},
    {u"NTEXT",            T::kMemo,     S::kNone,      false},
    {u"LONG",             T::kLong,     S::kNone,      false},
    {u"INT",              T::kLong,     S::kNone,      false},
    {u"INTEGER",          T::kLong,     S::kNone,      false},
    {u"INTEGER4",         T::kLong,     S::kNone,      false},
    {u"COUNTER",          T::kLong,     S::kNone,      true},
    {u"AUTOINCREMENT",    T::kLong,     S::kNone,      true},
    {u"SHORT",            T::kInteger,  S::kNone,      false},
    {u"SMALLINT",         T::kInteger,  S::kNone,      false},
    {u"INTEGER2",         T::kInteger,  S::kNone,      false},
    {u"BYTE",             T::kByte,     S::kNone,      false},
    {u"TINYINT",          T::kByte,     S::kNone,      false},
    {u"INTEGER1",         T::kByte,     S::kNone,      false},
    {u"SINGLE",           T::kSingle,   S::kNone,      false},
    {u"REAL",             T::kSingle,   S::kNone,      false},
    {u"FLOAT4",           T::kSingle,   S::kNone,      false},
    {u"IEEESINGLE",       T::kSingle,   S::kNone,      false},
    {u"DOUBLE",           T::kDouble,   S::kNone,      false},
    {u"FLOAT",            T::kDouble,   S::kNone,      false},
    {u"FLOAT8",           T::kDouble,   S::kNone,      false},
    {u"IEEEDOUBLE",       T::kDouble,   S::kNone,      false},
    {u"NUMBER",           T::kDouble,   S::kNone,      false},
    {u"DATETIME",         T::kDateTime, S::kNone,      false},
    {u"DATE",             T::kDateTime, S::kNone,      false},
    {u"TIME",             T::kDateTime, S::kNone,      false},
    {u"TIMESTAMP",        T::kDateTime, S::kNone,      false},
    {u"CURRENCY",         T::kCurrency, S::kNone,      false},
    {u"MONEY",            T::kCurrency, S::kNone,      false},
    {u"YESNO",            T::kBoolean,  S::kNone,      false},
    {u"BIT",              T::kBoolean,  S::kNone,      false},
    {u"LOGICAL",          T::kBoolean,  S::kNone,      false},
    {u"LOGICAL1",         T::kBoolean,  S::kNone,      false},
    {u"BOOLEAN",          T::kBoolean,  S::kNone,      false},
    {u"BINARY",           T::kBinary,   S::kBinary,    false},
    {u"VARBINARY",        T::kBinary,   S::kBinary,    false},
    {u"LONGBINARY",       T::kOle,      S::kNone,      false},
    {u"OLEOBJECT",        T::kOle,      S::kNone,      false},
    {u"GENERAL",          T::kOle,      S::kNone,      false},
    {u"IMAGE",            T::kOle,      S::kNone,      false},
    {u"GUID",             T::kGuid,     S::kNone,      false},
    {u"UNIQUEIDENTIFIER", T::kGuid,     S::kNone,      false},
    {u"DECIMAL",          T::kNumeric,  S::kPrecision, false},
    {u"NUMERIC",          T::kNumeric,  S::kPrecision, false},
    {u"DEC",              T::kNumeric,  S::kPrecision, false},
};
// clang-format on

}  // namespace

// Walks the table from the top and returns a copy of the first row whose name matches, so a
// spelling entered twice would only ever yield its first row. The whole name has to match: INTEGER
// gives kLong with no size, INTEGER2 gives kInteger, and LONGTEXT is not taken for LONG. A size
// must be split off beforehand, since no row contains one. An unknown name gives nullopt, not an
// error, so the caller has to check before using the result.
std::optional<TypeName> FindTypeName(std::u16string_view name) {
  for (const TypeName& t : kTypeNames) {
    if (NamesEqual(t.name, name)) return t;
  }
  return std::nullopt;
}

}  // namespace jet::sql
