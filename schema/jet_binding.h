// The engine-backed platform's hold on one database file, shared by a catalog
// (or connection) and every object reached through it, and the translation of
// engine failures into the platform's one error type.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/table_def.h"
#include "schema/error.h"

namespace schema::jet_platform {

// Runs `action`, turning a jet::Error into a DatabaseError with its message.
template <typename Action>
decltype(auto) EngineCall(Action&& action) {
  try {
    return std::forward<Action>(action)();
  } catch (const jet::Error& error) {
    throw DatabaseError(error.what());
  }
}

// Parses the connection string (Provider must be the Jet OLE DB 4.0 one) and
// opens its Data Source with its database password, or with none when the
// string has no password key. Throws DatabaseError.
std::unique_ptr<jet::Database> OpenDatabase(const std::u16string& connection_string);

// The open database of one catalog or connection. The owner ends the access
// with Release(); objects that still hold the binding then fail on use.
class Binding {
 public:
  explicit Binding(std::unique_ptr<jet::Database> db) : db_(std::move(db)) {}

  // Throws DatabaseError once released.
  jet::Database& db();
  void Release() { db_.reset(); }

 private:
  std::unique_ptr<jet::Database> db_;
};

// The local table named `name` as Jet compares names, and its definition.
// Throws DatabaseError when there is none.
const jet::CatalogEntry& FindTableEntry(const jet::Database& db, std::u16string_view name);
jet::TableDef ReadTableByName(jet::Database& db, std::u16string_view name);

}  // namespace schema::jet_platform
