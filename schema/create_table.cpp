/*
 * Names and appends the table object only after the catalog is bound, so a database that cannot be
 * opened never gets as far as creating one.
 */
#include "schema/create_table.h"

#include <memory>

#include "schema/error.h"
#include "schema/error_modes.h"

namespace schema {

void CreateTable(AccessContext& access, const std::u16string& database_file,
                 const std::u16string& table) {
  std::unique_ptr<Catalog> catalog;
  std::unique_ptr<Table> made;
  try {
    catalog = access.provider().NewCatalog();
    BindCatalog(access, Existing(catalog), access.PasswordForm(database_file));
    made = access.provider().NewTable();
    Existing(made).SetName(table);
    catalog->AppendTable(*made);
  } catch (const DatabaseError&) {
    // Return-on-error: the failure ends the call quietly.
  }
  // Explicit resets fix the release order; at scope exit the table object, declared last, would go
  // first.
  catalog.reset();
  made.reset();
}

}  // namespace schema
