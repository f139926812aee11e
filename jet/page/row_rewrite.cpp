/*
 * Locates the bytes an existing row takes, then writes its new version over them or as a moved
 * copy. LocateStoredRow comes first: its StoredRowSpan tells StoreRow how far to pad and
 * StoreBuiltRow which slots to rewrite. The result describes the row as it was when located, so
 * locate it again after each store.
 */
#include "jet/page/row_rewrite.h"

#include <string>

#include "jet/base/error.h"
#include "jet/page/data_page.h"
#include "jet/page/format.h"
#include "jet/page/page_rows.h"

namespace jet {
namespace {

constexpr size_t kMovedPointerSize = 4;

std::string Where(RowPointer at) {
  return "row " + std::to_string(at.row) + " of page " + std::to_string(at.page);
}

// The span of row `at`, on a data page of the table.
RowSpan SpanAt(PageSpace& space, const TableDef& table, RowPointer at) {
  PageRef page = space.Read(at.page);
  // The page type is tested first because a row count and an owner mean something only on a data
  // page.
  if ((*page)[0] != page_type::kData || at.row >= RowCount(*page, at.page) ||
      DataPageOwner(*page) != table.tdef_page)
    ThrowDamaged(at.page,
                 Where(at) + " is no row of the table at page " + std::to_string(table.tdef_page));
  return ReadRowSpan(*page, at.page, at.row);
}

}  // namespace

StoredRowSpan LocateStoredRow(PageSpace& space, const TableDef& table, RowPointer header) {
  StoredRowSpan stored;
  stored.header = stored.data = header;
  const RowSpan span = SpanAt(space, table, header);
  if (span.flags == data_page::kDeleted || span.flags == data_page::kMovedCopy)
    ThrowDamaged(header.page, Where(header) + " is not the header slot of a row");
  stored.header_span = stored.data_span = span.length;
  if (span.flags == data_page::kMovedPointer) {
    // One hop only: the target must be a moved copy, so a pointer to another pointer is refused.
    stored.data = ReadMovedPointer(*space.Read(header.page), header.page, header.row);
    const RowSpan copy = SpanAt(space, table, stored.data);
    if (copy.flags != data_page::kMovedCopy)
      ThrowDamaged(stored.data.page, Where(stored.data) + ", the target of the moved " +
                                         Where(header) + ", is not a moved copy");
    stored.data_span = copy.length;
  }
  return stored;
}

bool CanStoreRow(const StoredRowSpan& stored, size_t length) {
  return length <= stored.data_span || stored.header_span >= kMovedPointerSize;
}

void StoreRow(PageSpace& space, RowPlacer& placer, const TableDef& table,
              const StoredRowSpan& stored, std::span<const RowCell> cells) {
  // Padded to the span it may go over; a longer row comes out as it is.
  StoreBuiltRow(space, placer, stored, EncodeRow(table, cells, stored.data_span));
}

void StoreBuiltRow(PageSpace& space, RowPlacer& placer, const StoredRowSpan& stored,
                   std::span<const uint8_t> row) {
  // Only an exact fit goes in place. For a 40-byte span, a 30-byte row must arrive padded to 40,
  // or it is moved.
  if (row.size() == stored.data_span) {
    ReplaceRow(space.Edit(stored.data.page), stored.data.page, stored.data.row, row);
    return;
  }
  if (!CanStoreRow(stored, row.size()))
    throw Error(ErrorKind::kUnsupported,
                "the " + Where(stored.header) + " is too short to be moved");
  // Placed before the old copy is deleted, so if no page can be had the header slot still leads to
  // the old copy.
  const RowPointer copy = placer.Place(row, data_page::kMovedCopy);
  // For a row not moved before, the data slot is the header slot, which must survive to become the
  // pointer.
  if (stored.data != stored.header)
    DeleteRow(space.Edit(stored.data.page), stored.data.page, stored.data.row);
  SetMovedPointer(space.Edit(stored.header.page), stored.header.page, stored.header.row, copy);
}

}  // namespace jet
