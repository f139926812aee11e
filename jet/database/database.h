// A Jet 3 or Jet 4 database opened for reading: its header, its catalog and
// the definitions and rows of its tables.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/base/value.h"
#include "jet/os/env.h"
#include "jet/os/file_lock.h"
#include "jet/page/header.h"
#include "jet/page/spill_budget.h"
#include "jet/page/table_def.h"

namespace jet {

// The engine's own types behind a database (database_internal.h).
class Batch;
class Change;
class Pager;

struct OpenOptions {
  // No value: no password given at all (a database with a password then
  // refuses to open). A value, also an empty one: the password to check.
  std::optional<std::u16string> password;
  // Pages the cache keeps; tests use a tiny cache to exercise eviction.
  size_t cache_pages = 256;
  // Open the file for changes too. An interrupted change of an earlier
  // process is rolled back first. The writer's lock is taken at once when it
  // is free, and kept; while another program holds it, damage found is taken
  // for that program's change under way: Error(kInUse). A file whose
  // structure is damaged (structure_check.h) is refused by the first
  // BeginChange, before anything is written. Without it, the database is read as it was
  // before such a change: rolled back first when the file may be written,
  // else read through the journal's original pages; refused (kInUse) while
  // another program is changing it (journal_overlay.h).
  bool writable = false;
  // Pages a change holds in memory before it spills (change.h); tests lower
  // it to spill small changes.
  size_t spill_budget_pages = kSpillBudgetPages;
  // How long the open waits for a change of another program to end, and a
  // change of this database for its readers to finish, before either is
  // refused with Error(kInUse) (file_lock.h). Every open holds the file
  // shared against changes until it is closed; tests shorten the wait.
  std::chrono::milliseconds lock_wait = kDefaultLockWait;
  // Where the file, its journal and its lock file are, and the clock that
  // stamps schema changes: the platform's own, or one a test gives this
  // database alone (a fault-injecting or in-memory Env). It must outlive the
  // database.
  os::Env* env = &os::DefaultEnv();
};

// One object (row) of MSysObjects.
struct CatalogEntry {
  std::u16string name;
  uint32_t id = 0;  // the TDEF page for local tables
  uint32_t parent_id = 0;
  int16_t type = 0;  // 1 = local table
  uint32_t flags = 0;
  bool is_system = false;  // MSys*, or flagged as a system object
  RowPointer location;     // the MSysObjects row
};

// One live row as stored: its header slot and its values in column display order.
struct Row {
  RowPointer location;
  std::vector<Value> values;
};

class Database {
 public:
  // Throws Error with kFileNotFound, kNotJetDatabase, kUnsupportedVersion,
  // kWrongPassword, kDamaged, or kInUse (see `writable`). Never creates a
  // file; changes one only to undo an interrupted change.
  static std::unique_ptr<Database> Open(const std::string& path, const OpenOptions& options = {});

  ~Database();

  const Header& header() const { return header_; }

  // Local tables (type 1) of the catalog, in catalog order.
  const std::vector<CatalogEntry>& Tables() const { return tables_; }
  // By name, as Jet compares names (ASCII letters case-insensitive); nullptr if absent.
  const CatalogEntry* FindTable(std::u16string_view name) const;
  // Every row of MSysObjects (tables, queries, containers, ...), in catalog order.
  const std::vector<CatalogEntry>& CatalogObjects() const { return objects_; }

  // Throws Error(kDamaged) naming the page for a broken definition.
  TableDef ReadTableDef(uint32_t tdef_page);

  // The table's data pages as its owned-pages usage map lists them, ascending.
  std::vector<uint32_t> DataPages(const TableDef& table);

  // Calls `visit` for every live row of the table in page order; a moved row
  // is reported once, at its header slot. Stop early by returning false.
  // With `columns` (one flag per column in display order) only those columns
  // are decoded; the others are NULL, and their long values are not read.
  // With `long_values`, the values of MEMO and OLE columns are read
  // by it instead of by ReadLongValue.
  void ScanRows(const TableDef& table, const std::function<bool(const Row&)>& visit,
                const std::vector<bool>* columns = nullptr,
                const LongValueReader* long_values = nullptr);

  // Makes this database, opened `writable`, the only writer of its file
  // until it is closed, as LockForWriting (file_lock.h) does: Error(kInUse)
  // naming what was found when another program uses it.
  void HoldWriterLock();
  // Reads the catalog again, after a change that added or renamed tables;
  // within a change, as the change has it. When a read fails the catalog
  // read before stays.
  void ReloadCatalog();
  const std::string& path() const { return path_; }

  // Reads a long value (MEMO / OLE) from a column's stored bytes: the 12-byte
  // header, followed by the data itself when it is stored inline, so pass the
  // whole column slot. Throws Error(kDamaged) for a broken or looping chain.
  Bytes ReadLongValue(std::span<const uint8_t> header12);

 private:
  friend Pager& PagerOf(Database& db);
  friend os::Env& EnvOf(Database& db);
  friend std::unique_ptr<Change> BeginChange(Database& db);
  friend Batch*& OpenBatchOf(Database& db);

  Database() = default;
  // Open's steps once the file is open: its header, password (unless not
  // `check_password`), pager and catalog.
  static std::unique_ptr<Database> FromFile(std::unique_ptr<os::File> file, const std::string& path,
                                            const OpenOptions& options, bool another_writer,
                                            bool check_password);
  // The sign a database shows of a change to its rows cut short (a table
  // definition marked kTableTypeUnderChange), read from `file` as it is:
  // what decides whether a journal that cannot be read whole is kept.
  static std::optional<std::string> FindChangeUnderWay(os::File& file);
  void LoadCatalog();
  Bytes ReadLongValueOf(std::span<const uint8_t> slot, uint32_t row_page);

  std::string path_;
  bool writable_ = false;
  bool structure_checked_ = false;  // by the first BeginChange
  size_t spill_budget_pages_ = kSpillBudgetPages;
  std::chrono::milliseconds lock_wait_ = kDefaultLockWait;
  Header header_;
  std::unique_ptr<Pager> pager_;
  // The batch open on this database (jet/table/batch.h), or nullptr.
  Batch* open_batch_ = nullptr;
  std::vector<CatalogEntry> tables_;
  std::vector<CatalogEntry> objects_;
};

}  // namespace jet
