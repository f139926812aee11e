/*
 * Reads and edits a table's rows in the system catalog as ordinary table rows. Columns are found
 * by name at run time, so their order in the catalog does not matter, and a missing one is
 * reported as damage. Updates and inserts go through a TableWriter on the caller's Change; nothing
 * here commits it, so the caller decides whether the edits are kept. A new table gets its catalog
 * row first and then copies of the access entries its container passes on.
 */
#include "jet/table/catalog_writer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/page/format.h"
#include "jet/table/table_writer.h"

namespace jet {
namespace {

// The "creator" entry of a container: Access gives it to the container only
// and never copies it to the objects made in it.
constexpr int32_t kCreatorAccessMask = 0xF00FE;

// Column positions of one catalog table, looked up by name.
class Columns {
 public:
  explicit Columns(const TableDef& def) : def_(def) {}
  // The position is the distance of the found column from the start of `def.columns`, so it
  // indexes the values of a row decoded with the same definition.
  size_t operator[](std::u16string_view name) const {
    const Column* c = def_.FindColumn(name);
    if (!c) ThrowDamaged(def_.tdef_page, "the catalog table has no column " + ToUtf8(name));
    return static_cast<size_t>(c - def_.columns.data());
  }

 private:
  // Held by reference: the definition must outlive this object.
  const TableDef& def_;
};

// Null both for a NULL value and for a value of another type; callers treat the two alike.
template <typename T>
const T* Get(const Row& row, size_t column) {
  return std::get_if<T>(&row.values[column]);
}

// Every row of a catalog table, all columns decoded.
std::vector<Row> AllRows(Database& db, const TableDef& def) {
  std::vector<Row> rows;
  db.ScanRows(def, [&](const Row& row) {
    rows.push_back(row);
    return true;
  });
  return rows;
}

// Finds the row by its location, not by id or name, so `entry` must still say where the row is
// now. An entry read before the row moved ends in the damage error.
Row CatalogRow(Database& db, const TableDef& catalog, const CatalogEntry& entry) {
  std::optional<Row> found;
  db.ScanRows(catalog, [&](const Row& row) {
    if (row.location != entry.location) return true;
    found = row;
    return false;
  });
  if (!found)
    ThrowDamaged(kCatalogTdefPage, "the catalog row of " + ToUtf8(entry.name) + " is gone");
  return *found;
}

}  // namespace

// The result refers into the database's own list of catalog objects, so it is good only while that
// list stays unchanged.
const CatalogEntry& TablesContainer(const Database& db) {
  for (const CatalogEntry& e : db.CatalogObjects())
    if (e.parent_id == kRootContainerId && e.name == u"Tables") return e;
  ThrowDamaged(kCatalogTdefPage, "the catalog has no Tables container");
}

std::optional<PropertyBlob> ReadTableProperties(Database& db, const CatalogEntry& table) {
  TableDef catalog = db.ReadTableDef(kCatalogTdefPage);
  Row row = CatalogRow(db, catalog, table);
  const Bytes* blob = Get<Bytes>(row, Columns(catalog)[u"LvProp"]);
  if (!blob) return std::nullopt;
  return PropertyBlob::Parse(*blob);
}

void UpdateTableEntry(Database& db, Change& change, const CatalogEntry& table,
                      const PropertyBlob* properties, DateTime now) {
  TableWriter writer(db, change, kCatalogTdefPage);
  const TableDef& catalog = writer.table();
  // The whole row is read and written back, so the columns not set below keep their values.
  Row row = CatalogRow(db, catalog, table);
  Columns col(catalog);
  row.values[col[u"DateUpdate"]] = now;
  // Null `properties` leaves the stored blob alone; it does not clear it.
  if (properties) row.values[col[u"LvProp"]] = properties->Serialize();
  writer.Update(row.location, std::move(row.values));
}

void RegisterTable(Database& db, Change& change, uint32_t tdef_page, std::u16string_view name,
                   DateTime now) {
  const CatalogEntry& container = TablesContainer(db);
  const CatalogEntry* aces_entry = db.FindTable(u"MSysACEs");
  if (!aces_entry) ThrowDamaged(kCatalogTdefPage, "the catalog has no MSysACEs table");

  TableWriter objects(db, change, kCatalogTdefPage);
  const TableDef& catalog = objects.table();
  Columns col(catalog);

  // New objects belong to the database's owner, as Access records it.
  Value owner;
  // Name and type must both match, since another kind of object could carry the same name. The
  // owner is copied as a raw value, without looking inside it.
  for (const Row& row : AllRows(db, catalog)) {
    const auto* n = Get<std::u16string>(row, col[u"Name"]);
    const auto* type = Get<int16_t>(row, col[u"Type"]);
    if (n && *n == u"MSysDb" && type && *type == 2) owner = row.values[col[u"Owner"]];
  }
  // Tested before the first insert, so a catalog without this owner fails with no row added.
  if (IsNull(owner)) ThrowDamaged(kCatalogTdefPage, "the catalog has no owner for MSysDb");

  // Each value starts as NULL; the columns not named below stay so.
  std::vector<Value> values(catalog.columns.size());
  values[col[u"Id"]] = static_cast<int32_t>(tdef_page);
  values[col[u"ParentId"]] = static_cast<int32_t>(container.id);
  values[col[u"Name"]] = std::u16string(name);
  values[col[u"Type"]] = kTableObjectType;
  values[col[u"DateCreate"]] = now;
  values[col[u"DateUpdate"]] = now;
  values[col[u"Owner"]] = owner;
  values[col[u"Flags"]] = int32_t{0};
  values[col[u"LvProp"]] = PropertyBlob::NewJet4().Serialize();
  objects.Insert(std::move(values));

  // The table inherits the container's inheritable entries, except the
  // creator's, with the container's access masks, not inheritable itself:
  // what Access wrote for every user table of the sample databases.
  TableWriter aces(db, change, aces_entry->id);
  const TableDef& aces_def = aces.table();
  Columns ace(aces_def);
  // The entries are all built before the first is inserted, so a missing column is reported before
  // any access row is added.
  std::vector<std::vector<Value>> inherited;
  for (const Row& row : AllRows(db, aces_def)) {
    const auto* object = Get<int32_t>(row, ace[u"ObjectId"]);
    const auto* mask = Get<int32_t>(row, ace[u"ACM"]);
    const auto* inheritable = Get<bool>(row, ace[u"FInheritable"]);
    // Ids are stored signed but compared unsigned, matching the casts used when they are written.
    // A NULL in any of the three columns skips the entry.
    if (!object || static_cast<uint32_t>(*object) != container.id || !mask ||
        *mask == kCreatorAccessMask || !inheritable || !*inheritable)
      continue;
    std::vector<Value> entry(aces_def.columns.size());
    entry[ace[u"ObjectId"]] = static_cast<int32_t>(tdef_page);
    entry[ace[u"SID"]] = row.values[ace[u"SID"]];
    entry[ace[u"ACM"]] = *mask;
    entry[ace[u"FInheritable"]] = false;
    inherited.push_back(std::move(entry));
  }
  for (auto& entry : inherited) aces.Insert(std::move(entry));
}

}  // namespace jet
