/*
 * Patches one column descriptor in a copy of a Jet 4 definition, then adds, overwrites or removes
 * its long-value map entry when the change crosses the line between long-value and other types.
 * Every offset is worked out on the untouched input buffer. The descriptor patches keep the
 * length, so those offsets still hold in the copy until the single insert or erase near the end.
 * The definition length is stored last, when the size is final.
 */
#include "jet/page/tdef_column_edit.h"

#include <algorithm>
#include <string>

#include "jet/base/byte_reader.h"
#include "jet/base/byte_writer.h"
#include "jet/base/error.h"
#include "jet/page/format.h"
#include "jet/page/tdef_writer.h"

namespace jet {
namespace {

using namespace tdef_layout;

constexpr size_t kTdefLen = 0x08;
constexpr uint16_t kTerminator = 0xFFFF;

// Descriptor fields (offsets inside a 25-byte Jet 4 descriptor).
constexpr size_t kType = 0x00;
constexpr size_t kNumber = 0x05;
constexpr size_t kSortLcid = 0x0B;
constexpr size_t kSortVersion = 0x0E;
constexpr size_t kFlags = 0x0F;
constexpr size_t kFixedOffset = 0x15;
constexpr size_t kLength = 0x17;

// Each name is a u16 byte length followed by that many bytes, so a five-character name moves the
// offset by 2 + 10. A count of zero returns the offset unchanged.
size_t SkipNames(const ByteReader& r, size_t at, size_t count) {
  for (size_t i = 0; i < count; ++i) at += 2 + r.U16(at);
  return at;
}

// Offset of the first long-value map entry: after the names of the logical
// indexes.
size_t LongValueEntriesStart(const ByteReader& r, size_t descriptors_start, size_t num_cols) {
  const size_t num_idx = r.U32(kJet4Offsets.tdef_num_idx);
  const size_t num_real_idx = r.U32(kJet4Offsets.tdef_num_real_idx);
  size_t at = SkipNames(r, descriptors_start + kColumnDescriptor * num_cols, num_cols);
  // Index definitions have fixed sizes and can be skipped by multiplication: one real and two
  // logical indexes take 52 + 2 × 28 = 108 bytes.
  at += kRealIndex * num_real_idx + kLogicalIndex * num_idx;
  if (!r.Has(at, 0)) ThrowDamaged("index definitions run past the table definition");
  return SkipNames(r, at, num_idx);
}

}  // namespace

Bytes DefinitionWithColumnType(std::span<const uint8_t> buffer, const TableDef& table,
                               size_t position, const Column& target) {
  const uint32_t page = table.tdef_page;
  ByteReader r(buffer, page);
  const size_t num_cols = r.U16(kJet4Offsets.tdef_num_cols);
  const size_t num_real_idx = r.U32(kJet4Offsets.tdef_num_real_idx);
  // The index count is bounded by the buffer size before it is multiplied, so a damaged count
  // cannot produce a wild offset.
  if (num_real_idx > buffer.size() || position >= num_cols)
    ThrowDamaged(page, "the table definition has no column descriptor " + std::to_string(position));
  const size_t descriptors_start = kHeaderEnd + kCountBlock * num_real_idx;
  const size_t at = descriptors_start + kColumnDescriptor * position;
  // The position is a place in the descriptor list and may differ from the column number, so the
  // number stored there must match before a byte is changed. With one real index, position 2
  // starts at 63 + 12 + 2 × 25 = 125.
  if (!r.Has(at, kColumnDescriptor) || r.U16(at + kNumber) != target.number)
    ThrowDamaged(page, "column descriptor " + std::to_string(position) +
                           " is not the one of column number " + std::to_string(target.number));
  const bool was_long = IsLongValueType(static_cast<ColumnType>(r.U8(at + kType)));
  const bool is_long = IsLongValueType(target.type);

  Bytes out(buffer.begin(), buffer.end());
  PutU8(out, at + kType, static_cast<uint8_t>(target.type));
  // For a type without text the sort order bytes are left as they were, just as a variable column
  // keeps the old fixed offset bytes below.
  if (IsTextType(target.type)) {
    PutU16(out, at + kSortLcid, target.sort_order.lcid);
    PutU8(out, at + kSortVersion, target.sort_order.version);
  }
  PutU8(out, at + kFlags, target.flags);
  if (target.IsFixed()) PutU16(out, at + kFixedOffset, target.fixed_offset);
  PutU16(out, at + kLength, target.length);

  // A change from MEMO to OLE, or between two ordinary types, leaves the map entries alone.
  if (was_long != is_long) {
    // The column's entry, or the terminator when it has none.
    size_t entry = LongValueEntriesStart(r, descriptors_start, num_cols);
    while (r.U16(entry) != kTerminator && r.U16(entry) != target.number) entry += kLongValueEntry;
    const bool has_entry = r.U16(entry) == target.number;
    if (has_entry && !r.Has(entry, kLongValueEntry))
      ThrowDamaged(page, "a long-value map entry is cut short");
    const auto where = out.begin() + static_cast<std::ptrdiff_t>(entry);
    // An entry that already exists is overwritten so that the column never gets a second one.
    // Otherwise the insert pushes the FF FF behind the new entry.
    if (is_long) {
      Bytes maps;
      AppendU16(maps, target.number);
      AppendU32(maps, target.lv_owned_map.ToLE());
      AppendU32(maps, target.lv_free_map.ToLE());
      if (has_entry)
        std::copy(maps.begin(), maps.end(), where);
      else
        out.insert(where, maps.begin(), maps.end());
    } else if (has_entry) {
      out.erase(where, where + static_cast<std::ptrdiff_t>(kLongValueEntry));
    }
  }
  PutU32(out, kTdefLen, static_cast<uint32_t>(out.size()));
  return out;
}

}  // namespace jet
