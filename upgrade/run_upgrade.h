// The upgrade run that the update button starts.
#pragma once

#include "schema/platform.h"
#include "upgrade/operator.h"

namespace upgrade {

// Asks the operator to confirm a backup; on Cancel returns with no access to
// the database at all. Otherwise, in continue-on-error mode: probes the
// marker columns, applies the schema delta under the probe flags, and ends
// with ReportCompletion() when any access of the run opened the database, or
// with ReportDatabaseUnreachable() when not one did (the probe catalog, every
// step's catalog or connection and the fix-up connection all refused), since
// saying "finished" then would hide that nothing was done. Failures inside a
// run that reached the database are not reported. Every password-form access
// reads op.CurrentPassword() as it composes its connection string. Nothing is
// kept from one run to the next.
void RunUpgrade(Operator& op, schema::Provider& provider);

}  // namespace upgrade
