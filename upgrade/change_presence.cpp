#include "upgrade/change_presence.h"

#include <optional>
#include <string>

namespace upgrade {
namespace {

// The two type changes of the delta, by their SQL type texts: a memo, and
// text of 255 characters (reported as fixed or variable wide text).
bool HasTargetType(const schema::DatabaseView::ColumnShape& shape, std::u16string_view type) {
  if (type == u"MEMO") return shape.type == schema::DataType::kLongVarWChar;
  if (type == u"Text(255)")
    return (shape.type == schema::DataType::kWChar || shape.type == schema::DataType::kVarWChar) &&
           shape.defined_size == 255;
  return false;
}

}  // namespace

bool StepPresent(schema::DatabaseView& file, const SchemaStep& step) {
  const std::u16string table(step.table);
  switch (step.operation) {
    case StepOperation::kCreateTable: return file.HasTable(table);
    case StepOperation::kAddColumn:
      return file.FindColumn(table, std::u16string(step.column)).has_value();
    case StepOperation::kAlterColumn: {
      const std::optional<schema::DatabaseView::ColumnShape> shape =
          file.FindColumn(table, std::u16string(step.column));
      return shape && HasTargetType(*shape, step.type);
    }
  }
  return false;
}

}  // namespace upgrade
