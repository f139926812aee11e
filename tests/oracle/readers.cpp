/*
 * Runs three command-line readers over the same database file and brings their answers into one
 * shape, so that cells can be compared as plain strings. Each public function builds an argument
 * list and hands it to Run, which returns the program's output or throws. Output of jet and of the
 * mdb-reader script shares the JSON parsers; mdbtools output goes through regular expressions for
 * the schema and CSV for the rows. The row functions need the table's columns first, because the
 * column type decides how a cell becomes canonical text.
 */
#include "tests/oracle/readers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tests/oracle/csv_reader.h"
#include "tests/oracle/run_command.h"

namespace oracle {
namespace {

using Json = nlohmann::ordered_json;

// Passed for both -D and -T, so mdb-export prints every date in the one canonical shape.
const std::string kDateFormat = "%Y-%m-%d %H:%M:%S";

// The password travels in the environment and not in argv, which also keeps it out of the command
// that Describe prints.
std::map<std::string, std::string> PasswordEnvironment(const Fixture& db) {
  if (!db.password) return {};
  return {{"JET_PASSWORD", *db.password}};
}

// Any status but 0 becomes an exception, including the -1 of a program that never ran, so callers
// parse only the output of a successful run.
std::string Run(const std::vector<std::string>& argv, const Fixture& db) {
  const CommandResult result = RunCommand(argv, PasswordEnvironment(db));
  if (result.exit_status != 0) throw std::runtime_error(Describe(argv, result));
  return result.out;
}

// Empty lines are dropped, so "a\n\nb\n" gives two entries. A carriage return would stay on its
// line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 0x7F can be as plain char.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// "{6B29FC40-CA47-1067-B31D-00DD010662DA}", with or without braces or
// dashes, in any case, to the braced upper-case form `jet dump` prints.
std::string CanonicalGuidText(const std::string& text) {
  // Only the hex digits are kept, so braces, dashes and spaces make no difference.
  std::string hex;
  for (const char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c)))
      hex.push_back(static_cast<char>(std::toupper(c)));
  }
  // Without exactly 32 digits this is no GUID; the text goes back unchanged and shows up as a
  // difference in the comparison.
  if (hex.size() != 32) return text;
  return "{" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20) + "}";
}

// Type names of `jet schema` and of mdb-schema onto mdb-reader's.
std::string NormaliseTypeName(const std::string& name) {
  // Keys are lower case because the lookup lowers the name first. A name missing here is returned
  // with its original case.
  static const std::map<std::string, std::string> kNames = {
      {"boolean", "boolean"},   {"yes/no", "boolean"},
      {"byte", "byte"},         {"integer", "integer"},
      {"long", "long"},         {"long integer", "long"},
      {"currency", "currency"}, {"single", "float"},
      {"float", "float"},       {"double", "double"},
      {"datetime", "datetime"}, {"date/time", "datetime"},
      {"binary", "binary"},     {"text", "text"},
      {"ole", "ole"},           {"ole object", "ole"},
      {"memo", "memo"},         {"memo/hyperlink", "memo"},
      {"guid", "repid"},        {"replication id", "repid"},
      {"numeric", "numeric"},   {"decimal", "numeric"},
  };
  const auto it = kNames.find(Lower(name));
  return it == kNames.end() ? name : it->second;
}

// Floating columns go through CanonicalFloat because dump() would print 1.0 where the CSV side
// yields "1". Other numbers keep their JSON text.
Cell CanonicalFromJson(const Json& value, const ColumnInfo& column) {
  if (value.is_null()) return std::nullopt;
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number()) {
    if (column.type == "float" || column.type == "double") {
      return CanonicalFloat(value.get<double>(), column.type);
    }
    return value.dump();
  }
  if (value.is_string()) {
    const auto text = value.get<std::string>();
    if (column.type == "binary" || column.type == "ole") return Lower(text);
    return text;
  }
  return value.dump();
}

