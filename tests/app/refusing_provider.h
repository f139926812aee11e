// A provider that counts every call and refuses it, as a platform with no
// database would. Tests that must not reach the database check calls() == 0.
#pragma once

#include "schema/error.h"
#include "schema/platform.h"

namespace app_test {

class RefusingProvider final : public schema::Provider {
 public:
  int calls() const { return calls_; }

  std::unique_ptr<schema::DatabaseHold> HoldDatabase(const std::u16string&) override { Refuse(); }
  std::unique_ptr<schema::DatabaseView> ViewDatabase(const std::u16string&) override { Refuse(); }
  std::unique_ptr<schema::Catalog> NewCatalog() override { Refuse(); }
  std::unique_ptr<schema::Table> NewTable() override { Refuse(); }
  std::unique_ptr<schema::Column> NewColumn() override { Refuse(); }
  std::unique_ptr<schema::Connection> NewConnection() override { Refuse(); }
  std::unique_ptr<schema::Recordset> NewRecordset() override { Refuse(); }

 private:
  [[noreturn]] void Refuse() {
    ++calls_;
    throw schema::DatabaseError("no database behind this provider");
  }

  int calls_ = 0;
};

}  // namespace app_test
