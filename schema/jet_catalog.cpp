// Catalogs and tables of the engine-backed platform.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jet/table/schema_ops.h"
#include "schema/error.h"
#include "schema/jet_binding.h"
#include "schema/jet_columns.h"
#include "schema/jet_objects.h"
#include "util/utf8.h"

namespace schema::jet_platform {
namespace {

// A new table: only a name, until the catalog appends it.
class NewTableObject : public Table {
 public:
  // The name is not checked while it is being set; AppendTable refuses an empty one.
  std::u16string Name() const override { return name_; }
  void SetName(const std::u16string& name) override { name_ = name; }
  std::vector<std::unique_ptr<Column>> Columns() override { Refuse(); }
  std::unique_ptr<Column> ColumnByName(const std::u16string&) override { Refuse(); }
  void AppendColumn(Column&) override { Refuse(); }

 private:
  // The upgrade gives a table its columns once the table is in the file.
  [[noreturn]] static void Refuse() {
    throw DatabaseError("a new table gets its columns once it is appended to a catalog");
  }

  std::u16string name_;
};

// A table of the bound file, by its stored name.
class TableObject : public Table {
 public:
  // Holds names rather than a definition, so columns added after this object was made are seen by
  // the next call.
  TableObject(std::shared_ptr<Binding> binding, std::u16string name)
      : binding_(std::move(binding)), name_(std::move(name)) {}

  std::u16string Name() const override { return name_; }
  void SetName(const std::u16string&) override {
    throw DatabaseError("table \"" + util::ToUtf8(name_) + "\" cannot be renamed here");
  }

  std::vector<std::unique_ptr<Column>> Columns() override {
    const jet::TableDef def = ReadTableByName(binding_->db(), name_);
    std::vector<std::unique_ptr<Column>> columns;
    columns.reserve(def.columns.size());
    for (const jet::Column& column : def.columns) {
      // Each column gets the shared binding and its stored name, not a pointer into `def`, which
      // is gone after the return.
      columns.push_back(MakeTableColumn(binding_, name_, column.name));
    }
    return columns;
  }

  std::unique_ptr<Column> ColumnByName(const std::u16string& name) override {
    const jet::TableDef def = ReadTableByName(binding_->db(), name_);
    const jet::Column* column = def.FindColumn(name);
    if (!column) {
      throw DatabaseError("no column \"" + util::ToUtf8(name) + "\" in table \"" +
                          util::ToUtf8(name_) + "\"");
    }
    return MakeTableColumn(binding_, name_, column->name);
  }

  void AppendColumn(Column& column) override {
    // The cast admits only columns made by MakeNewColumn; one that already belongs to a table is
    // refused, as is another platform's.
    const auto* fresh = dynamic_cast<const NewColumnObject*>(&column);
    if (!fresh) throw DatabaseError("only a new column of this platform can be appended");
    if (fresh->settings().name.empty()) throw DatabaseError("a new column needs a name");
    // The settings are checked and converted before the database is touched, so an unsuitable
    // column changes nothing in the file. The new column object is not tied to the table
    // afterwards: setting it again has no effect there, and the stored column is reached through
    // ColumnByName.
    const jet::NewColumn engine_column = EngineColumnFor(fresh->settings());
    jet::Database& db = binding_->db();
    EngineCall([&] { jet::AddColumn(db, name_, engine_column); });
  }

 private:
  std::shared_ptr<Binding> binding_;
  std::u16string name_;
};

class CatalogObject : public Catalog {
 public:
  CatalogObject(HeldDatabaseSlot held, jet::os::Env& env) : held_(std::move(held)), env_(env) {}
  ~CatalogObject() override {
    if (binding_) binding_->Release();
  }

  void SetActiveConnection(const std::u16string& connection_string) override {
    if (binding_) throw DatabaseError("the catalog is bound to a database already");
    binding_ = std::make_shared<Binding>(OpenDatabase(held_, env_, connection_string));
  }

  std::unique_ptr<Table> TableByName(const std::u16string& name) override {
    const jet::CatalogEntry& entry = FindTableEntry(Bound().db(), name);
    // Takes the stored name from the entry, so Name() may differ in case from what was asked for.
    return std::make_unique<TableObject>(binding_, entry.name);
  }

  void AppendTable(Table& table) override {
    jet::Database& db = Bound().db();
    const auto* fresh = dynamic_cast<const NewTableObject*>(&table);
    if (!fresh) throw DatabaseError("only a new table of this platform can be appended");
    const std::u16string name = fresh->Name();
    if (name.empty()) throw DatabaseError("a new table needs a name");
    // Creates the table without columns. The object passed in remains a new table and goes on
    // refusing columns; the caller gets the usable one from TableByName.
    EngineCall([&] { jet::CreateTable(db, name); });
  }

 private:
  // Guards against use before SetActiveConnection; after that the binding stays set for the
  // catalog's whole life.
  Binding& Bound() const {
    if (!binding_) throw DatabaseError("the catalog is not bound to a database");
    return *binding_;
  }

  HeldDatabaseSlot held_;
  jet::os::Env& env_;
  std::shared_ptr<Binding> binding_;
};

}  // namespace

std::unique_ptr<Catalog> MakeCatalog(HeldDatabaseSlot held, jet::os::Env& env) {
  return std::make_unique<CatalogObject>(std::move(held), env);
}
std::unique_ptr<Table> MakeNewTable() { return std::make_unique<NewTableObject>(); }
std::unique_ptr<Column> MakeNewColumn() { return std::make_unique<NewColumnObject>(); }

}  // namespace schema::jet_platform
