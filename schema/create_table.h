// CreateTable: one new, empty table, through a catalog of its own.
#pragma once

#include <string>

#include "schema/connection_setup.h"

namespace schema {

// Return-on-error mode: the first failure releases what exists and returns
// normally; the caller cannot tell it from a success. Binds a catalog with
// the password form, creates a table object named `table` (unchanged) and
// appends it, which makes the table in the file at once with no columns. The
// catalog is released, then the table object, on both paths.
void CreateTable(AccessContext& access, const std::u16string& database_file,
                 const std::u16string& table);

}  // namespace schema
