// The upgrade run that the update button starts.
#pragma once

#include "schema/platform.h"
#include "upgrade/operator.h"

namespace upgrade {

// Asks the operator to confirm a backup; on Cancel returns with no access to
// the database at all. Otherwise holds the database (password form) from
// here to the run's last message, so that no other program or second run
// changes it meanwhile, and, in continue-on-error mode, probes the marker
// columns and applies the schema delta under the probe flags, each batch as
// one change of the hold. Ends with ReportCompletion(), or with
// ReportCannotChange() naming why when the run had batches to apply and
// could not change the database at all: the hold was refused (in use by
// another program, read only, an old format, no such file, not a database,
// a wrong password), or the file refused every batch. A database in use is
// reported before it is even read. Failures of single steps inside a run
// that could change the database are not reported. Every password-form
// access reads op.CurrentPassword() as it composes its connection string.
// Nothing is kept from one run to the next.
void RunUpgrade(Operator& op, schema::Provider& provider);

}  // namespace upgrade
