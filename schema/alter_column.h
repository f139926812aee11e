// AlterColumn: a new type for one existing column, by one ALTER TABLE
// statement over a connection of its own.
#pragma once

#include <string>

#include "schema/connection_setup.h"

namespace schema {

// Pass-up mode: the first failure ends the call and goes on to the caller as
// a DatabaseError. Opens a connection with the password form, executes
// "ALTER TABLE <table> ALTER COLUMN <column> <type_text>" with the three
// texts inserted unchanged, closes the connection and releases it. After a
// failed open nothing was sent; after a failed statement the connection is
// released without a close.
void AlterColumn(AccessContext& access, const std::u16string& database_file,
                 const std::u16string& table, const std::u16string& column,
                 const std::u16string& type_text);

}  // namespace schema
