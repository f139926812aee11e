// Every access to the database file starts here: a catalog is bound or a
// connection is opened with a connection string, and the access context
// notes that the file was reached.
//
// An AccessContext belongs to one run: it carries the platform that makes the
// objects, reads the password box afresh for every password-form string, and
// remembers whether any access of the run opened the file, so the run can
// tell "finished" from "the database could not be reached".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "schema/platform.h"

namespace schema {

class AccessContext {
 public:
  AccessContext(Provider& provider, std::function<std::u16string()> current_password)
      : provider_(provider), current_password_(std::move(current_password)) {}

  Provider& provider() { return provider_; }

  // The password form for `database_file`, with the password as it reads now.
  std::u16string PasswordForm(std::u16string_view database_file);
  // The short form for `database_file`: no password key at all.
  std::u16string ShortForm(std::u16string_view database_file);

  // True once any catalog was bound or any connection opened through this context.
  bool AnyAccessOpened() const { return any_access_opened_; }
  void NoteAccessOpened() { any_access_opened_ = true; }

 private:
  Provider& provider_;
  std::function<std::u16string()> current_password_;
  bool any_access_opened_ = false;
};

// Binds a catalog that already exists; for a routine that creates the catalog
// and binds it in two separate actions. Throws DatabaseError if the file
// cannot be opened.
void BindCatalog(AccessContext& access, Catalog& catalog, const std::u16string& connection_string);

// A new catalog bound to the file. Throws DatabaseError if it cannot be
// created or bound; the catalog is released then.
std::unique_ptr<Catalog> BindCatalog(AccessContext& access,
                                     const std::u16string& connection_string);

// A new, open connection. Throws DatabaseError if it cannot be created or
// opened; the connection is released then. The user closes it, then releases it.
std::unique_ptr<Connection> OpenConnection(AccessContext& access,
                                           const std::u16string& connection_string);

}  // namespace schema