// Expects one JSON object per line. Cells follow the order of table.columns, whatever order the
// object has its keys in.
Rows RowsFromJsonLines(const std::string& text, const TableSchema& table, const char* reader) {
  Rows rows;
  for (const auto& line : Lines(text)) {
    const Json object = Json::parse(line);
    std::vector<Cell> row;
    for (const auto& column : table.columns) {
      const auto it = object.find(column.name);
      // An absent key is an error and not a NULL, which has to be printed as an explicit null.
      if (it == object.end()) {
        throw std::runtime_error(std::string(reader) + " printed no column " + column.name +
                                 " in " + line);
      }
      row.push_back(CanonicalFromJson(*it, column));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// at() throws when a key is missing, so an incomplete schema cannot pass as an empty one.
std::vector<TableSchema> SchemaFromJson(const std::string& text) {
  std::vector<TableSchema> tables;
  const Json document = Json::parse(text);
  for (const auto& t : document.at("tables")) {
    TableSchema table{t.at("name").get<std::string>(), {}};
    for (const auto& c : t.at("columns")) {
      table.columns.push_back({c.at("name").get<std::string>(),
                               NormaliseTypeName(c.at("type").get<std::string>()),
                               c.at("size").get<int>()});
    }
    tables.push_back(std::move(table));
  }
  return tables;
}

// The byte at 0x14 tells the format: zero means Jet 3. The buffer starts zeroed, so a file that
// ends before that byte also counts as Jet 3.
bool IsJet3(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char header[0x15] = {};
  in.read(header, sizeof header);
  return header[0x14] == 0;
}

// Each pair of digits becomes one byte: "7B36" gives "{6". A single digit left at the end is
// ignored.
std::string HexToText(const std::string& hex) {
  std::string text;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    text.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return text;
}

Cell CanonicalFromCsv(const CsvField& field, const ColumnInfo& column) {
  // Quoting is what tells NULL from an empty string: a bare empty field is NULL, while "" in
  // quotes goes on as a value.
  if (!field.quoted && field.text.empty()) return std::nullopt;
  const std::string& t = column.type;
  if (t == "boolean") return field.text == "0" ? "false" : "true";
  if (t == "float" || t == "double")
    return CanonicalFloat(std::strtod(field.text.c_str(), nullptr), t);
  if (t == "binary" || t == "ole") return Lower(field.text);
  // With -b hex mdb-export prints a GUID as the hex of its braced text.
  if (t == "repid") return CanonicalGuidText(HexToText(field.text));
  return field.text;
}

}  // namespace

// GoogleTest finds this by argument-dependent lookup. It prints the path alone, so the password
// stays out of test output.
void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.path; }

// Narrowing to float first matters: 0.10000000149011612 in a "float" column prints as "0.1", but
// in a "double" column keeps all its digits. The buffer is ample, since the shortest form of a
// double takes at most 24 characters, and to_chars writes no terminator, hence result.ptr.
std::string CanonicalFloat(double value, const std::string& type) {
  char text[64];
  const auto result = type == "float"
                          ? std::to_chars(text, text + sizeof text, static_cast<float>(value))
                          : std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::vector<std::string> JetTables(const Fixture& db) {
  return Lines(Run({JET_PROGRAM, "tables", db.path}, db));
}

std::vector<TableSchema> JetSchema(const Fixture& db) {
  return SchemaFromJson(Run({JET_PROGRAM, "schema", db.path}, db));
}

Rows JetDump(const Fixture& db, const TableSchema& table) {
  return RowsFromJsonLines(Run({JET_PROGRAM, "dump", db.path, table.name}, db), table, "jet dump");
}

// The script takes the same subcommands as jet and is read by the same parsers.
std::vector<std::string> MdbReaderTables(const Fixture& db) {
  return Lines(Run({NODE_PROGRAM, MDB_READER_SCRIPT, "tables", db.path}, db));
}

std::vector<TableSchema> MdbReaderSchema(const Fixture& db) {
  return SchemaFromJson(Run({NODE_PROGRAM, MDB_READER_SCRIPT, "schema", db.path}, db));
}

Rows MdbReaderDump(const Fixture& db, const TableSchema& table) {
  return RowsFromJsonLines(Run({NODE_PROGRAM, MDB_READER_SCRIPT, "dump", db.path, table.name}, db),
                           table, "mdb-reader");
}

// With -1 mdb-tables prints one name per line, which is what Lines splits on.
std::vector<std::string> MdbToolsTables(const Fixture& db) {
  return Lines(Run({MDB_TABLES_PROGRAM, "-1", db.path}, db));
}

// Reads the column lines of each CREATE TABLE of mdb-schema's DDL:
//   [name]   Text (50) NOT NULL,
std::vector<TableSchema> MdbToolsSchema(const Fixture& db) {
  static const std::regex kTable(R"(^CREATE TABLE \[(.*)\]\s*$)");
  // The type group is lazy so that " NOT NULL", itself letters and spaces, stays out of it. A tab,
  // "[Title]", a tab and "Text (50) NOT NULL," give Title, Text and 50.
  static const std::regex kColumn(
      R"(^\t\[(.*)\]\t+([A-Za-z/ ]*?)(?: \((\d+)(?:, ?\d+)?\))?(?: NOT NULL)?,?\s*$)");
  const bool jet3 = IsJet3(db.path);
  std::vector<TableSchema> tables;
  bool in_table = false;
  for (const auto& line : Lines(Run({MDB_SCHEMA_PROGRAM, db.path}, db))) {
    std::smatch m;
    if (std::regex_match(line, m, kTable)) {
      tables.push_back({m[1].str(), {}});
      in_table = true;
    } else if (in_table && std::regex_match(line, m, kColumn)) {
      ColumnInfo column{m[1].str(), NormaliseTypeName(m[2].str()), 0};
      // Only Text carries a length that means the same for every reader:
      // characters, two bytes each in Jet 4.
      if (column.type == "text" && m[3].matched)
        column.size = std::stoi(m[3].str()) * (jet3 ? 1 : 2);
      // tables.back() exists here, because in_table turns true only after a table was pushed.
      tables.back().columns.push_back(std::move(column));
    } else if (line.rfind(");", 0) == 0 || line.rfind(" );", 0) == 0) {
      // Past the closing parenthesis nothing is taken for a column until the next CREATE TABLE.
      in_table = false;
    }
  }
  return tables;
}

// -H leaves out the header line, so every CSV record is a row and fields match columns by position
// alone.
Rows MdbToolsExport(const Fixture& db, const TableSchema& table) {
  const auto text = Run({MDB_EXPORT_PROGRAM, "-H", "-D", kDateFormat, "-T", kDateFormat, "-b",
                         "hex", db.path, table.name},
                        db);
  Rows rows;
  for (const auto& fields : ParseCsv(text)) {
    // A different count would pair fields with the wrong columns or index past the end.
    if (fields.size() != table.columns.size()) {
      throw std::runtime_error("mdb-export printed " + std::to_string(fields.size()) +
                               " fields for " + std::to_string(table.columns.size()) + " columns");
    }
    std::vector<Cell> row;
    for (size_t i = 0; i < fields.size(); ++i)
      row.push_back(CanonicalFromCsv(fields[i], table.columns[i]));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace oracle
