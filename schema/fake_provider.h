// An in-memory platform for unit tests of everything above the interface.
//
// It holds one database file as plain data (tables, columns, provider
// properties), records every call made on any of its objects in order, and
// fails any chosen call on request. The file's own refusals follow the real
// platform: a missing file, a wrong or missing password, an unbound catalog,
// a missing table or column, a name that exists already. Names are matched
// as Jet matches them, without regard to ASCII letter case.
//
// Statements are not interpreted beyond what the upgrade needs: ALTER TABLE
// ... ALTER COLUMN checks its table and column and records the type text; any
// other statement or query fails when the table after UPDATE, INTO or FROM is
// missing, and otherwise succeeds and is recorded. A query's record count is
// whatever the test put in record_counts (0 if nothing).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schema/error.h"
#include "schema/platform.h"

namespace schema::fake {

struct FakeColumn {
  std::u16string name;
  DataType type = DataType::kVarWChar;
  int32_t defined_size = 0;
  // Every provider property the fake knows, with its value.
  std::map<std::u16string, bool> properties;
  // The type text of the last ALTER COLUMN on this column; empty if none.
  std::u16string altered_to;

  bool Property(const std::u16string& property) const;
};

struct FakeTable {
  std::u16string name;
  std::vector<FakeColumn> columns;

  FakeColumn* FindColumn(std::u16string_view column_name);
};

struct FakeDatabase {
  std::u16string file_name = u"TAVIServer.mdb";
  bool file_present = true;
  std::optional<std::u16string> password;  // none: the file has no password
  std::vector<FakeTable> tables;
  // What the file answers a hold with besides a missing file or a wrong
  // password: kInUse for a file another program has, kReadOnly for one that
  // cannot be written, kUnsupportedFormat for an old format; kNone: held.
  AccessRefusal hold_refusal = AccessRefusal::kNone;
  std::map<std::u16string, int32_t> record_counts;  // by query text
  std::vector<std::u16string> statements;           // every statement that ran, in order

  FakeTable* FindTable(std::u16string_view table_name);
  // A table with columns of the default type, for setting up a test.
  FakeTable& AddTable(const std::u16string& table_name,
                      const std::vector<std::u16string>& column_names = {});
};

// The provider properties a fake column offers, with their defaults.
std::map<std::u16string, bool> DefaultProperties();

struct Call {
  std::string op;      // e.g. "Catalog.Tables.Item"
  std::u16string arg;  // e.g. the table name; empty if the call has none
  bool failed = false;
};

class FakeProvider : public Provider {
 public:
  FakeDatabase& database() { return database_; }

  const std::vector<Call>& calls() const { return calls_; }
  // One line per call: op, then (arg) if any, then " !" if the call failed.
  std::vector<std::string> Trace() const;
  // The same, restricted to the lines that start with `prefix`.
  std::vector<std::string> Trace(std::string_view prefix) const;
  void ClearCalls() { calls_.clear(); }

  // Fails the `nth` call of `op` counted in calls() (1 = the first), or every
  // call of `op` when nth is 0, with a failure of `cause` (kNone: a failure
  // of that call alone).
  void FailCall(std::string op, int nth = 0, AccessRefusal cause = AccessRefusal::kNone);
  // Fails every call of `op` whose argument is `arg`.
  void FailCallWithArgument(std::string op, std::u16string arg);
  // Fails the `n`-th call of any kind counted in calls() (1 = the first).
  void FailCallNumber(size_t n);

  // Bound catalogs plus open connections: now, and the most at any time.
  int open_accesses() const { return open_accesses_; }
  int most_open_accesses() const { return most_open_accesses_; }

  // Records "Provider.HoldDatabase" (the connection string), and on the hold
  // "Hold.BeginBatch", "Hold.CommitBatch" and "Hold.Release". The fake keeps
  // no batch apart: its changes take effect at once.
  bool holding() const { return holding_; }
  std::unique_ptr<DatabaseHold> HoldDatabase(const std::u16string& connection_string) override;
  // Records "Provider.ViewDatabase" (the connection string); the view reads
  // the fake's tables unrecorded.
  std::unique_ptr<DatabaseView> ViewDatabase(const std::u16string& connection_string) override;
  std::unique_ptr<Catalog> NewCatalog() override;
  std::unique_ptr<Table> NewTable() override;
  std::unique_ptr<Column> NewColumn() override;
  std::unique_ptr<Connection> NewConnection() override;
  std::unique_ptr<Recordset> NewRecordset() override;

  // For the fake's own objects.
  // Marks its call failed if the call ends by an exception.
  class [[nodiscard]] CallScope {
   public:
    CallScope(FakeProvider& provider, size_t index);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    FakeProvider& provider_;
    size_t index_;
    int exceptions_at_start_;
  };
  // Records a call; throws DatabaseError if a fault is set for it. Keep the
  // scope for the length of the call.
  CallScope Record(std::string op, std::u16string arg = {});
  // Records a release, which never fails.
  void RecordRelease(std::string op, std::u16string arg = {});
  // Throws DatabaseError unless the connection string opens the file.
  void CheckOpens(const std::u16string& connection_string);
  void RunStatement(const std::u16string& statement);
  FakeTable& TableOrThrow(std::u16string_view table_name);
  FakeColumn& ColumnOrThrow(std::u16string_view table_name, std::u16string_view column_name);
  void AccessOpened();
  void AccessClosed() { --open_accesses_; }
  void HoldReleased() { holding_ = false; }

 private:
  struct Fault {
    std::string op;  // empty: any op
    int nth = 0;
    std::optional<std::u16string> arg;
    size_t call_number = 0;  // 0: not by number
    AccessRefusal cause = AccessRefusal::kNone;
  };
  bool Matches(const Fault& fault, const std::string& op, const std::u16string& arg) const;

  FakeDatabase database_;
  std::vector<Call> calls_;
  std::vector<Fault> faults_;
  int open_accesses_ = 0;
  int most_open_accesses_ = 0;
  bool holding_ = false;
};

}  // namespace schema::fake
