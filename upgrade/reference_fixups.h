// FixReferenceData: corrects the code values of three shipping reference
// tables ("HDS_Invoice", "HDS_Time", "HDS_Type") with five fixed SQL texts
// over one connection.
#pragma once

#include <string>
#include <vector>

#include "schema/connection_setup.h"
#include "schema/error.h"

namespace upgrade {

// A fix-up that did not take effect: the table it corrects and the failure.
// The connection's own failure is told once, for every table.
struct FixupFailure {
  std::u16string table;
  schema::DatabaseError error;
};

// Continue-on-error: each action that fails is dropped and the next follows;
// returns normally, always. Opens one connection with the password form,
// executes the code fix of "HDS_Invoice", opens the check query for the row
// ID 2 / type "着払" as a keyset cursor with optimistic locking, inserts that
// row when the check counts 0 rows (a check that could not be opened or
// counted counts as 0), executes the fixes of "HDS_Time" and "HDS_Type", and
// closes the connection. No transaction: each text takes effect at once.
// Returns the fix-ups that failed, in order.
std::vector<FixupFailure> FixReferenceData(schema::AccessContext& access);

}  // namespace upgrade
