// The objects of the engine-backed platform (jet_provider.h). Private to it.
#pragma once

#include <memory>
#include <string>

#include "schema/jet_binding.h"
#include "schema/platform.h"

namespace schema::jet_platform {

// Each opens its databases in `env`, which must outlive it.
std::unique_ptr<Catalog> MakeCatalog(HeldDatabaseSlot held, jet::os::Env& env);
std::unique_ptr<Table> MakeNewTable();
std::unique_ptr<Column> MakeNewColumn();
std::unique_ptr<Connection> MakeConnection(HeldDatabaseSlot held, jet::os::Env& env);
std::unique_ptr<Recordset> MakeRecordset();
std::unique_ptr<DatabaseView> ViewDatabase(jet::os::Env& env,
                                           const std::u16string& connection_string);
std::unique_ptr<DatabaseHold> HoldDatabase(const HeldDatabaseSlot& held, jet::os::Env& env,
                                           const std::u16string& connection_string,
                                           size_t spill_budget_pages);

}  // namespace schema::jet_platform
