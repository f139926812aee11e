/*
 * Maps column types in both directions between the engine and the platform. ReportedType and
 * ReportedDefinedSize describe a stored column, while StoredTypeFor picks the type for a new one.
 * The directions are not inverses: 202 is stored as Text, which is then reported as 130, and some
 * reported types cannot be made.
 */
#include "schema/jet_types.h"

#include <string>

#include "schema/error.h"

namespace schema::jet_platform {
namespace {

// Values of the enumeration that the short list in platform.h leaves out.
constexpr int32_t kGuid = 72;
constexpr int32_t kNumeric = 131;
constexpr int32_t kVarBinary = 204;
constexpr int32_t kLongVarBinary = 205;

}  // namespace

DataType ReportedType(jet::ColumnType type) {
  switch (type) {
    case jet::ColumnType::kBoolean: return DataType::kBoolean;
    case jet::ColumnType::kByte: return DataType::kUnsignedTinyInt;
    case jet::ColumnType::kInteger: return DataType::kSmallInt;
    case jet::ColumnType::kLong: return DataType::kInteger;
    case jet::ColumnType::kCurrency: return DataType::kCurrency;
    case jet::ColumnType::kSingle: return DataType::kSingle;
    case jet::ColumnType::kDouble: return DataType::kDouble;
    case jet::ColumnType::kDateTime: return DataType::kDate;
    case jet::ColumnType::kText: return DataType::kWChar;
    case jet::ColumnType::kMemo: return DataType::kLongVarWChar;
    // The enumeration has a fixed underlying type, so it can carry a value that has no enumerator.
    case jet::ColumnType::kBinary: return static_cast<DataType>(kVarBinary);
    case jet::ColumnType::kOle: return static_cast<DataType>(kLongVarBinary);
    case jet::ColumnType::kGuid: return static_cast<DataType>(kGuid);
    case jet::ColumnType::kNumeric: return static_cast<DataType>(kNumeric);
  }
  return static_cast<DataType>(0);  // adEmpty: a type code the engine does not know
}

int32_t ReportedDefinedSize(const jet::Column& column, bool jet3) {
  switch (column.type) {
    // The stored length counts bytes. Without `jet3` a character takes two, so 100 is reported as
    // 50; with it, 100 stays 100.
    case jet::ColumnType::kText: return jet3 ? column.length : column.length / 2;
    case jet::ColumnType::kBinary: return column.length;
    // Memo and OLE share the 0 of the fixed-size types, so 0 does not mean an empty column.
    case jet::ColumnType::kBoolean:
    case jet::ColumnType::kByte:
    case jet::ColumnType::kInteger:
    case jet::ColumnType::kLong:
    case jet::ColumnType::kCurrency:
    case jet::ColumnType::kSingle:
    case jet::ColumnType::kDouble:
    case jet::ColumnType::kDateTime:
    case jet::ColumnType::kOle:
    case jet::ColumnType::kMemo:
    case jet::ColumnType::kGuid:
    case jet::ColumnType::kNumeric: break;
  }
  return 0;
}

jet::ColumnType StoredTypeFor(DataType type) {
  switch (type) {
    case DataType::kSmallInt: return jet::ColumnType::kInteger;
    case DataType::kInteger: return jet::ColumnType::kLong;
    case DataType::kSingle: return jet::ColumnType::kSingle;
    case DataType::kDouble: return jet::ColumnType::kDouble;
    case DataType::kCurrency: return jet::ColumnType::kCurrency;
    case DataType::kDate: return jet::ColumnType::kDateTime;
    case DataType::kBoolean: return jet::ColumnType::kBoolean;
    case DataType::kUnsignedTinyInt: return jet::ColumnType::kByte;
    case DataType::kWChar:
    case DataType::kVarWChar: return jet::ColumnType::kText;
    case DataType::kLongVarWChar: return jet::ColumnType::kMemo;
  }
  // Reached by values without an enumerator too: 204, as reported for a Binary column, ends here
  // with its number in the message.
  throw DatabaseError("a new column of data type " + std::to_string(static_cast<int32_t>(type)) +
                      " cannot be made in this database");
}

}  // namespace schema::jet_platform
