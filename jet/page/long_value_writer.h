// Writing and freeing MEMO and OLE values (long values). A row stores a
// 12-byte header; the data sits inline after it, in one row of a long-value
// (LVAL) page, or in a chain of LVAL rows:
//
//   OFFSET  SIZE  DESCRIPTION
//   0x00    4     bits 0..29 total length; top bits: 0x80000000 inline,
//                 0x40000000 one LVAL row, 0 chain
//   0x04    4     row pointer of the (first) LVAL row, zero when inline
//   0x08    4     zero
//   0x0C    n     inline only: the data
//
// A chain row is a 4-byte row pointer to the next segment (0 = last) and up
// to 4072 data bytes; full segments are 4076-byte rows, one per fresh page.
//
// LVAL pages belong to the column's own owned and free-space maps. New pages
// are fully written before the header that points at them exists, so a
// failure part way leaves at most unreferenced pages, never a dangling header.
//
// MEMO text takes the compressed form whenever it fits it (3..1024
// characters, all U+0001..U+00FF), with or without the column's compression
// flag: that is what Access itself writes, and every reader tests the FF FE
// mark of a MEMO regardless of flags.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "jet/base/page_set.h"
#include "jet/base/value.h"
#include "jet/page/row_writer.h"
#include "jet/page/table_def.h"
#include "jet/storage/page_space.h"

namespace jet {

namespace long_value {
constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxInline = 64;       // larger values leave the row
constexpr size_t kMaxSingleRow = 4076;  // larger values are chained
constexpr size_t kChainSegmentData = 4072;
constexpr uint32_t kMaxLength = (1u << 30) - 1;
constexpr uint32_t kInlineFlag = 0x80000000;
constexpr uint32_t kSingleRowFlag = 0x40000000;
constexpr uint32_t kLengthMask = 0x3FFFFFFF;
// A page with less free space than this can hold no further LVAL row (the
// smallest is 65 bytes plus its 2-byte offset entry), so it leaves the
// column's free-space map.
constexpr uint16_t kMinUsefulFree = kMaxInline + 1 + 2;
}  // namespace long_value

// The stored bytes of a MEMO (text) or OLE (bytes) value before placement.
// Throws Error(kInvalidArgument) for a value of the wrong kind.
Bytes EncodeLongValueData(const Column& column, const Value& value);

// Stores `value` (u16string for MEMO, Bytes for OLE) of `column` and returns
// the field its row must hold. Uses the pages of the column's free-space map
// that have room, else allocates LVAL pages and adds them to its maps.
// Throws Error(kReadOnly) for a Jet 3 page space, Error(kUnsupported) for a
// column without usage maps, Error(kInvalidArgument) for a wrong value kind
// or a value longer than 1 GB − 1.
LongValueField WriteLongValue(PageSpace& space, const Column& column, const Value& value);

// Frees the LVAL rows of a field written by WriteLongValue (or by Access):
// flags them deleted and releases their bytes; a page left without live rows
// leaves the column's maps and goes back to the page space. An inline field
// needs nothing. Throws Error(kDamaged) for a broken header or chain.
void FreeLongValue(PageSpace& space, const Column& column, std::span<const uint8_t> field);

// Frees long values of one column as FreeLongValue does, for a change that
// frees many of them, as a MEMO column turned TEXT frees all. An LVAL page
// goes back to the page space as soon as every row it holds is freed,
// without being edited first: the release itself writes nothing to a page
// it gives up whole, so such a page is journalled and written only if the
// change takes it again. Rows on a page that still holds others are deleted
// at Finish, which must follow the last Free. A page's live rows are counted
// when the release first meets it, so no long value of the column may be
// written while a release is under way.
class ColumnLongValueRelease {
 public:
  // `column` must outlive this object.
  ColumnLongValueRelease(PageSpace& space, const Column& column);
  // Throws Error(kDamaged) as FreeLongValue does, and for a row that two
  // values claim.
  void Free(std::span<const uint8_t> field);
  void Finish();

 private:
  // A page some of whose rows are freed: how many rows were live on it, and
  // which of them are freed.
  struct Outstanding {
    uint16_t live_rows = 0;
    std::vector<uint8_t> rows;
  };
  PageSpace& space_;
  const Column& column_;
  std::map<uint32_t, Outstanding> outstanding_;
  // Pages given back whole.
  PageSet released_;
};

}  // namespace jet
