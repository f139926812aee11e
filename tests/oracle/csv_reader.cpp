/*
 * Parses CSV in one pass over the text, closing a field at each comma or line feed outside quotes
 * and a row at each such line feed.
 */
#include "tests/oracle/csv_reader.h"

#include <stdexcept>

namespace oracle {

std::vector<CsvRow> ParseCsv(std::string_view text) {
  std::vector<CsvRow> rows;
  CsvRow row;
  CsvField field;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // A quote opens a quoted field only at its start; in `ab"c` it is kept as an ordinary
    // character.
    if (c == '"' && field.text.empty() && !field.quoted) {
      field.quoted = true;
      ++i;
      while (true) {
        if (i >= text.size()) throw std::runtime_error("unterminated quoted CSV field");
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field.text.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field.text.push_back(text[i++]);
      }
    } else if (c == ',') {
      row.push_back(std::move(field));
      field = {};
      ++i;
    } else if (c == '\n') {
      row.push_back(std::move(field));
      field = {};
      rows.push_back(std::move(row));
      row = {};
      ++i;
    } else {
      field.text.push_back(c);
      ++i;
    }
  }
  // Keeps a last row that has no line feed. Testing `quoted` saves a final lone `""`, whose text
  // is empty.
  if (!row.empty() || !field.text.empty() || field.quoted) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace oracle
