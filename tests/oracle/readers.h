// The three readers under comparison, each run as a separate program, and
// their output brought into one shape: per table its columns, and per row one
// canonical text per cell (no value for NULL).
//
// Canonical texts follow `jet dump`: true/false, integers in decimal, floating
// numbers as the shortest text that reads back to the same value at the
// column's own width, Currency with four decimals, dates as
// "YYYY-MM-DD HH:MM:SS", binary data and GUIDs as lower-case hex of the stored
// bytes, Decimal as a string with its scale's decimals.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace oracle {

// Column types by mdb-reader's names ("long", "text", "datetime", ...), which
// both other readers' names are mapped onto.
struct ColumnInfo {
  std::string name;
  std::string type;
  int size = 0;  // bytes as stored for fixed types and Jet 4 text (two per character)
};

struct TableSchema {
  std::string name;
  std::vector<ColumnInfo> columns;
};

using Cell = std::optional<std::string>;
using Rows = std::vector<std::vector<Cell>>;

struct Fixture {
  std::string path;
  std::optional<std::string> password;
};

// For test names and failure messages.
void PrintTo(const Fixture& fixture, std::ostream* out);

// Every reader throws std::runtime_error with the command and its message
// when the program fails.
std::vector<std::string> JetTables(const Fixture& db);
std::vector<TableSchema> JetSchema(const Fixture& db);
Rows JetDump(const Fixture& db, const TableSchema& table);

std::vector<std::string> MdbReaderTables(const Fixture& db);
std::vector<TableSchema> MdbReaderSchema(const Fixture& db);
Rows MdbReaderDump(const Fixture& db, const TableSchema& table);

std::vector<std::string> MdbToolsTables(const Fixture& db);
std::vector<TableSchema> MdbToolsSchema(const Fixture& db);
Rows MdbToolsExport(const Fixture& db, const TableSchema& table);

// The same conversion the readers use, for the tests' own expectations.
std::string CanonicalFloat(double value, const std::string& type);

}  // namespace oracle
