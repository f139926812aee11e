// The type changes a column can take, what its definition becomes, and the
// conversion of its values. Only changes in which a value either converts
// exactly or is refused are offered: nothing is ever rounded or truncated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "jet/base/value.h"
#include "jet/page/table_def.h"
#include "jet/table/column_type_spec.h"

namespace jet {

enum class ConversionKind : uint8_t {
  kNone,        // the column has the type already
  kTextLength,  // TEXT(n) -> TEXT(m): stored bytes stay as they are
  kTextToMemo,
  kMemoToText,
  kNumericWidening,  // a fixed column to a wider fixed type
};

struct ColumnConversion {
  ConversionKind kind = ConversionKind::kNone;
  Column source;  // the column as it is
  Column target;  // its new definition; same name, number and variable slot
  // A longer value of the new type must take another place in the fixed area.
  bool moves_fixed_data = false;

  // The stored key of a value changes, so the indexes over the column are rebuilt.
  bool ChangesIndexKeys() const { return kind == ConversionKind::kNumericWidening; }
};

// The change of `table.columns[position]` to `type`. `default_order` is the
// database's sort order, given to a text column whose memo had none.
// Throws Error(kUnsupported) naming both types for a change outside the
// supported list (alter_column.h), Error(kInvalidArgument) for a TEXT length
// outside 1..255.
ColumnConversion PlanConversion(const TableDef& table, size_t position, const ColumnTypeSpec& type,
                                SortOrder default_order);

// A non-NULL `value` of the old type as a value of the new type, taking its
// text over where the type keeps it. Throws Error(kInvalidArgument) saying
// why when it does not fit, `value` then untouched.
Value ConvertValue(const ColumnConversion& conversion, Value&& value);

// "TEXT(50)", "MEMO", "LONG", ... as messages name a column's type.
std::string TypeLabel(const Column& column);
std::string TypeLabel(const ColumnTypeSpec& type);

}  // namespace jet
