/*
 * Runs one SQL statement against a database by parsing the whole text first, then dispatching on
 * the kind of statement the parser returned. Select, AddColumn and CreateTable do the work, and
 * other kinds throw kUnsupported. Nothing is returned to the caller, not even for a SELECT.
 */
#include "jet/sql_execute.h"

#include <string>
#include <type_traits>
#include <variant>

#include "jet/error.h"
#include "jet/schema_ops.h"
#include "jet/sql_parser.h"
#include "jet/sql_select.h"

namespace jet::sql {
namespace {

NewColumn NewColumnFrom(const ColumnDefinition& definition) {
  NewColumn column;
  column.name = definition.name.text;
  column.type = definition.type.type;
  // The declared size is passed on for text columns alone; other types leave text_length as
  // NewColumn sets it.
  if (column.type == ColumnType::kText) column.text_length = definition.type.size;
  column.autonumber = definition.type.auto_increment;
  return column;
}

}  // namespace

void Execute(Database& db, std::u16string_view text) {
  const Statement statement = Parse(text);
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, SelectStatement>) {
          Select(db, s);
        } else if constexpr (std::is_same_v<S, AddColumnStatement>) {
          AddColumn(db, s.table.text, NewColumnFrom(s.column));
        } else if constexpr (std::is_same_v<S, CreateTableStatement>) {
          // Checked before CreateTable runs, so a refused statement leaves no empty table behind.
          if (!s.columns.empty()) {
            throw Error(ErrorKind::kUnsupported, "CREATE TABLE with columns is not supported; "
                                                 "create the table, then add its columns");
          }
          CreateTable(db, s.table.text);
        } else {
          throw Error(ErrorKind::kUnsupported, "this statement cannot be run yet");
        }
      },
      statement);
}

}  // namespace jet::sql
