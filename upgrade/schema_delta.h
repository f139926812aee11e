// The schema delta: the 101 schema steps that bring a database of an earlier
// release up to date, in eleven batches, each guarded by one probe flag, as
// fixed data walked by one loop.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "schema/connection_setup.h"
#include "upgrade/probe_flags.h"

namespace upgrade {

enum class StepOperation : uint8_t { kAddColumn, kCreateTable, kAlterColumn };

struct SchemaStep {
  int number;                 // 1 to 101, in run order
  StepOperation operation;
  std::u16string_view table;
  std::u16string_view column;  // empty for kCreateTable
  // The Access type name for kAddColumn, the SQL type text for kAlterColumn,
  // empty for kCreateTable.
  std::u16string_view type;
  int16_t size;                // kAddColumn only; used by text columns
};

struct DeltaBatch {
  int number;                  // 1 to 11, in run order
  bool ProbeFlags::*gate;      // the batch runs only when this flag is false
  int first_step;
  int last_step;
  int marker_step;             // the step that adds the marker column of `gate`
  bool fixes_reference_data;   // FixReferenceData follows the last step
};

std::span<const SchemaStep> SchemaSteps();
std::span<const DeltaBatch> DeltaBatches();

// What the walk does at each point; ApplySchemaDelta's performer calls the
// schema operations, a test's performer records.
class DeltaPerformer {
 public:
  virtual ~DeltaPerformer() = default;
  virtual void PerformStep(const SchemaStep& step) = 0;
  virtual void FixReferenceData() = 0;
};

// For each batch in order: skipped if its gate flag is true, else its steps in
// ascending order, each once, then the fix-ups if the batch has them. The
// flags are read, never changed, and no step's outcome changes the walk.
void WalkSchemaDelta(const ProbeFlags& flags, DeltaPerformer& performer);

// The walk over the real operations, in continue-on-error mode: a step that
// fails, whether inside its operation or passed up from it, is abandoned and
// the next one follows. Returns normally, always.
void ApplySchemaDelta(schema::AccessContext& access, const ProbeFlags& flags);

}  // namespace upgrade
