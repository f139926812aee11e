/*
 * Plans an upgrade against a view of the database, prints what each batch lacks and turns the
 * total into an exit status. The whole plan is made before the first line is printed, so a
 * database that cannot be read gives the failure text and never half a list.
 */
#include "app/console/upgrade_check.h"

#include <memory>
#include <string>
#include <vector>

#include "app/cannot_change_text.h"
#include "app/console/terminal_text.h"
#include "app/run_messages.h"
#include "app/run_outcome_text.h"
#include "schema/connection_setup.h"
#include "upgrade/run_names.h"
#include "upgrade/upgrade_plan.h"
#include "util/console/console_output.h"
#include "util/utf8.h"

namespace app {

int CheckUpgrade(schema::Provider& provider, const std::u16string& password) {
  schema::AccessContext access(provider, [&] { return password; });
  std::vector<upgrade::PlannedBatch> plan;
  try {
    // The view is gone when this block ends, while the plan's batch and step pointers are used
    // further down; they must not point into the view.
    const std::unique_ptr<schema::DatabaseView> file =
        provider.ViewDatabase(access.PasswordForm(upgrade::kDatabaseFileName));
    plan = upgrade::PlanUpgrade(*file);
  } catch (const schema::DatabaseError& error) {
    util::console::WriteOutput("TAVIServer.mdbを確認できませんでした。\n");
    util::console::WriteOutput(TerminalText(CannotChangeText(error.refusal(), CurrentFolder())));
    return kCheckCouldNotRead;
  }
  size_t missing = 0;
  for (const upgrade::PlannedBatch& planned : plan) {
    const std::string batch = "バッチ " + std::to_string(planned.batch->number) + ": ";
    if (planned.missing.empty()) {
      util::console::WriteOutput(batch + "適用済みです\n");
      continue;
    }
    util::console::WriteOutput(batch + "次の実行で適用します\n");
    for (const upgrade::SchemaStep* step : planned.missing)
      util::console::WriteOutput("  ・" + util::ToUtf8(ChangeDescription(*step)) + "\n");
    // Counts changes, not batches: batches lacking 0, 2 and 3 changes give 5, and a single one is
    // enough for kCheckChangesNeeded.
    missing += planned.missing.size();
  }
  if (missing == 0) {
    util::console::WriteOutput("TAVIServer.mdbは最新の状態です。更新の必要はありません。\n");
    return kCheckUpToDate;
  }
  util::console::WriteOutput("TAVIServer.mdbには、まだ行われていない変更が" +
                             std::to_string(missing) +
                             "件あります。（この確認ではデータベースを変更していません）\n");
  return kCheckChangesNeeded;
}

}  // namespace app
