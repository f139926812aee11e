// AddColumn: one new column in one existing table, through a catalog of its
// own, with the column type and settings that its Access type name selects.
#pragma once

#include <cstdint>
#include <string>

#include "schema/connection_setup.h"

namespace schema {

// Continue-on-error for the whole call: a failing action is dropped and the
// next one runs; the call always returns normally and reports nothing. The
// actions, in order: create a catalog; bind it with the password form; if the
// type name matches a row of kAccessTypes, create a column and set its name,
// type, defined size (text and memo rows), parent catalog and property (rows
// with a property), then append it to the table; then, if the column object's
// type reads back as text or memo, look the column up again in the table by
// the name read back from the object and set "Jet OLEDB:Allow Zero Length" to
// True on what was found (on the new object itself if the lookup failed). The
// catalog is released, then the column object. Names go to the platform
// unchanged; `size` is used by text rows only, widened with its sign.
void AddColumn(AccessContext& access, const std::u16string& database_file,
               const std::u16string& table, const std::u16string& column,
               const std::u16string& access_type_name, int16_t size);

}  // namespace schema
