#include "schema/jet_binding.h"

#include "jet/page/header.h"
#include "schema/connection_string.h"
#include "util/utf8.h"

namespace schema::jet_platform {

AccessRefusal RefusalOf(jet::ErrorKind kind) {
  switch (kind) {
    case jet::ErrorKind::kInUse: return AccessRefusal::kInUse;
    case jet::ErrorKind::kReadOnly: return AccessRefusal::kReadOnly;
    case jet::ErrorKind::kUnsupportedVersion: return AccessRefusal::kUnsupportedFormat;
    case jet::ErrorKind::kFileNotFound: return AccessRefusal::kFileNotFound;
    case jet::ErrorKind::kNotJetDatabase: return AccessRefusal::kNotDatabase;
    case jet::ErrorKind::kWrongPassword: return AccessRefusal::kWrongPassword;
    case jet::ErrorKind::kNotAFile: return AccessRefusal::kNotAFile;
    case jet::ErrorKind::kDamaged: return AccessRefusal::kDamaged;
    case jet::ErrorKind::kDiskFull: return AccessRefusal::kDiskFull;
    case jet::ErrorKind::kIo: return AccessRefusal::kIo;
    case jet::ErrorKind::kJournalForeign: return AccessRefusal::kJournalForeign;
    case jet::ErrorKind::kJournalUnreadable: return AccessRefusal::kJournalUnreadable;
    case jet::ErrorKind::kTooLarge: return AccessRefusal::kTooLarge;
    case jet::ErrorKind::kExists: return AccessRefusal::kExists;
    default: return AccessRefusal::kNone;
  }
}

std::shared_ptr<jet::Database> OpenDatabase(const HeldDatabaseSlot& held, jet::os::Env& env,
                                            const std::u16string& connection_string) {
  const JetConnectionSettings settings = ParseConnectionString(connection_string);
  if (held && *held && (*held)->data_source == settings.data_source) {
    const std::shared_ptr<jet::Database>& db = (*held)->db;
    EngineCall([&] { jet::RequirePassword(db->header(), settings.database_password); });
    return db;
  }
  const std::string path = util::ToUtf8(settings.data_source);
  jet::OpenOptions options;
  options.password = settings.database_password;
  options.writable = true;
  options.env = &env;
  return EngineCall([&] {
    try {
      return std::shared_ptr<jet::Database>(jet::Database::Open(path, options));
    } catch (const jet::Error& error) {
      // The system refused the file for writing: bind it for reading, so that
      // what can be read still is, and every change fails where it is asked.
      if (error.kind() != jet::ErrorKind::kReadOnly) throw;
      options.writable = false;
      return std::shared_ptr<jet::Database>(jet::Database::Open(path, options));
    }
  });
}

jet::Database& Binding::db() {
  if (!db_) throw DatabaseError("the database is not open: its catalog or connection was released");
  return *db_;
}

const jet::CatalogEntry& FindTableEntry(const jet::Database& db, std::u16string_view name) {
  const jet::CatalogEntry* entry = db.FindTable(name);
  if (!entry) throw DatabaseError("no table named \"" + util::ToUtf8(name) + "\" in the database");
  return *entry;
}

jet::TableDef ReadTableByName(jet::Database& db, std::u16string_view name) {
  // The entry's id is the page where the table's definition starts.
  const uint32_t tdef_page = FindTableEntry(db, name).id;
  return EngineCall([&] { return db.ReadTableDef(tdef_page); });
}

}  // namespace schema::jet_platform
