// Changes to a database's schema, each one all-or-nothing: add a column to a
// table, create an empty table, set a column property. Inside a Batch each
// is a step of the batch's one change (batch.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "jet/base/value.h"
#include "jet/database/database.h"

namespace jet {

struct NewColumn {
  std::u16string name;
  ColumnType type = ColumnType::kText;
  uint16_t text_length = 255;  // characters; TEXT only (1 to 255)
  bool autonumber = false;     // LONG only
  // Written to the table's property blob when set, so that no reader has to
  // guess a default.
  std::optional<bool> required;
  std::optional<bool> allow_zero_length;  // TEXT and MEMO only
};

// Adds a column after the table's last one. Existing rows are not rewritten:
// they read the new column as NULL. Throws Error(kNotFound) for a missing
// table, Error(kExists) for a column name the table has (as Jet compares
// names), Error(kInvalidArgument) for a name Jet does not accept or a 256th
// column, Error(kReadOnly) for a Jet 3 file.
void AddColumn(Database& db, std::u16string_view table, const NewColumn& column);

// Creates an empty table with no columns. Throws Error(kExists) when a table
// or query of that name exists, Error(kInvalidArgument) for a name Jet does
// not accept, Error(kUnsupported) when the catalog's index key for the name
// cannot be encoded under the database's sort order.
void CreateTable(Database& db, std::u16string_view name);

// Sets a boolean column property (such as "Required" or "AllowZeroLength")
// in the table's property blob. Throws Error(kNotFound) for a missing table
// or column.
void SetColumnProperty(Database& db, std::u16string_view table, std::u16string_view column,
                       std::u16string_view property, bool value);

// Reads a boolean column property; no value when the blob does not hold it.
std::optional<bool> ColumnProperty(Database& db, std::u16string_view table,
                                   std::u16string_view column, std::u16string_view property);

}  // namespace jet
