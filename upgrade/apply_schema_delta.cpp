#include <map>
#include <optional>
#include <string>
#include <vector>

#include "schema/add_column.h"
#include "schema/alter_column.h"
#include "schema/create_table.h"
#include "schema/error_modes.h"
#include "upgrade/change_presence.h"
#include "upgrade/reference_fixups.h"
#include "upgrade/run_names.h"
#include "upgrade/schema_delta.h"

namespace upgrade {
namespace {

using schema::AccessRefusal;

class OperationPerformer : public DeltaPerformer {
 public:
  OperationPerformer(schema::AccessContext& access, schema::DatabaseHold& hold, Operator* op)
      : access_(access), hold_(hold), op_(op) {}

  std::optional<bool> IsPresent(const SchemaStep& step) override {
    try {
      return StepPresent(hold_, step);
    } catch (const schema::DatabaseError&) {
      return std::nullopt;
    }
  }

  bool Stopped() const override { return report_.stopped_by != AccessRefusal::kNone; }

  void SkipBatch(const DeltaBatch& batch) override {
    if (op_) op_->ReportBatch(batch.number, Operator::BatchEnd::kAlreadyPresent);
  }

  // The whole file is checked before its first change: a change made to a
  // damaged file would build on the damage and spread it.
  void BeginBatch(const DeltaBatch&) override {
    failed_in_batch_ = false;
    try {
      if (!checked_) {
        checked_ = true;
        hold_.CheckWholeFile();
      }
      hold_.BeginBatch();
    } catch (const schema::DatabaseError& error) {
      Stop(error);
    }
  }

  void EndBatch(const DeltaBatch& batch) override {
    Operator::BatchEnd end = Operator::BatchEnd::kNotApplied;
    if (Stopped()) {
      // Steps made before the failure are not kept: the batch reaches the
      // file whole or not at all, and the next run makes it again.
      hold_.AbandonBatch();
    } else {
      try {
        hold_.CommitBatch();
        ++report_.batches_committed;
        if (batch.fixes_reference_data) fixups_kept_ = fixups_run_;
        end = failed_in_batch_ ? Operator::BatchEnd::kPartlyApplied : Operator::BatchEnd::kApplied;
      } catch (const schema::DatabaseError& error) {
        Stop(error);
      }
    }
    if (op_) op_->ReportBatch(batch.number, end);
  }

  void PerformStep(const SchemaStep& step) override {
    if (Stopped()) return;
    const schema::DroppedFailures failures;
    schema::ContinueOnError([&] { MakeSchemaStep(access_, step); });
    if (failures.errors().empty()) return;
    const schema::DatabaseError& first = failures.errors().front();
    // Made by someone else meanwhile, or not seen by the presence check:
    // either way the file has it.
    if (first.refusal() == AccessRefusal::kExists) return;
    if (StopsTheRun(first.refusal())) {
      Stop(first);
      return;
    }
    failed_in_batch_ = true;
    step_failures_.emplace(step.number, first);
    if (op_) op_->ReportStepFailed(step, first);
  }

  void FixReferenceData() override {
    fixups_run_ = true;
    fixup_failures_ = upgrade::FixReferenceData(access_);
    for (const FixupFailure& failure : fixup_failures_) {
      if (StopsTheRun(failure.error.refusal())) {
        Stop(failure.error);
        return;
      }
      failed_in_batch_ = true;
    }
  }

  // What the file lacks now, read back from it; a step whose presence the
  // file cannot tell is taken as not made, for a read that failed.
  RunReport Finish() {
    for (const SchemaStep& step : SchemaSteps()) {
      const std::optional<bool> present = IsPresent(step);
      if (present.value_or(false)) continue;
      ChangeNotMade change{
          .step = &step, .cause = report_.stopped_by, .detail = report_.stop_detail};
      if (auto failure = step_failures_.find(step.number); failure != step_failures_.end()) {
        change.cause = failure->second.refusal();
        change.row_key = failure->second.row_key();
        change.detail = failure->second.what();
      }
      if (!present && change.cause == AccessRefusal::kNone) change.cause = AccessRefusal::kIo;
      report_.not_made.push_back(std::move(change));
    }
    // The fix-ups reach the file with their batch: those that failed when the
    // batch was kept, or all of them when the batch was lost or not reached.
    if (fixups_kept_) {
      for (const FixupFailure& failure : fixup_failures_)
        report_.not_made.push_back({.fixup_table = failure.table,
                                    .cause = failure.error.refusal(),
                                    .detail = failure.error.what()});
    } else if (fixups_run_ || (Stopped() && FixupsNeeded())) {
      report_.not_made.push_back({.cause = report_.stopped_by, .detail = report_.stop_detail});
    }
    return std::move(report_);
  }

 private:
  void Stop(const schema::DatabaseError& error) {
    if (Stopped()) return;
    report_.stopped_by =
        error.refusal() == AccessRefusal::kNone ? AccessRefusal::kIo : error.refusal();
    report_.stop_detail = error.what();
  }

  // The fix-ups run with the batch that holds them; a run stopped before
  // they ran leaves them to the next run, which makes that batch again
  // when one of its steps is missing.
  bool FixupsNeeded() {
    for (const DeltaBatch& batch : DeltaBatches()) {
      if (!batch.fixes_reference_data) continue;
      for (int number = batch.first_step; number <= batch.last_step; ++number)
        if (!IsPresent(SchemaSteps()[static_cast<size_t>(number - 1)]).value_or(false)) return true;
    }
    return false;
  }

  schema::AccessContext& access_;
  schema::DatabaseHold& hold_;
  Operator* op_;
  bool checked_ = false;
  bool failed_in_batch_ = false;
  bool fixups_run_ = false;   // the fix-ups ran in their batch
  bool fixups_kept_ = false;  // and that batch reached the file
  std::map<int, schema::DatabaseError> step_failures_;
  std::vector<FixupFailure> fixup_failures_;
  RunReport report_;
};

}  // namespace

void MakeSchemaStep(schema::AccessContext& access, const SchemaStep& step) {
  const std::u16string file(kDatabaseFileName);
  const std::u16string table(step.table);
  const std::u16string column(step.column);
  const std::u16string type(step.type);
  switch (step.operation) {
    case StepOperation::kAddColumn:
      schema::AddColumn(access, file, table, column, type, step.size);
      break;
    case StepOperation::kCreateTable: schema::CreateTable(access, file, table); break;
    case StepOperation::kAlterColumn: schema::AlterColumn(access, file, table, column, type); break;
  }
}

bool StopsTheRun(AccessRefusal cause) {
  switch (cause) {
    case AccessRefusal::kNone:
    case AccessRefusal::kExists:
    case AccessRefusal::kValueTooLong: return false;
    default: return true;
  }
}

RunReport ApplySchemaDelta(schema::AccessContext& access, const ProbeFlags& flags,
                           schema::DatabaseHold& hold, Operator* op) {
  OperationPerformer performer(access, hold, op);
  WalkSchemaDelta(flags, performer);
  return performer.Finish();
}

}  // namespace upgrade
