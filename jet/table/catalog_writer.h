// Catalog changes that go with schema changes: the MSysObjects row and the
// MSysACEs rows of a new table, and the property blob (LvProp) and DateUpdate
// of an existing table's MSysObjects row. Every row goes through TableWriter,
// so the catalog's indexes (ParentIdName, Id; ObjectId) stay exact.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "jet/base/value.h"
#include "jet/database/database.h"
#include "jet/os/clock.h"  // LocalNow, for the `now` of the calls below
#include "jet/page/change.h"
#include "jet/table/properties.h"

namespace jet {

// MSysObjects rows of the fixed containers.
constexpr uint32_t kRootContainerId = 0x0F000000;
constexpr int16_t kTableObjectType = 1;

// The "Tables" container (a child of the root container named "Tables").
// Throws Error(kDamaged) when the catalog has none.
const CatalogEntry& TablesContainer(const Database& db);

// The table's property blob; no value when its LvProp is NULL. Throws
// Error(kDamaged) for a blob that does not parse.
std::optional<PropertyBlob> ReadTableProperties(Database& db, const CatalogEntry& table);

// Rewrites the table's MSysObjects row with DateUpdate = `now` and, when
// `properties` is given, LvProp = its bytes.
void UpdateTableEntry(Database& db, Change& change, const CatalogEntry& table,
                      const PropertyBlob* properties, DateTime now);

// Registers a new local table whose definition starts at `tdef_page`: its
// MSysObjects row (Id = the TDEF page, ParentId = the Tables container, Type
// 1, Flags 0, both dates `now`, Owner = MSysDb's owner, LvProp = an empty
// blob) and its MSysACEs rows. Throws what TableWriter throws, among them
// Error(kUnsupported) when the name's ParentIdName key cannot be encoded
// under the database's sort order.
void RegisterTable(Database& db, Change& change, uint32_t tdef_page, std::u16string_view name,
                   DateTime now);

}  // namespace jet
