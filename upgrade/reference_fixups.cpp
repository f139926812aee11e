#include "upgrade/reference_fixups.h"

#include <memory>
#include <string_view>
#include <utility>

#include "schema/error_modes.h"
#include "upgrade/run_names.h"

namespace upgrade {
namespace {

// Sent exactly as written: nothing from the operator or the file goes into them.
constexpr char16_t kFixInvoicePrepaid[] =
    u"UPDATE HDS_Invoice SET type_code='1' WHERE ID=2 AND type='元払'";
constexpr char16_t kCheckInvoiceCollect[] =
    u"SELECT ID, type, type_code From HDS_Invoice WHERE ID=2 AND type='着払'";
constexpr char16_t kAddInvoiceCollect[] =
    u"INSERT INTO HDS_Invoice (ID, type, type_code) VALUES (2,'着払', '2')";
constexpr char16_t kFixTimeUnspecified[] =
    u"UPDATE HDS_Time SET time_code='0' WHERE (ID=1 AND time_zone='指定なし')";
constexpr char16_t kFixTypeNormal[] =
    u"UPDATE HDS_Type SET type_code='0' WHERE (ID=1 AND type='通常')";

// Runs one fix-up action in continue-on-error mode and notes its failure
// against the table it corrects.
class FixupLog {
 public:
  template <typename Action>
  void Attempt(std::u16string_view table, Action&& action) {
    const schema::DroppedFailures dropped;
    schema::ContinueOnError(std::forward<Action>(action));
    if (!dropped.errors().empty())
      failures_.push_back({std::u16string(table), dropped.errors().front()});
  }
  // Without a connection every fix-up fails for that one reason, told once.
  std::vector<FixupFailure> Take() {
    if (!failures_.empty() && failures_.front().table.empty())
      failures_.erase(failures_.begin() + 1, failures_.end());
    return std::move(failures_);
  }

 private:
  std::vector<FixupFailure> failures_;
};

}  // namespace

std::vector<FixupFailure> FixReferenceData(schema::AccessContext& access) {
  using schema::ContinueOnError;
  using schema::Existing;
  FixupLog log;
  std::unique_ptr<schema::Connection> connection;
  std::unique_ptr<schema::Recordset> check;
  log.Attempt(u"", [&] {
    connection = schema::OpenConnection(access, access.PasswordForm(kDatabaseFileName));
  });
  ContinueOnError([&] { check = access.provider().NewRecordset(); });
  log.Attempt(u"HDS_Invoice", [&] { Existing(connection).Execute(kFixInvoicePrepaid); });

  bool check_open = false;
  ContinueOnError([&] {
    Existing(check).Open(kCheckInvoiceCollect, Existing(connection), schema::CursorType::kKeyset,
                         schema::LockType::kOptimistic);
    check_open = true;
  });
  // A check that fails is taken for "no such row": the insert is then tried,
  // and the table's keys refuse it if the row is there after all.
  bool no_row = true;
  ContinueOnError([&] { no_row = Existing(check).RecordCount() == 0; });
  if (no_row) {
    ContinueOnError([&] {
      Existing(check).Close();
      check_open = false;
    });
    log.Attempt(u"HDS_Invoice", [&] { Existing(connection).Execute(kAddInvoiceCollect); });
  }
  if (check_open) ContinueOnError([&] { Existing(check).Close(); });

  log.Attempt(u"HDS_Time", [&] { Existing(connection).Execute(kFixTimeUnspecified); });
  log.Attempt(u"HDS_Type", [&] { Existing(connection).Execute(kFixTypeNormal); });
  ContinueOnError([&] { Existing(connection).Close(); });
  check.reset();
  return log.Take();
}

}  // namespace upgrade
