// A provider that fails every call with an error that is no refusal of the
// database (the run reports those itself), as memory running out or a broken
// invariant would: what a window must still explain before it ends.
#pragma once

#include <stdexcept>

#include "schema/platform.h"

namespace app_test {

inline constexpr char kUnexpectedError[] = "unexpected failure for the test";

class ThrowingProvider final : public schema::Provider {
 public:
  std::unique_ptr<schema::DatabaseHold> HoldDatabase(const std::u16string&) override { Fail(); }
  std::unique_ptr<schema::DatabaseView> ViewDatabase(const std::u16string&) override { Fail(); }
  std::unique_ptr<schema::Catalog> NewCatalog() override { Fail(); }
  std::unique_ptr<schema::Table> NewTable() override { Fail(); }
  std::unique_ptr<schema::Column> NewColumn() override { Fail(); }
  std::unique_ptr<schema::Connection> NewConnection() override { Fail(); }
  std::unique_ptr<schema::Recordset> NewRecordset() override { Fail(); }

 private:
  [[noreturn]] void Fail() { throw std::runtime_error(kUnexpectedError); }
};

}  // namespace app_test
