// Long values (MEMO, OLE). The column slot holds a 12-byte header:
//
//   OFFSET  SIZE  DESCRIPTION
//   0x00    4     bits 0..29 length; top bits of byte 3: 0x80 inline,
//                 0x40 one LVAL row, 0x00 a chain of LVAL rows
//   0x04    4     row pointer of the (first) LVAL row; 0 when inline
//   0x08    4     unused
//   0x0C    n     inline data
//
// A chain row starts with a 4-byte pointer to the next row (0 = last); the
// rest is data. The last row may hold more than the length needs.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "jet/base/byte_reader.h"
#include "jet/database/database.h"
#include "jet/page/page_rows.h"

namespace jet {
namespace {

constexpr size_t kLongValueHeaderSize = 12;
constexpr uint32_t kLengthMask = 0x3FFFFFFF;
constexpr uint8_t kInline = 0x80;
constexpr uint8_t kSingleRow = 0x40;
constexpr uint8_t kChain = 0x00;

bool IsLvalPage(const PageBuffer& page) {
  return page.size() >= 8 && std::memcmp(page.data() + 4, "LVAL", 4) == 0;
}

LocatedRow ReadLvalRow(Pager& pager, RowPointer at, JetVersion version) {
  LocatedRow row = ReadRowAt(pager, at, version);
  if (!IsLvalPage(*row.page))
    ThrowDamaged(at.page, "long value points to a page that is not a long-value page");
  if (row.slot.state == RowState::kDeleted)
    ThrowDamaged(at.page, "long value points to deleted row " + std::to_string(at.row));
  return row;
}

}  // namespace

Bytes Database::ReadLongValue(std::span<const uint8_t> header12) {
  return ReadLongValueOf(header12, 0);
}

Bytes Database::ReadLongValueOf(std::span<const uint8_t> slot, uint32_t row_page) {
  if (slot.size() < kLongValueHeaderSize)
    ThrowDamaged(row_page,
                 "long-value header of " + std::to_string(slot.size()) + " bytes, 12 expected");
  ByteReader r(slot, row_page);
  uint32_t length = r.U32(0) & kLengthMask;
  uint8_t kind = r.U8(3) & 0xC0;
  RowPointer first = RowPointer::FromLE(r.U32(4));

  if (kind == kInline) {
    auto data = r.Bytes(kLongValueHeaderSize, length);
    return Bytes(data.begin(), data.end());
  }
  if (kind == kSingleRow) {
    LocatedRow row = ReadLvalRow(*pager_, first, header_.version);
    if (row.slot.bytes.size() < length)
      ThrowDamaged(first.page, "long value of " + std::to_string(length) +
                                   " bytes, but its row holds " +
                                   std::to_string(row.slot.bytes.size()));
    return Bytes(row.slot.bytes.begin(), row.slot.bytes.begin() + length);
  }
  if (kind != kChain) ThrowDamaged(row_page, "long-value header of unknown kind");

  Bytes out;
  // The length is only a claim: grow with the rows actually found.
  out.reserve(std::min<size_t>(length, size_t{1} << 20));
  std::unordered_set<uint32_t> seen;
  RowPointer at = first;
  while (out.size() < length) {
    if (at.IsNull())
      ThrowDamaged(row_page, "long-value chain ends after " + std::to_string(out.size()) + " of " +
                                 std::to_string(length) + " bytes");
    if (!seen.insert(at.ToLE()).second)
      ThrowDamaged(at.page, "long-value chain loops back to row " + std::to_string(at.row));
    LocatedRow row = ReadLvalRow(*pager_, at, header_.version);
    ByteReader seg(row.slot.bytes, at.page);
    RowPointer next = RowPointer::FromLE(seg.U32(0));
    auto data = row.slot.bytes.subspan(4);
    size_t take = std::min<size_t>(data.size(), length - out.size());
    out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
    at = next;
  }
  return out;
}

}  // namespace jet
