// A column type as a statement names it: the type, and a TEXT column's
// length. What ALTER COLUMN asks for (alter_column.h) and what a conversion
// plans towards (column_conversion.h).
#pragma once

#include <cstdint>

#include "jet/base/value.h"

namespace jet {

struct ColumnTypeSpec {
  ColumnType type = ColumnType::kText;
  uint16_t text_length = 255;  // characters; TEXT only (1 to 255)
};

}  // namespace jet
