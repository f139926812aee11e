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
  explicit OperationPerformer(schema::AccessContext& access) : access_(access) {}

  void PerformStep(const SchemaStep& step) override {
    const std::u16string file(kDatabaseFileName);
    const std::u16string table(step.table);
    const std::u16string column(step.column);
    const std::u16string type(step.type);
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
  }

  void FixReferenceData() override {
    schema::ContinueOnError([&] { upgrade::FixReferenceData(access_); });
  }

 private:
  schema::AccessContext& access_;
};

}  // namespace

void ApplySchemaDelta(schema::AccessContext& access, const ProbeFlags& flags) {
  OperationPerformer performer(access);
  WalkSchemaDelta(flags, performer);
}

}  // namespace upgrade
