#include "upgrade/run_upgrade.h"

#include <memory>

#include "schema/connection_setup.h"
#include "schema/error_modes.h"
#include "upgrade/marker_probes.h"
#include "upgrade/run_names.h"
#include "upgrade/schema_delta.h"
#include "upgrade/upgrade_plan.h"

namespace upgrade {
namespace {

// Whether the file still lacks a change, when the run cannot hold it: read
// through a view of the file where it opens (a read-only file does), else
// by the probe flags, which are all false when the probes could not read.
bool AnyChangeMissing(schema::AccessContext& access, const ProbeFlags& flags) {
  try {
    const std::unique_ptr<schema::DatabaseView> file =
        access.provider().ViewDatabase(access.PasswordForm(kDatabaseFileName));
    for (const PlannedBatch& planned : PlanUpgrade(*file))
      if (!planned.missing.empty()) return true;
    return false;
  } catch (const schema::DatabaseError&) {
    for (const DeltaBatch& batch : DeltaBatches())
      if (!(flags.*batch.gate)) return true;
    return false;
  }
}

}  // namespace

void RunUpgrade(Operator& op, schema::Provider& provider) {
  if (!op.ConfirmBackup()) return;
  schema::AccessContext access(provider, [&op] { return op.CurrentPassword(); });

  std::unique_ptr<schema::DatabaseHold> hold;
  schema::AccessRefusal refusal = schema::AccessRefusal::kNone;
  try {
    hold = provider.HoldDatabase(access.PasswordForm(kDatabaseFileName));
  } catch (const schema::DatabaseError& error) {
    refusal = error.refusal();
  }
  // Another program, or another run, has the file: reading it now could
  // find a batch half made, and nothing may be changed.
  if (refusal == schema::AccessRefusal::kInUse) {
    op.ReportCannotChange(refusal);
    return;
  }

  ProbeFlags flags;
  schema::ContinueOnError([&] { flags = ProbeMarkerColumns(access); });
  if (!hold) {
    // Without the hold no change can be made, nor may one be tried: only a
    // database that needs none has been brought up to date.
    if (AnyChangeMissing(access, flags)) {
      op.ReportCannotChange(refusal);
    } else {
      op.ReportCompletion();
    }
    return;
  }
  const RunReport report = ApplySchemaDelta(access, flags, *hold, &op);
  // The hold lasts until the last message is dismissed.
  if (report.complete()) {
    op.ReportCompletion();
  } else if (report.nothing_changed()) {
    op.ReportCannotChange(report.stopped_by);
  } else {
    op.ReportChangesNotMade(report);
  }
}

}  // namespace upgrade
