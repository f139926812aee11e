// Walking a table's rows: its owned-pages map gives the data pages, each
// page's offset table the rows. A moved row (0x4000) is followed to its copy
// and reported at its original slot; the copy itself (0x8000) is skipped
// when met, so every row is seen exactly once.
#include <string>

#include "jet/base/byte_reader.h"
#include "jet/database/database.h"
#include "jet/page/format.h"
#include "jet/page/page_rows.h"
#include "jet/page/row_codec.h"
#include "jet/page/usage_map.h"

namespace jet {
namespace {

// A moved row's copy is never moved again by Access; allow a few hops anyway
// and call anything longer a loop.
constexpr int kMaxMoveHops = 8;

}  // namespace

std::vector<uint32_t> Database::DataPages(const TableDef& table) {
  if (table.owned_map.IsNull()) return {};
  UsageMap map = ReadUsageMap(*pager_, table.owned_map, header_.version);
  if (map.past_end_page != 0)
    ThrowDamaged(map.past_end_page, "the page map of the table at page " +
                                        std::to_string(table.tdef_page) +
                                        " lists this page, past the end of the file");
  return std::move(map.pages);
}

void Database::ScanRows(const TableDef& table, const std::function<bool(const Row&)>& visit,
                        const std::vector<bool>* columns, const LongValueReader* long_values) {
  const LongValueReader own = [this](std::span<const uint8_t> slot) { return ReadLongValue(slot); };
  const LongValueReader& read_long = long_values ? *long_values : own;
  // One row object serves the whole scan: `visit` sees it only for the call.
  RowDecoder decoder(table, header_, read_long);
  Row row;
  for (uint32_t page : DataPages(table)) {
    PageRef p = pager_->Read(page);
    if ((*p)[0] != page_type::kData || DataPageOwner(*p) != table.tdef_page)
      ThrowDamaged(page, "listed as a data page of the table at page " +
                             std::to_string(table.tdef_page) + ", but it is not one");
    uint16_t count = DataPageRowCount(*p, page, header_.version);
    for (uint16_t r = 0; r < count; ++r) {
      RowSlot slot = DataPageRow(*p, page, r, header_.version);
      if (slot.state == RowState::kDeleted || slot.state == RowState::kMovedCopy) continue;

      PageRef holder = p;
      uint32_t data_page = page;
      int hops = 0;
      while (slot.state == RowState::kMovedPointer) {
        if (++hops > kMaxMoveHops)
          ThrowDamaged(page, "moved row " + std::to_string(r) + " leads into a loop");
        RowPointer to = RowPointer::FromLE(ByteReader(slot.bytes, data_page).U32(0));
        LocatedRow target = ReadRowAt(*pager_, to, header_.version);
        if (DataPageOwner(*target.page) != table.tdef_page)
          ThrowDamaged(to.page, "moved row " + std::to_string(r) + " of page " +
                                    std::to_string(page) + " points to a page of another table");
        if (target.slot.state == RowState::kDeleted)
          ThrowDamaged(to.page, "moved row " + std::to_string(r) + " of page " +
                                    std::to_string(page) + " points to a deleted row");
        holder = target.page;
        data_page = to.page;
        slot = target.slot;
      }
      row.location = {page, static_cast<uint8_t>(r)};
      decoder.Decode(slot.bytes, data_page, columns, row.values);
      if (!visit(row)) return;
    }
  }
}

}  // namespace jet
