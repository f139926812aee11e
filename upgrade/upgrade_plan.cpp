/*
 * Compares each batch's steps with the file itself through StepPresent; the probe flags play no
 * part.
 */
#include "upgrade/upgrade_plan.h"

#include "upgrade/change_presence.h"

namespace upgrade {

std::vector<PlannedBatch> PlanUpgrade(schema::DatabaseView& file) {
  std::vector<PlannedBatch> plan;
  const std::span<const SchemaStep> steps = SchemaSteps();
  for (const DeltaBatch& batch : DeltaBatches()) {
    PlannedBatch planned{&batch, {}};
    for (int number = batch.first_step; number <= batch.last_step; ++number) {
      // Step numbers start at 1, so step 1 is steps[0].
      const SchemaStep& step = steps[static_cast<size_t>(number - 1)];
      if (!StepPresent(file, step)) planned.missing.push_back(&step);
    }
    plan.push_back(std::move(planned));
  }
  return plan;
}

}  // namespace upgrade
