// The changes a run would make to a database, read from the file without
// changing it: for each batch, the steps whose effect the file lacks (none:
// the batch is skipped). The run itself decides the same way
// (schema_delta.h), so what a check says is what the next run does.
#pragma once

#include <vector>

#include "schema/platform.h"
#include "upgrade/schema_delta.h"

namespace upgrade {

struct PlannedBatch {
  const DeltaBatch* batch;
  std::vector<const SchemaStep*> missing;  // in run order
};

// One entry per batch, in run order. Throws DatabaseError when the file
// cannot be read.
std::vector<PlannedBatch> PlanUpgrade(schema::DatabaseView& file);

}  // namespace upgrade
