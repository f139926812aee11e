// A writer in the middle of a change whose pages are in the file already, for
// the tests of what other readers see meanwhile: the test program registers
// it as a child role, starts it on a copy of the order database, and reads
// while the child waits to be released.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/base/text.h"
#include "jet/database/database.h"
#include "jet/database/database_internal.h"
#include "jet/table/table_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_env.h"

namespace jet::testing {

// HDS_Type holds three rows; the change adds this many, enough to fill
// several data pages.
inline constexpr size_t kRowsBeforeChange = 3;
inline constexpr size_t kRowsAddedByChange = 400;

// Rows the change adds, one at a time, through `writer`.
inline void AddOrderTypes(TableWriter& writer, int32_t first_id) {
  for (size_t i = 0; i < kRowsAddedByChange; ++i) {
    const int32_t id = first_id + static_cast<int32_t>(i);
    writer.Insert({id, FromUtf8("type " + std::to_string(id)), std::u16string(u"9")});
  }
}

// args: the database, then "commit" or "abandon". Adds the rows to HDS_Type,
// spills them to the file, says it is ready and waits; once released it
// commits or abandons the change, and exits 0.
inline int SpilledChange(const std::vector<std::string>& args) {
  auto db = Database::Open(args.at(0), {.writable = true, .env = &testing::FaultInjectingEnv()});
  auto change = BeginChange(*db);
  {
    TableWriter writer(*db, *change, db->FindTable(u"HDS_Type")->id);
    AddOrderTypes(writer, 100);
  }
  change->Flush();
  SignalReady();
  WaitForRelease();
  if (args.at(1) == "commit") change->Commit();
  return 0;
}

}  // namespace jet::testing
