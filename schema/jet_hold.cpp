// The engine-backed platform's hold on the database of a run.
#include <memory>
#include <optional>
#include <string>

#include "jet/database/database_check.h"
#include "jet/table/batch.h"
#include "schema/connection_string.h"
#include "schema/jet_objects.h"
#include "schema/jet_types.h"
#include "util/utf8.h"

namespace schema::jet_platform {
namespace {

// What a view and a hold read of the file: its tables, and a column's shape
// as the provider reports it.
template <typename Access>
class EngineReads : public Access {
 public:
  using ColumnShape = DatabaseView::ColumnShape;
  // The derived class supplies db(), so the same two reads serve a view's own database and the one
  // in the hold's slot.
  bool HasTable(const std::u16string& table) override { return db().FindTable(table) != nullptr; }
  std::optional<ColumnShape> FindColumn(const std::u16string& table,
                                        const std::u16string& column) override {
    // A missing table is answered here, before its definition is read by name: to the caller it is
    // the same empty result as a missing column.
    if (!db().FindTable(table)) return std::nullopt;
    const jet::TableDef definition = ReadTableByName(db(), table);
    const jet::Column* stored = definition.FindColumn(column);
    if (!stored) return std::nullopt;
    // Text is reported in characters, and Jet 3 keeps one byte per character where Jet 4 keeps
    // two, so the size depends on the file's format.
    return ColumnShape{ReportedType(stored->type),
                       ReportedDefinedSize(*stored, db().header().IsJet3())};
  }

 protected:
  virtual jet::Database& db() = 0;
};

class HoldObject : public EngineReads<DatabaseHold> {
 public:
  explicit HoldObject(HeldDatabaseSlot held) : held_(std::move(held)) {}
  // The batch works on the held database, so it goes first. Left to the member's own destruction,
  // it would outlive the emptying of the slot. Emptying the slot is what lets the provider hold a
  // database again.
  ~HoldObject() override {
    batch_.reset();
    held_->reset();
  }

  void BeginBatch() override {
    if (batch_) throw DatabaseError("a batch is open already");
    // If this throws, batch_ stays null and no batch counts as open.
    batch_ = EngineCall([&] { return std::make_unique<jet::Batch>(db()); });
  }

  // Destroying a batch that was not committed drops its changes; with none open this does nothing.
  void AbandonBatch() override { batch_.reset(); }

  void CheckWholeFile() override {
    const jet::DatabaseCheckReport report = EngineCall([&] { return jet::CheckDatabase(db()); });
    if (report.ok()) return;
    std::string first = report.problems.empty() ? "" : report.problems.front();
    // A problem of the file as a whole is named first; otherwise the first table that fails, with
    // its first problem. With no file problem, Orders sound and Items listing "x" and "y", the
    // message ends in "Items: x".
    for (const jet::TableCheck& table : report.tables)
      if (first.empty() && !table.ok())
        first = util::ToUtf8(table.name) + ": " + table.problems.front();
    throw DatabaseError("the database is damaged: " + first, AccessRefusal::kDamaged);
  }

  void CommitBatch() override {
    if (!batch_) throw DatabaseError("no batch is open");
    // Moved out before the commit, so batch_ is null whether Commit returns or throws, and
    // BeginBatch can be called again after a failure.
    std::unique_ptr<jet::Batch> batch = std::move(batch_);
    try {
      batch->Commit();
    } catch (const jet::Error& error) {
      // A read-only folder is found out only when the journal is created.
      throw DatabaseError(error.what(), RefusalOf(error.kind()));
    }
  }

 private:
  jet::Database& db() override { return *(*held_)->db; }

  // Shared with the provider, which hands the same slot to its catalogs and connections.
  HeldDatabaseSlot held_;
  // Null means that no batch is open; BeginBatch and CommitBatch go by this.
  std::unique_ptr<jet::Batch> batch_;
};

// A database opened for reading only, to tell what it holds.
class ViewObject : public EngineReads<DatabaseView> {
 public:
  explicit ViewObject(std::unique_ptr<jet::Database> db) : db_(std::move(db)) {}

 private:
  jet::Database& db() override { return *db_; }

  // Owned by the view alone and not put in the provider's slot, so a view neither needs nor blocks
  // a hold.
  std::unique_ptr<jet::Database> db_;
};

}  // namespace

std::unique_ptr<DatabaseView> ViewDatabase(jet::os::Env& env,
                                           const std::u16string& connection_string) {
  const JetConnectionSettings settings = ParseConnectionString(connection_string);
  jet::OpenOptions options;
  options.password = settings.database_password;
  options.env = &env;
  return EngineCall([&] {
    return std::make_unique<ViewObject>(
        jet::Database::Open(util::ToUtf8(settings.data_source), options));
  });
}

// The slot is filled only after the open, the format check and the lock have all succeeded. A
// failure before that leaves it empty, and the local pointer releases the database.
std::unique_ptr<DatabaseHold> HoldDatabase(const HeldDatabaseSlot& held, jet::os::Env& env,
                                           const std::u16string& connection_string,
                                           size_t spill_budget_pages) {
  if (*held) throw DatabaseError("the provider holds a database already");
  const JetConnectionSettings settings = ParseConnectionString(connection_string);
  const std::string path = util::ToUtf8(settings.data_source);
  jet::OpenOptions options;
  options.password = settings.database_password;
  options.writable = true;
  options.env = &env;
  if (spill_budget_pages != 0) options.spill_budget_pages = spill_budget_pages;
  std::shared_ptr<jet::Database> db;
  try {
    db = jet::Database::Open(path, options);
    if (db->header().IsJet3() || db->header().IsEncoded())
      throw DatabaseError("the database is of a format that is not changed: " + path,
                          AccessRefusal::kUnsupportedFormat);
    // The writer's lock, taken now and kept until the hold ends.
    db->HoldWriterLock();
  } catch (const jet::Error& error) {
    // The refusal is carried along with the message, so that the caller can tell causes such as a
    // wrong password or a file in use apart.
    throw DatabaseError(error.what(), RefusalOf(error.kind()));
  }
  *held = HeldDatabase{settings.data_source, std::move(db)};
  return std::make_unique<HoldObject>(held);
}

}  // namespace schema::jet_platform
