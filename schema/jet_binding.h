// The engine-backed platform's hold on one database file, shared by a catalog
// (or connection) and every object reached through it, and the translation of
// engine failures into the platform's one error type.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "jet/base/error.h"
#include "jet/database/database.h"
#include "jet/page/table_def.h"
#include "schema/error.h"

namespace schema::jet_platform {

// The refusal a failure of the engine to reach the file stands for.
AccessRefusal RefusalOf(jet::ErrorKind kind);

// Runs `action`, turning a jet::Error into a DatabaseError with its message
// and, for a file that could not be reached, the refusal.
template <typename Action>
decltype(auto) EngineCall(Action&& action) {
  try {
    return std::forward<Action>(action)();
  } catch (const jet::RowValueError& error) {
    throw DatabaseError(error.what(), AccessRefusal::kValueTooLong, error.row_key());
  } catch (const jet::Error& error) {
    throw DatabaseError(error.what(), RefusalOf(error.kind()));
  }
}

// The database a run holds (platform.h, DatabaseHold), shared by every
// catalog and connection of one provider that names its file meanwhile.
struct HeldDatabase {
  std::u16string data_source;  // as the connection string gave it
  std::shared_ptr<jet::Database> db;
};
using HeldDatabaseSlot = std::shared_ptr<std::optional<HeldDatabase>>;

// Parses the connection string (Provider must be the Jet OLE DB 4.0 one) and
// opens its Data Source with its database password, or with none when the
// string has no password key. A Data Source that the run holds is not opened
// again: the held database is shared once the password is checked as an open
// would. The database is opened in `env`. Throws DatabaseError.
std::shared_ptr<jet::Database> OpenDatabase(const HeldDatabaseSlot& held, jet::os::Env& env,
                                            const std::u16string& connection_string);

// The open database of one catalog or connection. The owner ends the access
// with Release(); objects that still hold the binding then fail on use.
class Binding {
 public:
  explicit Binding(std::shared_ptr<jet::Database> db) : db_(std::move(db)) {}

  // Throws DatabaseError once released.
  jet::Database& db();
  void Release() { db_.reset(); }

 private:
  std::shared_ptr<jet::Database> db_;
};

// The local table named `name` as Jet compares names, and its definition.
// Throws DatabaseError when there is none.
const jet::CatalogEntry& FindTableEntry(const jet::Database& db, std::u16string_view name);
jet::TableDef ReadTableByName(jet::Database& db, std::u16string_view name);

}  // namespace schema::jet_platform
