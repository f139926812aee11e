// What the engine knows of each column type, in one table: its name, how
// its value is stored in a row, and what may be done with it. The code that
// works differently for each type (decoding, encoding, index keys, SQL
// coercion) switches over ColumnType without a default, so that a new type
// makes the compiler name every such place; what is plain data about a type
// is read from here.
#pragma once

#include <cstdint>

#include "jet/base/value.h"

namespace jet {

// What a value of the type is compared and sorted as.
enum class ValueClass : uint8_t { kNumber, kDate, kText, kBytes };

struct ColumnTypeInfo {
  ColumnType type;
  const char* name;  // as `jet schema` and messages show it
  // Bytes the value takes in the row's fixed area. 0 for Yes/No, whose value
  // is its null-mask bit, and for the variable types, whose stored size is
  // the column's length.
  uint16_t fixed_size;
  bool variable;    // TEXT, BINARY, OLE, MEMO: stored in a variable slot
  bool long_value;  // MEMO, OLE: the value lives outside the row
  bool text;        // TEXT, MEMO: text keys, code page, zero-length strings
  bool addable;     // this engine adds columns of this type
  ValueClass value_class;
};

// The entry of a type code stored in a definition; nullptr for a code the
// engine does not know.
const ColumnTypeInfo* FindColumnType(uint8_t code);

// The entry of a known type.
const ColumnTypeInfo& InfoOf(ColumnType type);

}  // namespace jet
