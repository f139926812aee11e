// Connections and result sets of the engine-backed platform.
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "jet/sql/sql_execute.h"
#include "jet/sql/sql_parser.h"
#include "jet/sql/sql_select.h"
#include "schema/error.h"
#include "schema/jet_binding.h"
#include "schema/jet_objects.h"

namespace schema::jet_platform {
namespace {

class ConnectionObject : public Connection {
 public:
  ConnectionObject(HeldDatabaseSlot held, jet::os::Env& env) : held_(std::move(held)), env_(env) {}
  ~ConnectionObject() override {
    if (binding_) binding_->Release();
  }

  void Open(const std::u16string& connection_string) override {
    if (binding_) throw DatabaseError("the connection is open already");
    binding_ = std::make_unique<Binding>(OpenDatabase(held_, env_, connection_string));
  }

  // The engine runs the statement as one change: a statement that fails
  // leaves the file as it was.
  void Execute(const std::u16string& statement) override {
    jet::Database& db = Opened().db();
    EngineCall([&] { jet::sql::Execute(db, statement); });
  }

  void Close() override {
    Opened().Release();
    binding_.reset();
  }

  // Throws DatabaseError unless open.
  Binding& Opened() const {
    if (!binding_) throw DatabaseError("the connection is not open");
    return *binding_;
  }

 private:
  HeldDatabaseSlot held_;
  jet::os::Env& env_;
  std::unique_ptr<Binding> binding_;
};

// The rows of one SELECT, found when the result set is opened and kept as a
// keyset: the record count is exact from the start.
class RecordsetObject : public Recordset {
 public:
  void Open(const std::u16string& query, Connection& connection, CursorType, LockType) override {
    if (result_) throw DatabaseError("the result set is open already");
    auto* ours = dynamic_cast<ConnectionObject*>(&connection);
    if (!ours) throw DatabaseError("a result set opens only over a connection of this platform");
    jet::Database& db = ours->Opened().db();
    result_ = EngineCall([&] {
      jet::sql::Statement statement = jet::sql::Parse(query);
      auto* select = std::get_if<jet::sql::SelectStatement>(&statement);
      if (!select) throw DatabaseError("a result set opens on a SELECT statement only");
      return jet::sql::Select(db, *select);
    });
  }

  int32_t RecordCount() override {
    const size_t count = Result().RecordCount();
    constexpr size_t kMost = static_cast<size_t>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(count < kMost ? count : kMost);
  }

  void Close() override {
    Result();
    result_.reset();
  }

 private:
  const jet::sql::ResultSet& Result() const {
    if (!result_) throw DatabaseError("the result set is not open");
    return *result_;
  }

  std::optional<jet::sql::ResultSet> result_;
};

}  // namespace

std::unique_ptr<Connection> MakeConnection(HeldDatabaseSlot held, jet::os::Env& env) {
  return std::make_unique<ConnectionObject>(std::move(held), env);
}
std::unique_ptr<Recordset> MakeRecordset() { return std::make_unique<RecordsetObject>(); }

}  // namespace schema::jet_platform
