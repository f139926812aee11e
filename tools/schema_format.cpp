/*
 * Turns a table definition into one JSON object through nested calls on a single JsonWriter:
 * WriteTableSchema opens the object and its two arrays, and WriteColumn and WriteIndex each append
 * one element. The writer derives commas from the order of calls, so each Begin needs its End and
 * each Key exactly one value after it. The text gathers in the caller's writer, which prints it.
 */
#include "tools/schema_format.h"

#include <string>

namespace jet_tool {
namespace {

void WriteColumnFlags(JsonWriter& out, const jet::Column& column) {
  struct NamedFlag {
    uint8_t bit;
    const char* name;
  };
  // Names come out in the order of this table; a bit without an entry here is left out of the
  // output, and a column with no named flag gives [].
  static constexpr NamedFlag kFlags[] = {
      {jet::column_flags::kFixed, "fixed"},         {jet::column_flags::kUpdatable, "updatable"},
      {jet::column_flags::kAutoLong, "auto_long"},  {jet::column_flags::kAutoGuid, "auto_guid"},
      {jet::column_flags::kHyperlink, "hyperlink"},
  };
  out.BeginArray();
  for (const auto& flag : kFlags) {
    if (column.flags & flag.bit) out.String(std::string_view(flag.name));
  }
  if (column.IsCompressedUnicode()) out.String(std::string_view("compressed_unicode"));
  out.EndArray();
}

void WriteColumn(JsonWriter& out, const jet::Column& column) {
  out.BeginObject();
  out.Key("name");
  out.String(std::u16string_view(column.name));
  out.Key("type");
  out.String(std::string_view(jet::ColumnTypeName(column.type)));
  out.Key("size");
  out.Int(column.length);
  // Other types leave these two keys out rather than print zeros.
  if (column.type == jet::ColumnType::kNumeric) {
    out.Key("precision");
    out.Int(column.precision);
    out.Key("scale");
    out.Int(column.scale);
  }
  out.Key("flags");
  WriteColumnFlags(out, column);
  if (jet::IsTextType(column.type)) {
    out.Key("sort_order");
    out.BeginObject();
    out.Key("lcid");
    out.Int(column.sort_order.lcid);
    out.Key("version");
    out.Int(column.sort_order.version);
    out.EndObject();
  }
  out.EndObject();
}

// Matches the stored number, not the position in real_indexes; nullptr when none has it.
const jet::RealIndex* FindRealIndex(const jet::TableDef& table, uint32_t number) {
  for (const auto& real : table.real_indexes) {
    if (real.number == number) return &real;
  }
  return nullptr;
}

// The key columns, uniqueness and null rules live in the real index, the name and kind in the
// logical one. Without a real index, "columns" is [] and "unique", "ignore_nulls" and "required"
// are false.
void WriteIndex(JsonWriter& out, const jet::TableDef& table, const jet::LogicalIndex& index) {
  const jet::RealIndex* real = FindRealIndex(table, index.real_index);
  out.BeginObject();
  out.Key("name");
  out.String(std::u16string_view(index.name));
  out.Key("columns");
  out.BeginArray();
  if (real != nullptr) {
    for (const auto& key : real->columns) {
      out.BeginObject();
      out.Key("name");
      // A key column number that the table lacks still gets an entry: number 7 prints as "#7".
      if (const jet::Column* column = table.FindColumnByNumber(key.column_number)) {
        out.String(std::u16string_view(column->name));
      } else {
        out.String("#" + std::to_string(key.column_number));
      }
      out.Key("order");
      out.String(std::string_view(key.ascending ? "asc" : "desc"));
      out.EndObject();
    }
  }
  out.EndArray();
  out.Key("unique");
  out.Bool(real != nullptr && real->IsUnique());
  out.Key("primary");
  out.Bool(index.kind == jet::LogicalIndexKind::kPrimaryKey);
  out.Key("ignore_nulls");
  out.Bool(real != nullptr && real->IgnoresNulls());
  out.Key("required");
  out.Bool(real != nullptr && real->IsRequired());
  out.Key("foreign");
  out.Bool(index.kind == jet::LogicalIndexKind::kForeignKey);
  out.EndObject();
}

}  // namespace

void WriteTableSchema(JsonWriter& out, std::u16string_view name, const jet::TableDef& table) {
  out.BeginObject();
  out.Key("name");
  out.String(name);
  out.Key("columns");
  out.BeginArray();
  for (const auto& column : table.columns) WriteColumn(out, column);
  out.EndArray();
  out.Key("indexes");
  out.BeginArray();
  for (const auto& index : table.indexes) WriteIndex(out, table, index);
  out.EndArray();
  out.EndObject();
}

}  // namespace jet_tool
