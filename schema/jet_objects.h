// The objects of the engine-backed platform (jet_provider.h). Private to it.
#pragma once

#include <memory>

#include "schema/platform.h"

namespace schema::jet_platform {

std::unique_ptr<Catalog> MakeCatalog();
std::unique_ptr<Table> MakeNewTable();
std::unique_ptr<Column> MakeNewColumn();
std::unique_ptr<Connection> MakeConnection();
std::unique_ptr<Recordset> MakeRecordset();

}  // namespace schema::jet_platform
