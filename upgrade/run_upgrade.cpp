#include "upgrade/run_upgrade.h"

#include "schema/connection_setup.h"
#include "schema/error_modes.h"
#include "upgrade/marker_probes.h"
#include "upgrade/schema_delta.h"

namespace upgrade {

void RunUpgrade(Operator& op, schema::Provider& provider) {
  if (!op.ConfirmBackup()) return;
  schema::AccessContext access(provider, [&op] { return op.CurrentPassword(); });
  ProbeFlags flags;
  schema::ContinueOnError([&] { flags = ProbeMarkerColumns(access); });
  schema::ContinueOnError([&] { ApplySchemaDelta(access, flags); });
  if (access.AnyAccessOpened()) {
    op.ReportCompletion();
  } else {
    op.ReportDatabaseUnreachable();
  }
}

}  // namespace upgrade
