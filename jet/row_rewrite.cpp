/*
 * Writes a changed row back while the row pointer by which it is known stays the same.
 * LocateStoredRow finds the header slot and, if the row has moved, the slot of its copy; StoreRow
 * then overwrites that slot if the row fits, else inserts a new copy and points the header at it.
 * The StoredRowSpan is a snapshot, so nothing may change those slots between the two calls.
 */
#include "jet/row_rewrite.h"

#include <string>

#include "jet/byte_writer.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/row_page_choice.h"

namespace jet {
namespace {

constexpr size_t kMovedPointerSize = 4;

std::string Where(RowPointer at) {
  return "row " + std::to_string(at.row) + " of page " + std::to_string(at.page);
}

// The span of row `at`, on a data page of the table.
RowSpan SpanAt(PageSpace& space, const TableDef& table, RowPointer at) {
  PageRef page = space.Read(at.page);
  if ((*page)[0] != page_type::kData || PageOwner(*page, at.page) != table.tdef_page ||
      at.row >= RowCount(*page, at.page))
    ThrowDamaged(at.page, Where(at) + " is no row of the table at page " +
                              std::to_string(table.tdef_page));
  return ReadRowSpan(*page, at.page, at.row);
}

// Points a header slot that is a moved-row pointer already at a newer copy.
// (SetMovedPointer turns only live rows into pointers.)
void Repoint(std::span<uint8_t> page, uint32_t page_number, uint16_t row, RowPointer target) {
  const RowSpan span = ReadRowSpan(page, page_number, row);
  if (span.flags != data_page::kMovedPointer || span.length < kMovedPointerSize)
    ThrowDamaged(page_number, "row " + std::to_string(row) + " is not a moved-row pointer");
  PutU32(page, span.offset, target.ToLE());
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
    stored.data = ReadMovedPointer(*space.Read(header.page), header.page, header.row);
    const RowSpan copy = SpanAt(space, table, stored.data);
    // Only one hop is followed: a pointer that leads to another pointer or to a live row counts as
    // damage.
    if (copy.flags != data_page::kMovedCopy)
      ThrowDamaged(stored.data.page, Where(stored.data) + ", the target of the moved " +
                                         Where(header) + ", is not a moved copy");
    stored.data_span = copy.length;
  }
  return stored;
}

// A longer row needs only the 4 bytes of a pointer in the header slot. With a 3-byte slot and no
// copy, a row of 3 bytes can be stored and one of 4 cannot.
bool CanStoreRow(const StoredRowSpan& stored, size_t length) {
  return length <= stored.data_span || stored.header_span >= kMovedPointerSize;
}

void StoreRow(PageSpace& space, const TableDef& table, const StoredRowSpan& stored,
              std::span<const RowCell> cells) {
  Bytes row = EncodeRow(table, cells);
  if (row.size() <= stored.data_span) {
    // A shorter row is encoded again with the slot's length passed in. A row of 70 bytes whose
    // copy has 80 goes into the copy's slot, even if the header slot could hold it.
    if (row.size() < stored.data_span) row = EncodeRow(table, cells, stored.data_span);
    ReplaceRow(space.Edit(stored.data.page), stored.data.page, stored.data.row, row);
    return;
  }
  // Tested before PageForRow, which may allocate a page and set map bits.
  if (!CanStoreRow(stored, row.size()))
    throw Error(ErrorKind::kUnsupported,
                "the " + Where(stored.header) + " is too short to be moved");
  const uint32_t page = PageForRow(space, table, row.size());
  const uint16_t number = InsertRow(space.Edit(page), page, row, data_page::kMovedCopy);
  AfterRowPlaced(space, table, page);
  const RowPointer copy{page, static_cast<uint8_t>(number)};
  // Once the header names the new copy nothing leads to the old one, so its slot is deleted.
  if (stored.data != stored.header) {
    DeleteRow(space.Edit(stored.data.page), stored.data.page, stored.data.row);
    Repoint(space.Edit(stored.header.page), stored.header.page, stored.header.row, copy);
  } else {
    SetMovedPointer(space.Edit(stored.header.page), stored.header.page, stored.header.row, copy);
  }
}

}  // namespace jet
