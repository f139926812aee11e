// The upgrade run that the update button starts.
#pragma once

#include "schema/platform.h"
#include "upgrade/operator.h"

namespace upgrade {

// Asks the operator to confirm a backup; on Cancel returns with no access to
// the database at all. Otherwise holds the database (password form) from
// here to the run's last message, so that no other program or second run
// changes it meanwhile, probes the marker columns and applies the schema
// delta (schema_delta.h), each batch as one change of the hold. Ends with
// exactly one of: ReportCompletion() when the file then holds every change;
// ReportCannotChange() naming why when there were changes to make and none
// could be made (without the hold, what is missing is read through a view
// of the file where one opens, else from the probe flags) (the hold was refused: in use, read only,
// an old format, no such file, not a database, a wrong password; or the file is damaged, full or
// failing from the first batch on); ReportChangesNotMade() with each change the file still lacks
// and its cause otherwise. A database in use is reported before it is even read. Every
// password-form access reads op.CurrentPassword() as it composes its connection string. Nothing is
// kept from one run to the next.
void RunUpgrade(Operator& op, schema::Provider& provider);

}  // namespace upgrade
