#include "schema/jet_columns.h"

#include <string_view>
#include <utility>

#include "schema/ascii_case.h"
#include "schema/error.h"
#include "schema/jet_types.h"
#include "util/utf8.h"

namespace schema::jet_platform {
namespace {

// The provider properties a column offers here; all of them are booleans.
enum class PropertyId { kAutoincrement, kNullable, kAllowZeroLength };

PropertyId PropertyIdOf(std::u16string_view name) {
  if (EqualsIgnoringAsciiCase(name, u"Autoincrement")) return PropertyId::kAutoincrement;
  if (EqualsIgnoringAsciiCase(name, u"Nullable")) return PropertyId::kNullable;
  if (EqualsIgnoringAsciiCase(name, u"Jet OLEDB:Allow Zero Length"))
    return PropertyId::kAllowZeroLength;
  throw DatabaseError("a column has no provider property named \"" + util::ToUtf8(name) + "\"");
}

// A property of a new column: a remembered value, false until set.
class NewColumnProperty : public Property {
 public:
  NewColumnProperty(std::shared_ptr<NewColumnSettings> settings, PropertyId id)
      : settings_(std::move(settings)), id_(id) {}

  // Unset and false read alike here, but EngineColumnFor tells them apart for Nullable.
  bool Value() const override { return Slot().value_or(false); }
  void SetValue(bool value) override { Slot() = value; }

 private:
  // Returns a reference into the shared settings, so one accessor serves both reading and writing.
  // The last case leaves the switch so that the function ends in a return whatever the id.
  std::optional<bool>& Slot() const {
    switch (id_) {
      case PropertyId::kAutoincrement: return settings_->autoincrement;
      case PropertyId::kNullable: return settings_->nullable;
      case PropertyId::kAllowZeroLength: break;
    }
    return settings_->allow_zero_length;
  }

  std::shared_ptr<NewColumnSettings> settings_;
  PropertyId id_;
};

// A property of a column in the file: read from and written to the file.
class TableColumnProperty : public Property {
 public:
  TableColumnProperty(std::shared_ptr<Binding> binding, std::u16string table, std::u16string column,
                      PropertyId id)
      : binding_(std::move(binding)),
        table_(std::move(table)),
        column_(std::move(column)),
        id_(id) {}

  bool Value() const override {
    jet::Database& db = binding_->db();
    const jet::Column stored = StoredColumn(db);
    return EngineCall([&] {
      switch (id_) {
        case PropertyId::kAutoincrement: return stored.IsAutoNumber();
        case PropertyId::kNullable:
          return !jet::ColumnProperty(db, table_, column_, u"Required").value_or(false);
        case PropertyId::kAllowZeroLength: break;
      }
      return jet::ColumnProperty(db, table_, column_, u"AllowZeroLength").value_or(false);
    });
  }

  void SetValue(bool value) override {
    jet::Database& db = binding_->db();
    const jet::Column stored = StoredColumn(db);
    switch (id_) {
      case PropertyId::kAutoincrement:
        throw DatabaseError("Autoincrement cannot be changed on a column of a table");
      case PropertyId::kNullable:
        // Setting Nullable to false writes Required as true, and the other way round.
        EngineCall([&] { jet::SetColumnProperty(db, table_, column_, u"Required", !value); });
        return;
      case PropertyId::kAllowZeroLength:
        // Checked before writing, so a Long column, for instance, never receives this property. On
        // a new column the same setting is accepted and then ignored by EngineColumnFor.
        if (!jet::IsTextType(stored.type)) {
          throw DatabaseError("zero-length strings apply to Text and Memo columns only; \"" +
                              util::ToUtf8(column_) + "\" is " + jet::ColumnTypeName(stored.type));
        }
        EngineCall([&] { jet::SetColumnProperty(db, table_, column_, u"AllowZeroLength", value); });
        return;
    }
  }

