// A Jet 4 table definition with one column's type changed in place: its
// descriptor gets the new type, length, flags, fixed offset and sort order,
// and a long-value map entry (column number, owned map, free-space map) is
// added before the closing FF FF when the column becomes MEMO/OLE, or removed
// when it stops being one. Everything else, the column's number, variable
// slot, name and the bytes no reader interprets, stays as it was.
#pragma once

#include <cstddef>
#include <span>

#include "jet/base/value.h"
#include "jet/page/table_def.h"

namespace jet {

// `buffer` is the definition of `table` (tdef_writer.h ReadDefinitionBuffer);
// `position` the column's place in table.columns; `target` its new
// definition, with its usage maps filled in when it is a long-value column.
// Throws Error(kDamaged) when the buffer's structures do not add up or the
// descriptor at `position` is not that column's.
Bytes DefinitionWithColumnType(std::span<const uint8_t> buffer, const TableDef& table,
                               size_t position, const Column& target);

}  // namespace jet
