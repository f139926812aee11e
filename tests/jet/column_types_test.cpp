// The table of column types: an entry for every type the engine knows and
// none for any other code, each as Jet stores and this engine handles it.
#include "jet/base/column_types.h"

#include <gtest/gtest.h>

#include <string>

namespace jet {
namespace {

// Two passes pin the table down from both sides. The first runs through every byte value and
// counts the codes that have an entry; the second compares each listed type field by field.
// Because the count must equal the length of the list, a type added to the table fails here until
// it gets a row below.
TEST(ColumnTypesTest, EveryKnownCodeHasItsEntryAndNoOtherCodeHasOne) {
  // A fixed_size of 0 does not by itself mean a variable column: BOOLEAN has 0 and is still not
  // variable, so the two fields are checked separately.
  const struct {
    ColumnType type;
    const char* name;
    uint16_t fixed_size;
    bool variable, long_value, text, addable;
    ValueClass value_class;
  } known[] = {
      {ColumnType::kBoolean, "BOOLEAN", 0, false, false, false, true, ValueClass::kNumber},
      {ColumnType::kByte, "BYTE", 1, false, false, false, true, ValueClass::kNumber},
      {ColumnType::kInteger, "INTEGER", 2, false, false, false, true, ValueClass::kNumber},
      {ColumnType::kLong, "LONG", 4, false, false, false, true, ValueClass::kNumber},
      {ColumnType::kCurrency, "CURRENCY", 8, false, false, false, true, ValueClass::kNumber},
      {ColumnType::kSingle, "SINGLE", 4, false, false, false, true, ValueClass::kNumber},
      {ColumnType::kDouble, "DOUBLE", 8, false, false, false, true, ValueClass::kNumber},
      {ColumnType::kDateTime, "DATETIME", 8, false, false, false, true, ValueClass::kDate},
      {ColumnType::kBinary, "BINARY", 0, true, false, false, false, ValueClass::kBytes},
      {ColumnType::kText, "TEXT", 0, true, false, true, true, ValueClass::kText},
      {ColumnType::kOle, "OLE", 0, true, true, false, false, ValueClass::kBytes},
      {ColumnType::kMemo, "MEMO", 0, true, true, true, true, ValueClass::kText},
      {ColumnType::kGuid, "GUID", 16, false, false, false, false, ValueClass::kBytes},
      {ColumnType::kNumeric, "NUMERIC", 17, false, false, false, false, ValueClass::kNumber},
  };
  int entries = 0;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int code = 0; code < 256; ++code) {
    const ColumnTypeInfo* info = FindColumnType(static_cast<uint8_t>(code));
    EXPECT_EQ(info != nullptr, IsKnownColumnType(static_cast<uint8_t>(code))) << code;
    // Codes without an entry must still be accepted by the helpers, which answer UNKNOWN or false
    // for them.
    if (!info) {
      EXPECT_STREQ(ColumnTypeName(static_cast<ColumnType>(code)), "UNKNOWN") << code;
      EXPECT_FALSE(IsLongValueType(static_cast<ColumnType>(code))) << code;
      EXPECT_FALSE(IsTextType(static_cast<ColumnType>(code))) << code;
      continue;
    }
    ++entries;
    // The entry must carry the code it was found under, so a lookup that returns a neighbour's
    // entry fails.
    EXPECT_EQ(static_cast<int>(info->type), code);
  }
  EXPECT_EQ(entries, static_cast<int>(std::size(known)));
  for (const auto& k : known) {
    SCOPED_TRACE(k.name);
    const ColumnTypeInfo& info = InfoOf(k.type);
    EXPECT_STREQ(info.name, k.name);
    EXPECT_STREQ(ColumnTypeName(k.type), k.name);
    EXPECT_EQ(info.fixed_size, k.fixed_size);
    EXPECT_EQ(info.variable, k.variable);
    EXPECT_EQ(info.long_value, k.long_value);
    EXPECT_EQ(IsLongValueType(k.type), k.long_value);
    EXPECT_EQ(info.text, k.text);
    EXPECT_EQ(IsTextType(k.type), k.text);
    EXPECT_EQ(info.addable, k.addable);
    EXPECT_EQ(info.value_class, k.value_class);
  }
}

}  // namespace
}  // namespace jet
