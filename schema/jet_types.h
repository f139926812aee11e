// Column types between the platform's data-type enumeration and the types
// the engine stores, as the Jet provider reports and makes them.
#pragma once

#include <cstdint>

#include "jet/base/value.h"
#include "jet/page/table_def.h"
#include "schema/platform.h"

namespace schema::jet_platform {

// What the provider reports for a stored column. Text is reported as a
// fixed-width wide character type (130), Memo as a long one (203); types
// outside the platform's short list keep their enumeration value
// (Binary 204, OLE 205, GUID 72, Decimal 131).
DataType ReportedType(jet::ColumnType type);

// Text: its length in characters; Binary: its length in bytes; any other
// type: 0.
int32_t ReportedDefinedSize(const jet::Column& column, bool jet3);

// The stored type a new column of `type` gets. Text both fixed and variable
// (130, 202) becomes variable-length Text. Throws DatabaseError for a type
// the engine does not make.
jet::ColumnType StoredTypeFor(DataType type);

}  // namespace schema::jet_platform
