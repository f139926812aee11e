/*
 * Carries out the schema delta on the database and records what came of it. ApplySchemaDelta makes
 * one performer and gives it to WalkSchemaDelta, which picks the batches from the probe flags and
 * calls back at each batch start, step and end. A step that fails is dropped and reported, and its
 * batch still goes on to the commit. The performer keeps only references and pointers, so the
 * access context, hold and operator must outlive it.
 */
#include <string>

#include "schema/add_column.h"
#include "schema/alter_column.h"
#include "schema/create_table.h"
#include "schema/error_modes.h"
#include "upgrade/reference_fixups.h"
#include "upgrade/run_names.h"
#include "upgrade/schema_delta.h"

namespace upgrade {
namespace {

class OperationPerformer : public DeltaPerformer {
 public:
  OperationPerformer(schema::AccessContext& access, schema::DatabaseHold* hold, Operator* op)
      : access_(access), hold_(hold), op_(op) {}

  void SkipBatch(const DeltaBatch& batch) override {
    if (op_) op_->ReportBatch(batch.number, Operator::BatchEnd::kAlreadyPresent);
  }

  void BeginBatch(const DeltaBatch&) override {
    // Counted before the hold opens the batch, so a refused batch counts as run too; RunUpgrade
    // needs that to see that nothing could be changed.
    ++outcome_.batches_run;
    in_batch_ = false;
    if (!hold_) return;
    // in_batch_ turns true only once BeginBatch has returned, so EndBatch does not commit a batch
    // that never opened.
    schema::ContinueOnError([&] {
      hold_->BeginBatch();
      in_batch_ = true;
    });
  }

  void EndBatch(const DeltaBatch& batch) override {
    // Without a batch of the hold each step took effect as it was made.
    bool applied = !in_batch_;
    if (in_batch_) {
      in_batch_ = false;
      try {
        hold_->CommitBatch();
        ++outcome_.batches_committed;
        applied = true;
      } catch (const schema::DatabaseError& error) {
        // A later refusal replaces an earlier one. RunUpgrade reads it only when no batch at all
        // was committed.
        outcome_.refusal = error.refusal();
      }
    }
    if (op_)
      op_->ReportBatch(batch.number,
                       applied ? Operator::BatchEnd::kApplied : Operator::BatchEnd::kNotApplied);
  }

  void PerformStep(const SchemaStep& step) override {
    const std::u16string file(kDatabaseFileName);
    const std::u16string table(step.table);
    const std::u16string column(step.column);
    const std::u16string type(step.type);
    // Has to exist before the step runs, to gather the failures that ContinueOnError drops.
    const schema::DroppedFailures failures;
    schema::ContinueOnError([&] {
      switch (step.operation) {
        case StepOperation::kAddColumn:
          schema::AddColumn(access_, file, table, column, type, step.size);
          break;
        case StepOperation::kCreateTable:
          schema::CreateTable(access_, file, table);
          break;
        case StepOperation::kAlterColumn:
          schema::AlterColumn(access_, file, table, column, type);
          break;
      }
    });
    if (op_ && !failures.messages().empty())
      op_->ReportStepFailed(step.number, failures.messages().front());
  }

  void FixReferenceData() override {
    schema::ContinueOnError([&] { upgrade::FixReferenceData(access_); });
  }


  const DeltaOutcome& outcome() const { return outcome_; }

 private:
  schema::AccessContext& access_;
  schema::DatabaseHold* hold_;
  Operator* op_;
  bool in_batch_ = false;
  DeltaOutcome outcome_;
};

}  // namespace

DeltaOutcome ApplySchemaDelta(schema::AccessContext& access, const ProbeFlags& flags,
                              schema::DatabaseHold* hold, Operator* op) {
  OperationPerformer performer(access, hold, op);
  WalkSchemaDelta(flags, performer);
  return performer.outcome();
}

}  // namespace upgrade
