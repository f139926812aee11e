// Builds the bytes of a Jet 4 row from a table definition and cell values.
//
// Row layout (offsets from the row start):
//
//   SIZE         DESCRIPTION
//   2            column count = max_cols of the table (deleted columns included)
//   F            fixed area: every live fixed column at its fixed offset; F is
//                what the live fixed columns need, whether they are null or not
//   ...          variable data, slots in var-index order, back to back
//   [P]          zero padding, only when a minimum size was asked for
//   2            EOD: offset of the first byte after the variable data
//   2 × num_var  slot offsets, last slot first; a null or deleted slot gets
//                the offset of the next data (zero length)
//   2            var count = num_var of the table
//   (n + 7) / 8  null mask by column NUMBER: 1 = present; for Yes/No the value
//
// A table without variable slots (num_var == 0) has no EOD, offset table or
// var count; the padding then sits before the null mask. Padding lets an
// update keep a row's old span (readers find the trailer from the row's end
// and the data from the offsets, so zero bytes in between are never read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "jet/base/value.h"
#include "jet/page/row_codec.h"
#include "jet/page/table_def.h"

namespace jet {

// Jet 4 refuses rows longer than this.
constexpr size_t kJet4MaxRowSize = 4060;

// A MEMO or OLE cell as its row stores it, made by WriteLongValue: the 12-byte
// long-value header, followed by the data itself when the value is inline.
struct LongValueField {
  Bytes stored;
  bool operator==(const LongValueField&) const = default;
};

// One cell as given to the encoder. MEMO/OLE columns take a LongValueField
// or a NULL Value; every other column takes a Value.
using RowCell = std::variant<Value, LongValueField>;

// The row of `table` holding `cells`, one per column in display order.
// A NULL for a Yes/No column is stored as No: the format has no NULL for it.
// Integers are accepted for any integer column they fit; a float for a
// Double column, a double for a Single column only when exactly representable.
// A fixed TEXT column is padded with spaces to its size.
// `min_size` pads the row to at least that many bytes (to reuse a span).
// Throws Error(kInvalidArgument), naming the column, for a value that does not
// fit its column, and for a row longer than kJet4MaxRowSize; Error(kDamaged)
// for a definition whose column numbers or slots are out of range;
// Error(kUnsupported) for a column type the encoder does not know.
Bytes EncodeRow(const TableDef& table, std::span<const RowCell> cells, size_t min_size = 0);

// The stored bytes of one non-NULL value of a non-long-value column, as it
// sits in the fixed area or in its variable slot. Throws as EncodeRow.
Bytes EncodeCellValue(const Column& column, const Value& value);

// The Jet 4 row `layout` describes with its variable slot `slot` holding
// `bytes` and every other byte as it was: the fixed area, the other slots'
// data, the var count and the null mask are copied, the offsets of the
// slots after `slot` and the EOD shift by the change in length. Zero padding
// between the data and the trailer is dropped; the row is then padded to
// `min_size` as EncodeRow pads it. The caller keeps the null mask right: the
// slot's column must be present (not NULL) before and after. Throws
// Error(kInvalidArgument) when the row has no such slot, or when the new row
// is longer than kJet4MaxRowSize.
Bytes ReplaceVariableSlot(const RowLayout& layout, size_t slot, std::span<const uint8_t> bytes,
                          size_t min_size = 0);

}  // namespace jet
