// The schema delta: the 101 schema steps that bring a database of an earlier
// release up to date, in eleven batches, each guarded by one probe flag, as
// fixed data walked by one loop.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "schema/connection_setup.h"
#include "schema/error.h"
#include "upgrade/operator.h"
#include "upgrade/probe_flags.h"
#include "upgrade/run_report.h"

namespace upgrade {

enum class StepOperation : uint8_t { kAddColumn, kCreateTable, kAlterColumn };

struct SchemaStep {
  int number;  // 1 to 101, in run order
  StepOperation operation;
  std::u16string_view table;
  std::u16string_view column;  // empty for kCreateTable
  // The Access type name for kAddColumn, the SQL type text for kAlterColumn,
  // empty for kCreateTable.
  std::u16string_view type;
  int16_t size;  // kAddColumn only; used by text columns
};

struct DeltaBatch {
  int number;              // 1 to 11, in run order
  bool ProbeFlags::*gate;  // the batch runs only when this flag is false
  int first_step;
  int last_step;
  int marker_step;            // the step that adds the marker column of `gate`
  bool fixes_reference_data;  // FixReferenceData follows the last step
};

std::span<const SchemaStep> SchemaSteps();
std::span<const DeltaBatch> DeltaBatches();

// What the walk does at each point; ApplySchemaDelta's performer calls the
// schema operations, a test's performer records.
class DeltaPerformer {
 public:
  virtual ~DeltaPerformer() = default;
  // Whether the file holds the step's effect already: its column or table
  // is there, its column has the new type; nothing when the performer
  // cannot tell, and then the batch's flag alone decides.
  virtual std::optional<bool> IsPresent(const SchemaStep&) { return std::nullopt; }
  // A failure that every later step would share stops the walk.
  virtual bool Stopped() const { return false; }
  // A batch that needs nothing; and around the steps (and fix-ups) of each
  // batch that runs.
  virtual void SkipBatch(const DeltaBatch&) {}
  virtual void BeginBatch(const DeltaBatch&) {}
  virtual void EndBatch(const DeltaBatch&) {}
  virtual void PerformStep(const SchemaStep& step) = 0;
  virtual void FixReferenceData() = 0;
};

// For each batch in order: skipped when every one of its steps is present,
// whatever its flag says (a marker column is added with the rest of its
// batch, but a step of the batch may have failed alone, and the next run
// takes it up); else BeginBatch, its steps that are not present in
// ascending order, each once, the fix-ups if the batch has them, and
// EndBatch. Where the performer cannot tell presence, a batch is skipped
// when its flag is true and runs every step when it is false. The walk
// ends after the batch in which the performer says it stopped. The flags
// are read, never changed.
void WalkSchemaDelta(const ProbeFlags& flags, DeltaPerformer& performer);

// Makes one step with its schema operation (AddColumn, CreateTable or
// AlterColumn on the database file). Throws DatabaseError.
void MakeSchemaStep(schema::AccessContext& access, const SchemaStep& step);

// The walk over the real operations, in continue-on-error mode: a step that
// fails for a reason of its own (a value the new type cannot hold) is
// abandoned and the next one follows; a failure that every later step would
// share (a full disk, the file taken by another program, a read or write
// error, damage) abandons the batch it is in and ends the walk. With a hold,
// each batch that runs is one batch of the hold: committed at its end, so
// that on disk a batch is all there or not at all, and before the first
// batch the whole file is checked. `op`, when given, hears of each batch
// and each failed step. What became of every change is in the report,
// read back from the file at the end.
RunReport ApplySchemaDelta(schema::AccessContext& access, const ProbeFlags& flags,
                           schema::DatabaseHold& hold, Operator* op = nullptr);

}  // namespace upgrade
