// Changing the type of one column of a Jet 4 table, as
// ALTER TABLE t ALTER COLUMN c type does: the column keeps its name, its
// place in the column order, its column number, its variable slot and its
// properties; every stored value is converted; nothing is ever truncated.
//
// Supported changes (everything else is refused, naming both types):
//
//   from            to
//   TEXT(n)         TEXT(m)   any m 1..255 that every value fits
//   TEXT(n)         MEMO
//   MEMO            TEXT(n)   when every value has at most n characters
//   BYTE            INTEGER, LONG, SINGLE, DOUBLE, CURRENCY
//   INTEGER         LONG, SINGLE, DOUBLE, CURRENCY
//   LONG            DOUBLE, CURRENCY
//   SINGLE          DOUBLE
//
// The numeric changes are the widenings in which every value of the old
// type has an exact value of the new one; narrowings and lossy changes
// (LONG to SINGLE, CURRENCY to DOUBLE, ...) are refused rather than checked
// value by value. Also refused: AutoNumber columns, hyperlink memos, columns
// of a relationship (as Jet refuses them), and TEXT <-> MEMO for a column
// that is part of an index: how Jet 4 keys a memo value (how much of it,
// which form) is not known from any file, and a guessed key makes rows
// invisible to Access's index lookups. TEXT length changes keep the key
// bytes, so their indexes stay as they are; numeric widenings change them,
// so the indexes over the column are rebuilt.
//
// The whole statement is one change: every value is converted in memory and
// checked first, one row at a time, and a value that does not fit stops it
// before any page is edited. Then the column's descriptor is rewritten (with
// or without its long-value map entry), every row is rewritten in place or
// moved behind its header slot (so index entries stay valid), the indexes
// whose keys change are rebuilt, and the table's DateUpdate is set. Changing
// a column to the type it has changes nothing at all.
#pragma once

#include <cstdint>
#include <string_view>

#include "jet/database/database.h"
#include "jet/table/column_type_spec.h"

namespace jet {

// A column type as a DDL statement names it.
// Throws Error(kNotFound) for a missing table or column; Error(kUnsupported)
// for a change outside the list above, naming both types;
// Error(kInvalidArgument) for a TEXT length outside 1..255 and for a value
// that does not fit the new type (naming the row and the value), the file
// then left as it was; Error(kReadOnly) / Error(kInUse) as BeginChange.
void AlterColumnType(Database& db, std::u16string_view table, std::u16string_view column,
                     const ColumnTypeSpec& type);

}  // namespace jet
