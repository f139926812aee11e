// Decodes a stored row into values. Jet 4 layout:
//
//   [col count u16][fixed area][variable data][EOD u16]
//   [var offsets u16, last slot first][var count u16][null mask]
//
// Jet 3 uses 1-byte counts and offsets, with a jump table before the var
// count adding 256 to the offsets past each 256-byte boundary. When the table
// had no variable columns as the row was written, EOD, offsets and var count
// are absent. The null mask has one bit per column NUMBER (1 = not null;
// booleans keep their value there). A row written before columns were added
// is shorter: columns numbered at or past its column count, and variable
// slots at or past its var count, are NULL.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "jet/base/value.h"
#include "jet/page/header.h"
#include "jet/page/table_def.h"

namespace jet {

struct RowLayout {
  std::span<const uint8_t> row;
  uint16_t column_count = 0;  // columns when the row was written
  size_t fixed_start = 0;     // offset of the fixed area
  std::span<const uint8_t> null_mask;
  // [begin, end) within the row of each variable slot.
  std::vector<std::pair<uint16_t, uint16_t>> var_slots;

  // Null-mask bit of a column number; false past the row's column count.
  bool MaskBit(uint16_t column_number) const;
};

// Splits a row into its parts. `page` names the row's page in messages.
RowLayout ParseRowLayout(std::span<const uint8_t> row, const TableDef& table, JetVersion version,
                         uint32_t page);
// The same into `out`, the capacity of its slots kept.
void ParseRowLayoutInto(std::span<const uint8_t> row, const TableDef& table, JetVersion version,
                        uint32_t page, RowLayout& out);

// The stored bytes of a column; nullopt when it is NULL. Booleans have no
// bytes: use MaskBit.
std::optional<std::span<const uint8_t>> ColumnBytes(const RowLayout& layout, const Column& column,
                                                    uint32_t page);

// Bytes a fixed column takes in the fixed area (0 for Yes/No: its value is
// its null-mask bit).
uint16_t FixedDataSize(const Column& column);

// One column's value from its stored bytes.
Value DecodeValue(const Column& column, std::span<const uint8_t> bytes, const Header& header,
                  const LongValueReader& read_long_value, uint32_t page);

// All values of a row in display order. With `wanted` (one flag per column in
// display order), columns not wanted are left NULL and cost nothing, so that
// long values are only read when asked for.
std::vector<Value> DecodeRow(std::span<const uint8_t> row, const TableDef& table,
                             const Header& header, const LongValueReader& read_long_value,
                             uint32_t page, const std::vector<bool>* wanted = nullptr);

// DecodeRow for a scan: row after row of one table into the same values,
// whose text buffers are kept, so that a row costs no allocation but its
// long values'.
class RowDecoder {
 public:
  RowDecoder(const TableDef& table, const Header& header, const LongValueReader& read_long_value)
      : table_(table), header_(header), read_long_value_(read_long_value) {}
  void Decode(std::span<const uint8_t> row, uint32_t page, const std::vector<bool>* wanted,
              std::vector<Value>& values);

 private:
  const TableDef& table_;
  const Header& header_;
  const LongValueReader& read_long_value_;
  RowLayout layout_;
};

}  // namespace jet
