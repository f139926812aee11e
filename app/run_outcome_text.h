// The words in which a run tells the operator which changes it could not
// make and why: the warning box that ends such a run, and the lines a
// terminal prints for a change that failed. Tables and columns are named as
// the operator sees them in Access; batches and step numbers never appear.
#pragma once

#include <string>

#include "schema/error.h"
#include "upgrade/run_report.h"
#include "upgrade/schema_delta.h"

namespace app {

// "OrderSub1テーブルのフィールド「ラッピング」のメモ型への変更", and so on.
std::u16string ChangeDescription(const upgrade::SchemaStep& step);

// The text of the warning box that ends a run after which the file still
// lacks changes: each of them, its own cause where it has one, the failure
// that stopped the run and what to do. Lines are joined by CR LF.
std::u16string ChangesNotMadeText(const upgrade::RunReport& report);

// One line, without an end of line, for a step that failed alone.
std::u16string StepFailedLine(const upgrade::SchemaStep& step, const schema::DatabaseError& error);

}  // namespace app
