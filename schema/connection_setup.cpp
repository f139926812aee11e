/*
 * Makes catalogs and connections from connection strings and has the context note each successful
 * open.
 */
#include "schema/connection_setup.h"

#include "schema/connection_string.h"
#include "schema/error_modes.h"

namespace schema {

std::u16string AccessContext::PasswordForm(std::u16string_view database_file) {
  // The password is passed on even when it is empty, so this form has a password key every time,
  // unlike ShortForm.
  return ComposeConnectionString(database_file, current_password_());
}

std::u16string AccessContext::ShortForm(std::u16string_view database_file) {
  return ComposeConnectionString(database_file, std::nullopt);
}

void BindCatalog(AccessContext& access, Catalog& catalog, const std::u16string& connection_string) {
  catalog.SetActiveConnection(connection_string);
  // Reached only if the line above did not throw, so a failed bind leaves the flag as it was.
  access.NoteAccessOpened();
}

std::unique_ptr<Catalog> BindCatalog(AccessContext& access,
                                     const std::u16string& connection_string) {
  std::unique_ptr<Catalog> catalog = access.provider().NewCatalog();
  BindCatalog(access, Existing(catalog), connection_string);
  return catalog;
}

std::unique_ptr<Connection> OpenConnection(AccessContext& access,
                                           const std::u16string& connection_string) {
  std::unique_ptr<Connection> connection = access.provider().NewConnection();
  Existing(connection).Open(connection_string);
  access.NoteAccessOpened();
  return connection;
}

}  // namespace schema
