#include "jet/page/long_value_writer.h"

#include <algorithm>
#include <set>
#include <string>

#include "jet/base/byte_reader.h"
#include "jet/base/byte_writer.h"
#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/page/data_page.h"
#include "jet/page/text_writer.h"
#include "jet/page/usage_map_edit.h"

namespace jet {

using namespace long_value;

namespace {

// The page size stands in for the version here: Jet 3 pages have 2048 bytes, Jet 4 pages 4096.
void RequireJet4(PageSpace& space) {
  if (space.page_size() != data_page::kPageSize)
    throw Error(ErrorKind::kReadOnly, "Jet 3 databases are read-only: long values are not written");
}

std::string ColumnLabel(const Column& column) { return "column \"" + ToUtf8(column.name) + "\""; }

// Only the owned-pages map is required. The free-space map may be null, and then single rows
// always go to a new page.
void RequireMaps(const Column& column) {
  if (!IsLongValueType(column.type))
    throw Error(ErrorKind::kInvalidArgument, ColumnLabel(column) + " is not a MEMO or OLE column");
  if (column.lv_owned_map.IsNull())
    throw Error(ErrorKind::kUnsupported, ColumnLabel(column) + " has no long-value usage maps");
}

// Checks that `page` is an LVAL page and returns its image.
PageRef ReadLongValuePage(PageSpace& space, uint32_t page) {
  PageRef image = space.Read(page);
  if (PageOwner(*image, page) != data_page::kLongValueOwner)
    ThrowDamaged(page, "long-value page expected");
  return image;
}

// Keeps the free-space map in step with how much room the page has left.
void UpdateFreeMap(PageSpace& space, const Column& column, uint32_t page) {
  if (column.lv_free_map.IsNull()) return;
  const bool has_room = FreeSpace(*space.Read(page), page) >= kMinUsefulFree;
  // The bit is compared first so that an unchanged state does not edit the map.
  if (MapBit(space, column.lv_free_map, page) != has_room)
    SetMapBit(space, column.lv_free_map, page, has_room);
}

// Sets only the owned bit. Callers insert their row and then call UpdateFreeMap, which decides the
// free bit from the space that is left.
uint32_t NewLongValuePage(PageSpace& space, const Column& column) {
  const uint32_t page = space.Allocate();
  InitDataPage(space.Edit(page), data_page::kLongValueOwner);
  SetMapBit(space, column.lv_owned_map, page, true);
  return page;
}

RowPointer PlaceSingleRow(PageSpace& space, const Column& column, std::span<const uint8_t> data) {
  if (!column.lv_free_map.IsNull()) {
    for (uint32_t page : PagesInMap(space, column.lv_free_map)) {
      // The map bit reflects free bytes against a threshold, not this row's size or the row number
      // limit, so each candidate page is still tested.
      if (!HasRoomFor(*ReadLongValuePage(space, page), page, data.size())) continue;
      const uint16_t row = InsertRow(space.Edit(page), page, data);
      UpdateFreeMap(space, column, page);
      return {page, static_cast<uint8_t>(row)};
    }
  }
  const uint32_t page = NewLongValuePage(space, column);
  const uint16_t row = InsertRow(space.Edit(page), page, data);
  UpdateFreeMap(space, column, page);
  return {page, static_cast<uint8_t>(row)};
}

RowPointer PlaceChain(PageSpace& space, const Column& column, std::span<const uint8_t> data) {
  const size_t segments = (data.size() + kChainSegmentData - 1) / kChainSegmentData;
  std::vector<uint32_t> pages;
  pages.reserve(segments);
  for (size_t i = 0; i < segments; ++i) pages.push_back(NewLongValuePage(space, column));
  for (size_t i = 0; i < segments; ++i) {
    const RowPointer next = i + 1 < segments ? RowPointer{pages[i + 1], 0} : RowPointer{};
    const auto slice = data.subspan(
        i * kChainSegmentData, std::min(kChainSegmentData, data.size() - i * kChainSegmentData));
    Bytes row;
    row.reserve(4 + slice.size());
    AppendU32(row, next.ToLE());
    row.insert(row.end(), slice.begin(), slice.end());
    InsertRow(space.Edit(pages[i]), pages[i], row);
    UpdateFreeMap(space, column, pages[i]);
  }
  return {pages.front(), 0};
}

// Takes an LVAL page that holds no row still in use out of the column's
// maps and gives it back to the page space.
void ReleaseEmptyPage(PageSpace& space, const Column& column, uint32_t page) {
  SetMapBit(space, column.lv_owned_map, page, false);
  if (!column.lv_free_map.IsNull()) SetMapBit(space, column.lv_free_map, page, false);
  space.Free(page);
}

// Deletes one LVAL row, releasing its bytes; returns the page to the page
// space when no live row is left on it. The caller has checked that the row
// is a live one of an LVAL page.
void FreeRow(PageSpace& space, const Column& column, RowPointer where) {
  DeleteRow(space.Edit(where.page), where.page, where.row, DeletedSpan::kRelease);
  if (HasLiveRow(*space.Read(where.page), where.page)) {
    UpdateFreeMap(space, column, where.page);
    return;
  }
  ReleaseEmptyPage(space, column, where.page);
}

// LVAL row `where`, which must be live: its page and its span there.
struct LiveRow {
  PageRef page;
  RowSpan span;
};
LiveRow ReadLiveRow(PageSpace& space, RowPointer where) {
  LiveRow live{ReadLongValuePage(space, where.page), {}};
  live.span = ReadRowSpan(*live.page, where.page, where.row);
  if (live.span.IsDeleted())
    ThrowDamaged(where.page, "long-value row " + std::to_string(where.row) + " is not live");
  return live;
}

// Calls `each(row, page)` for every LVAL row of `field`, first to last, with
// the image of the row's page, checked to be an LVAL page holding that row
// live; after it has read the row's link to the next, so that `each` may
// delete the row. An inline field has none. Throws Error(kDamaged) for a
// broken header or chain.
template <typename Each>
void ForEachLongValueRow(PageSpace& space, const Column& column, std::span<const uint8_t> field,
                         Each each) {
  RequireJet4(space);
  ByteReader in(field, 0);
  const uint32_t raw = in.U32(0);
  const uint32_t kind = raw & ~kLengthMask;
  const uint32_t length = raw & kLengthMask;
  if (kind == kInlineFlag) return;
  RequireMaps(column);
  RowPointer where = RowPointer::FromLE(in.U32(4));
  if (kind == kSingleRowFlag) {
    each(where, *ReadLiveRow(space, where).page);
    return;
  }
  if (kind != 0) ThrowDamaged("long-value header with both kind bits set");
  // Each segment carries at least one data byte, which bounds the walk even
  // when a damaged chain loops.
  std::set<std::pair<uint32_t, uint8_t>> seen;
  while (!where.IsNull()) {
    if (!seen.insert({where.page, where.row}).second || seen.size() > length)
      ThrowDamaged(where.page, "long-value chain loops or is longer than its value");
    const LiveRow row = ReadLiveRow(space, where);
    if (row.span.length < 4)
      ThrowDamaged(where.page,
                   "long-value chain row " + std::to_string(where.row) + " is too short");
    const RowPointer next =
        RowPointer::FromLE(ByteReader(*row.page, where.page).U32(row.span.offset));
    each(where, *row.page);
    where = next;
  }
}

}  // namespace

Bytes EncodeLongValueData(const Column& column, const Value& value) {
  if (column.type == ColumnType::kMemo) {
    if (const auto* text = std::get_if<std::u16string>(&value)) return EncodeJet4Text(*text, true);
    throw Error(ErrorKind::kInvalidArgument, ColumnLabel(column) + " needs a text value");
  }
  if (column.type == ColumnType::kOle) {
    if (const auto* bytes = std::get_if<Bytes>(&value)) return *bytes;
    throw Error(ErrorKind::kInvalidArgument, ColumnLabel(column) + " needs a binary value");
  }
  throw Error(ErrorKind::kInvalidArgument, ColumnLabel(column) + " is not a MEMO or OLE column");
}

LongValueField WriteLongValue(PageSpace& space, const Column& column, const Value& value) {
  RequireJet4(space);
  const Bytes data = EncodeLongValueData(column, value);
  if (data.size() > kMaxLength)
    throw Error(ErrorKind::kInvalidArgument, ColumnLabel(column) + ": a long value of " +
                                                 std::to_string(data.size()) +
                                                 " bytes is longer than Jet allows");
  const uint32_t length = static_cast<uint32_t>(data.size());

  LongValueField field;
  if (data.size() <= kMaxInline) {
    AppendU32(field.stored, length | kInlineFlag);
    AppendU32(field.stored, 0);
    AppendU32(field.stored, 0);
    field.stored.insert(field.stored.end(), data.begin(), data.end());
    return field;
  }
  RequireMaps(column);
  const bool single = data.size() <= kMaxSingleRow;
  const RowPointer first =
      single ? PlaceSingleRow(space, column, data) : PlaceChain(space, column, data);
  AppendU32(field.stored, length | (single ? kSingleRowFlag : 0));
  AppendU32(field.stored, first.ToLE());
  AppendU32(field.stored, 0);
  return field;
}

void FreeLongValue(PageSpace& space, const Column& column, std::span<const uint8_t> field) {
  ForEachLongValueRow(space, column, field,
                      [&](RowPointer row, const PageBuffer&) { FreeRow(space, column, row); });
}

ColumnLongValueRelease::ColumnLongValueRelease(PageSpace& space, const Column& column)
    : space_(space), column_(column) {}

void ColumnLongValueRelease::Free(std::span<const uint8_t> field) {
  ForEachLongValueRow(space_, column_, field, [&](RowPointer row, const PageBuffer& page) {
    if (released_.contains(row.page))
      ThrowDamaged(row.page, "long-value row " + std::to_string(row.row) +
                                 " belongs to a value whose page was freed already");
    auto [it, first] = outstanding_.try_emplace(row.page);
    Outstanding& pending = it->second;
    if (first) pending.live_rows = LiveRowCount(page, row.page);
    if (std::find(pending.rows.begin(), pending.rows.end(), row.row) != pending.rows.end())
      ThrowDamaged(row.page,
                   "long-value row " + std::to_string(row.row) + " belongs to two values");
    pending.rows.push_back(row.row);
    if (pending.rows.size() < pending.live_rows) return;
    ReleaseEmptyPage(space_, column_, row.page);
    released_.insert(row.page);
    outstanding_.erase(it);
  });
}

void ColumnLongValueRelease::Finish() {
  for (const auto& [page, outstanding] : outstanding_)
    for (uint8_t row : outstanding.rows) FreeRow(space_, column_, {page, row});
  outstanding_.clear();
}

}  // namespace jet
