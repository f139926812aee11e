#include "schema/jet_binding.h"

#include "schema/connection_string.h"
#include "schema/utf8.h"

namespace schema::jet_platform {

std::unique_ptr<jet::Database> OpenDatabase(const std::u16string& connection_string) {
  const JetConnectionSettings settings = ParseConnectionString(connection_string);
  const std::string path = ToUtf8(settings.data_source);
  jet::OpenOptions options;
  options.password = settings.database_password;
  options.writable = true;
  return EngineCall([&] {
    try {
      return jet::Database::Open(path, options);
    } catch (const jet::Error& error) {
      // The system refused the file for writing: bind it for reading, so that
      // what can be read still is, and every change fails where it is asked.
      if (error.kind() != jet::ErrorKind::kIo) throw;
      options.writable = false;
      return jet::Database::Open(path, options);
    }
  });
}

jet::Database& Binding::db() {
  if (!db_) throw DatabaseError("the database is not open: its catalog or connection was released");
  return *db_;
}

const jet::CatalogEntry& FindTableEntry(const jet::Database& db, std::u16string_view name) {
  const jet::CatalogEntry* entry = db.FindTable(name);
  if (!entry) throw DatabaseError("no table named \"" + ToUtf8(name) + "\" in the database");
  return *entry;
}

jet::TableDef ReadTableByName(jet::Database& db, std::u16string_view name) {
  const uint32_t tdef_page = FindTableEntry(db, name).id;
  return EngineCall([&] { return db.ReadTableDef(tdef_page); });
}

}  // namespace schema::jet_platform
