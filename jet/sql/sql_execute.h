// One SQL statement of the subset (sql_parser.h), parsed and carried out on a
// database: the single door through which SQL text changes a file.
#pragma once

#include <string_view>

#include "jet/database/database.h"

namespace jet::sql {

// Parses `statement` and runs it as one all-or-nothing change: when it
// throws, the file is as it was (inside a Batch, the batch is as it was:
// batch.h). A SELECT is run and its rows dropped.
// Throws the parser's Error(kSyntax) and the errors of the statement's
// executor.
void Execute(Database& db, std::u16string_view statement);

}  // namespace jet::sql
