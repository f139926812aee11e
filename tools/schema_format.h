// How `jet schema` prints a table definition:
//
//   {"name": "Orders",
//    "columns": [{"name", "type", "size", "flags": [...], "sort_order": {"lcid", "version"}}],
//    "indexes": [{"name", "columns": [{"name", "order": "asc"|"desc"}],
//                 "unique", "primary", "ignore_nulls", "required", "foreign"}]}
//
// "size" is the stored length in bytes (Jet 4 Text: two per character);
// "sort_order" is given for Text and Memo columns only.
#pragma once

#include <string_view>

#include "jet/page/table_def.h"
#include "tools/json_writer.h"

namespace jet_tool {

void WriteTableSchema(JsonWriter& out, std::u16string_view name, const jet::TableDef& table);

}  // namespace jet_tool
