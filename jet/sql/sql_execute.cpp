#include "jet/sql/sql_execute.h"

#include <memory>
#include <type_traits>
#include <variant>

#include "jet/base/error.h"
#include "jet/page/change.h"
#include "jet/sql/sql_parser.h"
#include "jet/sql/sql_plan.h"
#include "jet/table/alter_column.h"
#include "jet/table/operation_change.h"
#include "jet/table/schema_ops.h"
#include "jet/table/table_writer.h"

namespace jet::sql {
namespace {

// Row changes of one table: the writer throws before it edits a page, and
// the change reaches the file only when every row of the plan is done.
template <typename EachRow>
void ChangeRows(Database& db, uint32_t tdef_page, EachRow&& each_row) {
  OperationChange change(db);
  TableWriter writer(db, *change, tdef_page);
  each_row(writer);
  change.Commit();
}

void Apply(Database&, const ResultSet&) {}

void Apply(Database& db, const InsertPlan& plan) {
  ChangeRows(db, plan.tdef_page, [&](TableWriter& writer) { writer.Insert(plan.values); });
}

void Apply(Database& db, const UpdatePlan& plan) {
  if (plan.rows.empty()) return;
  ChangeRows(db, plan.tdef_page, [&](TableWriter& writer) {
    for (const RowPointer& row : plan.rows) writer.UpdateColumns(row, plan.assigned, plan.values);
  });
}

void Apply(Database& db, const DeletePlan& plan) {
  if (plan.rows.empty()) return;
  ChangeRows(db, plan.tdef_page, [&](TableWriter& writer) {
    for (const RowPointer& row : plan.rows) writer.Delete(row);
  });
}

void Apply(Database& db, const AddColumnPlan& plan) { AddColumn(db, plan.table, plan.column); }

void Apply(Database& db, const AlterColumnPlan& plan) {
  if (plan.type.auto_increment) {
    throw Error(ErrorKind::kUnsupported, "ALTER COLUMN cannot make a column an AutoNumber");
  }
  ColumnTypeSpec type;
  type.type = plan.type.type;
  if (type.type == ColumnType::kText) type.text_length = plan.type.size;
  AlterColumnType(db, plan.table, plan.column, type);
}

void Apply(Database& db, const CreateTablePlan& plan) {
  // A table and its columns are separate changes of the schema operations,
  // so a statement that could stop half-way is not accepted.
  if (!plan.columns.empty()) {
    throw Error(
        ErrorKind::kUnsupported,
        "CREATE TABLE with columns is not supported: create the table, then add each column");
  }
  CreateTable(db, plan.table);
}

}  // namespace

void Execute(Database& db, std::u16string_view statement) {
  const Plan plan = PlanStatement(db, Parse(statement));
  std::visit([&](const auto& planned) { Apply(db, planned); }, plan);
}

}  // namespace jet::sql