 private:
  jet::Column StoredColumn(jet::Database& db) const {
    const jet::TableDef def = ReadTableByName(db, table_);
    const jet::Column* column = def.FindColumn(column_);
    if (!column)
      throw DatabaseError("no column \"" + util::ToUtf8(column_) + "\" in table \"" +
                          util::ToUtf8(table_) + "\"");
    return *column;
  }

  std::shared_ptr<Binding> binding_;
  std::u16string table_;
  std::u16string column_;
  PropertyId id_;
};

class TableColumnObject : public Column {
 public:
  TableColumnObject(std::shared_ptr<Binding> binding, std::u16string table, std::u16string column)
      : binding_(std::move(binding)), table_(std::move(table)), column_(std::move(column)) {}

  std::u16string Name() const override { return Stored().name; }
  void SetName(const std::u16string&) override { Refuse("renamed"); }
  DataType Type() const override { return ReportedType(Stored().type); }
  void SetType(DataType) override { Refuse("given another type"); }
  int32_t DefinedSize() const override {
    // The reported size depends on the file's format as well as on the column, so the header is
    // consulted too.
    return ReportedDefinedSize(Stored(), binding_->db().header().IsJet3());
  }
  void SetDefinedSize(int32_t) override { Refuse("resized"); }
  // A column of a table knows its catalog already.
  void SetParentCatalog(Catalog&) override {}
  std::unique_ptr<Property> PropertyByName(const std::u16string& name) override {
    const PropertyId id = PropertyIdOf(name);
    // Called only for its check: a column that is gone fails here rather than at the property's
    // first use.
    Stored();
    return std::make_unique<TableColumnProperty>(binding_, table_, column_, id);
  }

 private:
  jet::Column Stored() const {
    const jet::TableDef def = ReadTableByName(binding_->db(), table_);
    const jet::Column* column = def.FindColumn(column_);
    if (!column)
      throw DatabaseError("no column \"" + util::ToUtf8(column_) + "\" in table \"" +
                          util::ToUtf8(table_) + "\"");
    return *column;
  }
  [[noreturn]] void Refuse(const char* what) const {
    throw DatabaseError("column \"" + util::ToUtf8(column_) + "\" of table \"" +
                        util::ToUtf8(table_) + "\" cannot be " + what + " here");
  }

  std::shared_ptr<Binding> binding_;
  std::u16string table_;
  std::u16string column_;
};

}  // namespace

std::unique_ptr<Property> NewColumnObject::PropertyByName(const std::u16string& name) {
  // As with the provider, a new column offers its provider properties only
  // once it knows the catalog whose provider defines them.
  if (!settings_->has_parent_catalog) {
    throw DatabaseError(
        "a new column offers no provider property before its parent catalog is set");
  }
  return std::make_unique<NewColumnProperty>(settings_, PropertyIdOf(name));
}

jet::NewColumn EngineColumnFor(const NewColumnSettings& settings) {
  jet::NewColumn column;
  column.name = settings.name;
  column.type = StoredTypeFor(settings.type);
  if (column.type == jet::ColumnType::kText) {
    const int32_t size = settings.defined_size == 0 ? 255 : settings.defined_size;
    if (size < 1 || size > 255) {
      throw DatabaseError("a Text column holds 1 to 255 characters, not " + std::to_string(size));
    }
    column.text_length = static_cast<uint16_t>(size);
  }
  if (settings.autoincrement.value_or(false)) {
    if (column.type != jet::ColumnType::kLong) {
      throw DatabaseError("only a Long Integer column can be an AutoNumber");
    }
    column.autonumber = true;
  } else if (settings.nullable) {
    column.required = !*settings.nullable;
  }
  if (jet::IsTextType(column.type))
    column.allow_zero_length = settings.allow_zero_length.value_or(false);
  return column;
}

std::unique_ptr<Column> MakeTableColumn(std::shared_ptr<Binding> binding, std::u16string table,
                                        std::u16string column) {
  return std::make_unique<TableColumnObject>(std::move(binding), std::move(table),
                                             std::move(column));
}

}  // namespace schema::jet_platform
