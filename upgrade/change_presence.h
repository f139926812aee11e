// Whether a database already holds the effect of one schema step, read
// through the run's hold or a view of the file: a step's column or table is there, or its column
// has the type the step changes it to. A run makes only the steps whose
// effect is missing, and its report names those still missing at its end.
#pragma once

#include "schema/platform.h"
#include "upgrade/schema_delta.h"

namespace upgrade {

// Throws DatabaseError when the file cannot be read.
bool StepPresent(schema::DatabaseView& file, const SchemaStep& step);

}  // namespace upgrade
