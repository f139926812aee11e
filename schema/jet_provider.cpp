#include "schema/jet_provider.h"

#include "schema/jet_objects.h"

namespace schema {

std::unique_ptr<Catalog> JetProvider::NewCatalog() { return jet_platform::MakeCatalog(); }
std::unique_ptr<Table> JetProvider::NewTable() { return jet_platform::MakeNewTable(); }
std::unique_ptr<Column> JetProvider::NewColumn() { return jet_platform::MakeNewColumn(); }
std::unique_ptr<Connection> JetProvider::NewConnection() { return jet_platform::MakeConnection(); }
std::unique_ptr<Recordset> JetProvider::NewRecordset() { return jet_platform::MakeRecordset(); }

}  // namespace schema
