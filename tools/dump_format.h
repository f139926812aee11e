// How `jet dump` prints a value: one JSON value per cell, chosen so that two
// readers of the same file print the same text.
//
//   NULL            null
//   Yes/No          true / false
//   Byte .. Long    number
//   Single, Double  number, shortest text that reads back to the same value;
//                   "NaN", "Infinity", "-Infinity" as strings
//   Currency        string with exactly four decimals: "1234.5000", "-0.5000"
//   Date/Time       "YYYY-MM-DD HH:MM:SS", rounded to the second; a day number
//                   outside the years 100..9999 is printed as the stored number
//   Text, Memo      string
//   Binary, OLE     lower-case hex string of the bytes
//   GUID            lower-case hex string of the 16 bytes as stored
//   Decimal         string with exactly `scale` decimals: "-12.50"
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/base/value.h"
#include "jet/database/database.h"
#include "tools/json_writer.h"

namespace jet_tool {

std::string FormatCurrency(jet::Currency value);
std::string FormatNumeric(const jet::Numeric& value);

// "{8E39276A-BCA8-4AC4-891E-49911D8438DD}", as Access and every reader show a
// GUID.
std::string FormatGuid(const jet::Guid& value);

void WriteValue(JsonWriter& out, const jet::Value& value);

// Rows of one table as {"column": value, ...} with the columns in display
// order; the keys are escaped once, for every row.
class RowFormat {
 public:
  explicit RowFormat(const jet::TableDef& table);
  void Write(JsonWriter& out, const jet::Row& row) const;

 private:
  std::vector<std::string> keys_;
};

}  // namespace jet_tool
