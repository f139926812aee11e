/*
 * Passes each request on to the jet_platform functions, giving holds, catalogs and connections the
 * one shared slot through which they reach a held database; views, new tables, new columns and
 * recordsets are made without it.
 */
#include "schema/jet_provider.h"

#include "schema/jet_objects.h"

namespace schema {

// The slot exists from the start, with nothing in it: HoldDatabase looks inside it without testing
// the pointer.
JetProvider::JetProvider(size_t spill_budget_pages, jet::os::Env& env)
    : spill_budget_pages_(spill_budget_pages),
      env_(env),
      held_(std::make_shared<std::optional<jet_platform::HeldDatabase>>()) {}

std::unique_ptr<DatabaseHold> JetProvider::HoldDatabase(const std::u16string& connection_string) {
  return jet_platform::HoldDatabase(held_, env_, connection_string, spill_budget_pages_);
}
std::unique_ptr<DatabaseView> JetProvider::ViewDatabase(const std::u16string& connection_string) {
  return jet_platform::ViewDatabase(env_, connection_string);
}
std::unique_ptr<Catalog> JetProvider::NewCatalog() {
  return jet_platform::MakeCatalog(held_, env_);
}
std::unique_ptr<Table> JetProvider::NewTable() { return jet_platform::MakeNewTable(); }
std::unique_ptr<Column> JetProvider::NewColumn() { return jet_platform::MakeNewColumn(); }
std::unique_ptr<Connection> JetProvider::NewConnection() {
  return jet_platform::MakeConnection(held_, env_);
}
std::unique_ptr<Recordset> JetProvider::NewRecordset() { return jet_platform::MakeRecordset(); }

}  // namespace schema
