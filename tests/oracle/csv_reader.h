// Reads the CSV that mdb-export prints: fields separated by commas, rows by
// line feeds, text fields in double quotes with inner quotes doubled. A field
// keeps whether it was quoted, since an unquoted empty field is NULL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace oracle {

struct CsvField {
  std::string text;
  bool quoted = false;
};

using CsvRow = std::vector<CsvField>;

// Throws std::runtime_error on an unterminated quoted field.
std::vector<CsvRow> ParseCsv(std::string_view text);

}  // namespace oracle
