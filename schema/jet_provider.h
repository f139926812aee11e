// The database platform over the project's own engine (jet/): catalogs,
// tables and columns read and change a real .mdb file, connections run SQL
// text through the engine's SQL subset.
//
// How it answers the platform's rules:
// - A catalog or connection opens its own jet::Database when it is bound or
//   opened, and closes it when it is destroyed (or closed): there is no pool.
//   The Data Source is used as given, so a bare name is found in the current
//   folder. A file is never created.
// - While a run holds the database (HoldDatabase), the hold's one writable
//   open serves every catalog and connection that names the file; the
//   writer's lock is taken at the hold and kept until it ends, so neither
//   another program nor a second run can change the file meanwhile. A
//   batch of the hold is one change of the engine (jet/table/batch.h).
// - The file is opened for changes. A file that the system lets us read but
//   not write is bound for reading all the same; each change to it then fails
//   with the engine's "read only" refusal. A database in use by another
//   program fails at the change too, with the engine's "in use" refusal.
// - Every change (a table, a column, a property, one SQL statement) is one
//   all-or-nothing change of the engine: when it fails the file (or, inside
//   a batch of the hold, the batch) is as before.
// - Every engine failure becomes a DatabaseError with the engine's message.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "jet/os/env.h"
#include "schema/platform.h"

namespace schema {

namespace jet_platform {
struct HeldDatabase;
}

class JetProvider : public Provider {
 public:
  // `spill_budget_pages`: pages a change of the hold keeps in memory before
  // it spills (jet/page/change.h), 0 for the engine's own; tests lower it to make
  // a type change spill. `env`: where every database of this provider is
  // opened (jet::OpenOptions::env); tests give a fault-injecting one. It must
  // outlive the provider and what it makes.
  explicit JetProvider(size_t spill_budget_pages = 0, jet::os::Env& env = jet::os::DefaultEnv());
  std::unique_ptr<DatabaseHold> HoldDatabase(const std::u16string& connection_string) override;
  std::unique_ptr<DatabaseView> ViewDatabase(const std::u16string& connection_string) override;
  std::unique_ptr<Catalog> NewCatalog() override;
  std::unique_ptr<Table> NewTable() override;
  std::unique_ptr<Column> NewColumn() override;
  std::unique_ptr<Connection> NewConnection() override;
  std::unique_ptr<Recordset> NewRecordset() override;

 private:
  size_t spill_budget_pages_;
  jet::os::Env& env_;
  std::shared_ptr<std::optional<jet_platform::HeldDatabase>> held_;
};

}  // namespace schema
