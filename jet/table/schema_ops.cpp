#include "jet/table/schema_ops.h"

#include <algorithm>
#include <string>

#include "jet/base/column_types.h"
#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/database/database_internal.h"
#include "jet/os/clock.h"
#include "jet/page/new_usage_maps.h"
#include "jet/page/row_codec.h"
#include "jet/page/tdef_writer.h"
#include "jet/table/catalog_writer.h"
#include "jet/table/operation_change.h"

namespace jet {
namespace {

constexpr size_t kMaxNameLength = 64;
constexpr uint16_t kMaxTextLength = 255;

[[noreturn]] void Refuse(ErrorKind kind, const std::string& message) { throw Error(kind, message); }

// The names Jet accepts for tables and columns: 1 to 64 characters, no
// control characters, none of . ! ` [ ], and no leading space.
void CheckName(std::u16string_view name, const char* what) {
  auto refuse = [&](const std::string& why) {
    Refuse(ErrorKind::kInvalidArgument, std::string(what) + " name " + Quoted(name) + " " + why);
  };
  if (name.empty()) refuse("is empty");
  if (name.size() > kMaxNameLength) refuse("is longer than 64 characters");
  if (name.front() == u' ') refuse("starts with a space");
  for (char16_t c : name) {
    if (c < 0x20) refuse("contains a control character");
    if (c == u'.' || c == u'!' || c == u'`' || c == u'[' || c == u']')
      refuse("contains one of the characters . ! ` [ ]");
  }
}

void CheckWritable(const Database& db) {
  if (db.header().IsJet3())
    Refuse(ErrorKind::kReadOnly, "Jet 3 databases are read only: " + db.path());
}

const CatalogEntry& FindTableOrThrow(const Database& db, std::u16string_view name) {
  const CatalogEntry* entry = db.FindTable(name);
  if (!entry) Refuse(ErrorKind::kNotFound, "no table " + Quoted(name));
  return *entry;
}

// The descriptor's flags and length of a column CheckNewColumn accepted.
uint8_t FlagsFor(const NewColumn& c) {
  using namespace column_flags;
  const uint8_t flags = InfoOf(c.type).variable ? kUpdatable : kFixed | kUpdatable;
  return c.autonumber ? flags | kAutoLong : flags;
}

uint16_t LengthFor(const NewColumn& c) {
  if (c.type == ColumnType::kText) return static_cast<uint16_t>(2 * c.text_length);
  // Yes/No: a length of 1, though its value is its null-mask bit.
  if (c.type == ColumnType::kBoolean) return 1;
  return InfoOf(c.type).fixed_size;  // 0 for MEMO
}

void CheckNewColumn(const NewColumn& c) {
  CheckName(c.name, "column");
  if (!InfoOf(c.type).addable)
    Refuse(ErrorKind::kInvalidArgument,
           std::string("columns of type ") + ColumnTypeName(c.type) + " cannot be added");
  if (c.type == ColumnType::kText && (c.text_length < 1 || c.text_length > kMaxTextLength))
    Refuse(ErrorKind::kInvalidArgument, "text column " + Quoted(c.name) + " of " +
                                            std::to_string(c.text_length) +
                                            " characters: a text column holds 1 to 255");
  if (c.autonumber && c.type != ColumnType::kLong)
    Refuse(ErrorKind::kInvalidArgument,
           "only a Long column can be an autonumber: " + Quoted(c.name));
  if (c.allow_zero_length && !IsTextType(c.type))
    Refuse(ErrorKind::kInvalidArgument,
           "AllowZeroLength applies to text and memo columns only: " + Quoted(c.name));
}

// The descriptor of the new column: the next column number, a fresh variable
// slot for a variable column, and for a fixed one the first byte after the
// live fixed data.
Column DescribeNewColumn(const TableDef& def, const NewColumn& column, SortOrder sort_order) {
  Column c;
  c.name = column.name;
  c.type = column.type;
  c.number = def.max_cols;
  c.flags = FlagsFor(column);
  c.length = LengthFor(column);
  c.sort_order = sort_order;  // Access writes the database's order into every column
  if (!c.IsFixed()) {
    c.var_index = def.num_var;
  } else {
    // Access stores the number of variable columns before a fixed one here.
    c.var_index = static_cast<uint16_t>(std::count_if(
        def.columns.begin(), def.columns.end(), [](const Column& o) { return !o.IsFixed(); }));
    if (c.type != ColumnType::kBoolean) {
      uint16_t end = 0;
      for (const Column& o : def.columns)
        if (o.IsFixed() && o.type != ColumnType::kBoolean)
          end = std::max<uint16_t>(end, static_cast<uint16_t>(o.fixed_offset + FixedDataSize(o)));
      c.fixed_offset = end;
    }
  }
  return c;
}

const Column& FindColumnOrThrow(const TableDef& def, std::u16string_view table,
                                std::u16string_view column) {
  const Column* c = def.FindColumn(column);
  if (!c)
    Refuse(ErrorKind::kNotFound, "table " + Quoted(table) + " has no column " + Quoted(column));
  return *c;
}

}  // namespace

void AddColumn(Database& db, std::u16string_view table, const NewColumn& column) {
  CheckWritable(db);
  CheckNewColumn(column);
  const CatalogEntry& entry = FindTableOrThrow(db, table);
  TableDef def = db.ReadTableDef(entry.id);
  if (def.FindColumn(column.name))
    Refuse(ErrorKind::kExists, "table " + Quoted(table) + " has a column " + Quoted(column.name));
  if (def.columns.size() >= tdef_layout::kMaxLiveColumns)
    Refuse(ErrorKind::kInvalidArgument,
           "table " + Quoted(table) + " has 255 columns, the most Jet allows");
  if (def.max_cols > tdef_layout::kMaxColumnNumber)
    Refuse(ErrorKind::kUnsupported, "table " + Quoted(table) + " has used up its column numbers");

  // Read the current blob before anything is staged, so a broken one fails
  // the call while the file is untouched.
  std::optional<PropertyBlob> properties;
  if (column.required || column.allow_zero_length) {
    properties = ReadTableProperties(db, entry);
    if (!properties) properties = PropertyBlob::NewJet4();
    if (column.required) properties->SetBool(column.name, u"Required", *column.required);
    if (column.allow_zero_length)
      properties->SetBool(column.name, u"AllowZeroLength", *column.allow_zero_length);
  }

  OperationChange change(db);
  Column c = DescribeNewColumn(def, column, db.header().sort_order);
  if (IsLongValueType(c.type)) {
    MapPair maps = AddEmptyMapPair(*change, def.owned_map.page);
    c.lv_owned_map = maps.owned;
    c.lv_free_map = maps.free;
  }
  Bytes buffer = DefinitionWithColumn(ReadDefinitionBuffer(*change, def), def, c);
  WriteDefinitionBuffer(*change, def.tdef_pages, buffer);
  UpdateTableEntry(db, *change, entry, properties ? &*properties : nullptr, LocalNow(EnvOf(db)));
  change.Commit();
}

void CreateTable(Database& db, std::u16string_view name) {
  CheckWritable(db);
  CheckName(name, "table");
  const CatalogEntry& container = TablesContainer(db);
  for (const CatalogEntry& e : db.CatalogObjects())
    if (e.parent_id == container.id && NamesEqual(e.name, name))
      Refuse(ErrorKind::kExists, "a table or query named " + Quoted(e.name) + " exists");

  OperationChange change(db);
  uint32_t tdef_page = (*change).Allocate();
  MapPair maps = AddEmptyMapPair(*change, std::nullopt);
  WriteDefinitionBuffer(*change, {tdef_page}, EmptyTableDefinition(maps.owned, maps.free));
  RegisterTable(db, *change, tdef_page, name, LocalNow(EnvOf(db)));
  // The catalog is read again before the commit, through the change's staged
  // pages: a read failing there abandons the change, and once the change is
  // durable nothing is left that could fail and report a table that exists
  // as not made.
  db.ReloadCatalog();
  try {
    change.Commit();
  } catch (const Error&) {
    // The change was abandoned: read the catalog as the file has it. Should
    // that read fail too, the catalog lists the table until the next reload.
    try {
      db.ReloadCatalog();
    } catch (const Error&) {}
    throw;
  }
}

void SetColumnProperty(Database& db, std::u16string_view table, std::u16string_view column,
                       std::u16string_view property, bool value) {
  CheckWritable(db);
  const CatalogEntry& entry = FindTableOrThrow(db, table);
  TableDef def = db.ReadTableDef(entry.id);
  const Column& c = FindColumnOrThrow(def, table, column);
  PropertyBlob properties = ReadTableProperties(db, entry).value_or(PropertyBlob::NewJet4());
  properties.SetBool(c.name, property, value);

  OperationChange change(db);
  UpdateTableEntry(db, *change, entry, &properties, LocalNow(EnvOf(db)));
  change.Commit();
}

std::optional<bool> ColumnProperty(Database& db, std::u16string_view table,
                                   std::u16string_view column, std::u16string_view property) {
  const CatalogEntry& entry = FindTableOrThrow(db, table);
  TableDef def = db.ReadTableDef(entry.id);
  const Column& c = FindColumnOrThrow(def, table, column);
  std::optional<PropertyBlob> properties = ReadTableProperties(db, entry);
  if (!properties) return std::nullopt;
  const Property* p = properties->Find(c.name, property);
  if (!p || p->data.empty()) return std::nullopt;
  return p->data[0] != 0;
}

}  // namespace jet
