// Opening a database: file, header, password, pager, catalog.
#include "jet/database/database.h"

#include <vector>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/database/database_internal.h"
#include "jet/database/structure_check.h"
#include "jet/os/env.h"
#include "jet/os/file_lock.h"
#include "jet/page/format.h"
#include "jet/page/tdef.h"
#include "jet/storage/journal.h"
#include "jet/storage/journal_overlay.h"

namespace jet {

namespace {

// A file the caller keeps open, read through for a while; writes refused.
class BorrowedFile final : public os::File {
 public:
  explicit BorrowedFile(os::File& file) : File(file.path(), file.env()), file_(file) {}
  size_t ReadAt(uint64_t offset, std::span<uint8_t> buf) override {
    return file_.ReadAt(offset, buf);
  }
  void WriteAt(uint64_t, std::span<const uint8_t>) override { Refuse(); }
  void Sync() override { Refuse(); }
  uint64_t Size() override { return file_.Size(); }
  void Truncate(uint64_t) override { Refuse(); }
  os::WriterLock TryLockForWriting() override { Refuse(); }
  // The locks are the caller's handle's: this view takes none.
  bool TrySetRangeLock(os::RangeLock) override { Refuse(); }

 private:
  [[noreturn]] void Refuse() const {
    throw Error(ErrorKind::kReadOnly, path() + " is only read here");
  }
  os::File& file_;
};

}  // namespace

std::unique_ptr<Database> Database::Open(const std::string& path, const OpenOptions& options) {
  std::unique_ptr<os::File> file;
  // While another program holds the writer's lock, a change of its may be
  // half written as we read: damage found then is its change under way.
  bool another_writer = false;
  if (options.writable) {
    RecoverHotJournal(*options.env, path, 0, options.lock_wait, &FindChangeUnderWay);
    file = options.env->Open(path, os::OpenMode::kReadWrite);
    // Read as a reader reads, until a change makes this handle the only one.
    LockForReading(*file, path, options.lock_wait);
    // The lock, once taken, is kept: a change takes it anyway.
    another_writer = file->TryLockForWriting() != os::WriterLock::kTaken;
    // A journal left by a writer that died since the recovery above.
    if (!another_writer) RecoverHotJournal(*file, path, 0, options.lock_wait, &FindChangeUnderWay);
  } else {
    file = OpenForReading(*options.env, path, options.lock_wait, &FindChangeUnderWay);
  }
  return FromFile(std::move(file), path, options, another_writer, true);
}

std::unique_ptr<Database> Database::FromFile(std::unique_ptr<os::File> file,
                                             const std::string& path, const OpenOptions& options,
                                             bool another_writer, bool check_password) {
  std::vector<uint8_t> probe(kHeaderProbeSize);
  probe.resize(file->ReadAt(0, probe));
  JetVersion version = ProbeVersion(probe);

  uint32_t page_size = OffsetsFor(version).page_size;
  uint64_t size = file->Size();
  if (size % page_size != 0)
    ThrowDamaged("file size " + std::to_string(size) + " is not a whole number of " +
                 std::to_string(page_size) + "-byte pages");
  if (size < uint64_t{page_size} * (kCatalogTdefPage + 1))
    ThrowDamaged("file of " + std::to_string(size) + " bytes is too short to hold the catalog");

  Header header = DecodeHeader(probe);
  if (check_password) RequirePassword(header, options.password);

  std::unique_ptr<Database> db(new Database());
  db->path_ = path;
  db->writable_ = options.writable;
  db->spill_budget_pages_ = options.spill_budget_pages;
  db->lock_wait_ = options.lock_wait;
  db->header_ = header;
  db->pager_ =
      std::make_unique<Pager>(std::move(file), page_size, header.database_key, options.cache_pages);
  try {
    db->pager_->Read(0);
    db->LoadCatalog();
  } catch (const Error& e) {
    if (another_writer && e.kind() == ErrorKind::kDamaged)
      throw Error(ErrorKind::kInUse, path + " is in use: another program is changing it (" +
                                         std::string(e.what()) + ")");
    throw;
  }
  return db;
}

// Asked only when the journal cannot be read whole, so the cost (the catalog
// and one page per table) does not matter. A catalog that cannot be read is
// taken as a sign too: a change cut short may have left it so, and keeping
// the journal then loses nothing.
std::optional<std::string> Database::FindChangeUnderWay(os::File& file) {
  std::unique_ptr<Database> db;
  try {
    db = FromFile(std::make_unique<BorrowedFile>(file), file.path(), {}, false, false);
  } catch (const Error& e) {
    if (e.kind() != ErrorKind::kDamaged) return std::nullopt;
    return std::string("its catalog cannot be read: ") + e.what();
  }
  const uint16_t type_offset = OffsetsFor(db->header_.version).tdef_table_type;
  for (const CatalogEntry& table : db->Tables()) {
    try {
      const PageRef page = db->pager_->Read(table.id);
      if ((*page)[0] == page_type::kTableDef && (*page)[type_offset] == kTableTypeUnderChange)
        return "the definition of table " + ToUtf8(table.name) +
               " is marked as in the middle of a change to its rows";
    } catch (const Error&) {
      // A table whose definition cannot be read tells nothing here.
    }
  }
  return std::nullopt;
}

Database::~Database() = default;

Pager& PagerOf(Database& db) { return *db.pager_; }

os::Env& EnvOf(Database& db) { return db.pager_->file().env(); }

std::unique_ptr<Change> BeginChange(Database& db) {
  if (db.header_.IsJet3())
    throw Error(ErrorKind::kReadOnly, "Jet 3 databases are read only: " + db.path_);
  if (!db.writable_)
    throw Error(ErrorKind::kReadOnly, "the database was opened for reading only: " + db.path_);
  auto change =
      std::make_unique<Change>(*db.pager_, db.path_, db.spill_budget_pages_, db.lock_wait_);
  // A change relies on the pages the catalog names; on a file where they are
  // broken it would write over other tables' pages. Checked here, with the
  // writer's lock held and nothing staged yet, rather than at the open: an
  // open that changes nothing then reads no usage map, and no other writer
  // can be half way through a change of its own while the check reads.
  // Once is enough: every later change starts from what this handle wrote.
  if (!db.structure_checked_) {
    RequireSoundStructure(db);
    db.structure_checked_ = true;
  }
  return change;
}

Batch*& OpenBatchOf(Database& db) { return db.open_batch_; }

void Database::HoldWriterLock() { LockForWriting(pager_->file(), path_); }

void Database::ReloadCatalog() {
  std::vector<CatalogEntry> tables = std::move(tables_);
  std::vector<CatalogEntry> objects = std::move(objects_);
  tables_.clear();
  objects_.clear();
  try {
    LoadCatalog();
  } catch (...) {
    tables_ = std::move(tables);
    objects_ = std::move(objects);
    throw;
  }
}

TableDef Database::ReadTableDef(uint32_t tdef_page) {
  return ReadTableDefinition(*pager_, tdef_page, header_);
}

}  // namespace jet
