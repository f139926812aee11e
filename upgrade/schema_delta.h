// The schema delta: the 101 schema steps that bring a database of an earlier
// release up to date, in eleven batches, each guarded by one probe flag, as
// fixed data walked by one loop.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "schema/connection_setup.h"
#include "schema/error.h"
#include "upgrade/operator.h"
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
  // A batch whose flag is true; and around the steps (and fix-ups) of each
  // batch that runs.
  virtual void SkipBatch(const DeltaBatch&) {}
  virtual void BeginBatch(const DeltaBatch&) {}
  virtual void EndBatch(const DeltaBatch&) {}
  virtual void PerformStep(const SchemaStep& step) = 0;
  virtual void FixReferenceData() = 0;
};

// For each batch in order: skipped if its gate flag is true, else BeginBatch,
// its steps in ascending order, each once, the fix-ups if the batch has them,
// and EndBatch. The
// flags are read, never changed, and no step's outcome changes the walk.
void WalkSchemaDelta(const ProbeFlags& flags, DeltaPerformer& performer);

// What the walk over the real operations came to.
struct DeltaOutcome {
  int batches_run = 0;        // batches whose flag was false
  int batches_committed = 0;  // of those, batches whose change reached the file
  // Why the last batch that could not be committed was refused by the file
  // (kNone: for no reason of the file's, or none refused).
  schema::AccessRefusal refusal = schema::AccessRefusal::kNone;
};

// The walk over the real operations, in continue-on-error mode: a step that
// fails, whether inside its operation or passed up from it, is abandoned and
// the next one follows. With a hold, each batch that runs is one batch of the
// hold: committed at its end, so that on disk a batch is all there or not at
// all and a run cut short is taken up by the next at the batch it lost (its
// marker column is missing then too). A batch the hold could not begin runs
// its steps as changes of their own. Returns normally, always.
// `op`, when given, hears of each batch and each failed step.
DeltaOutcome ApplySchemaDelta(schema::AccessContext& access, const ProbeFlags& flags,
                              schema::DatabaseHold* hold = nullptr, Operator* op = nullptr);

}  // namespace upgrade
