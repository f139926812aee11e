// Reads a table definition from its TDEF page chain. The definition is one
// logical buffer: the first page whole, then bytes 8.. of each continuation
// page; every structure may straddle a page boundary.
//
//   definition buffer (Jet 4 offsets; Jet 3 in format.h)
//   0x00  page header: 02 01, free space (Jet 3: "VC"), next TDEF page
//   0x08  tdef_len (buffer length counting the first page header and FF FF)
//   0x10  row count, 0x14 last autonumber, 0x28 table type, 0x29 max_cols,
//   0x2B  num_var, 0x2D num_cols, 0x2F num_idx, 0x33 num_real_idx,
//   0x37  owned-pages map pointer, 0x3B free-space map pointer
//   0x3F  then in order: count blocks (one per real index), column
//         descriptors, column names, real index definitions, logical index
//         definitions, logical index names, long-value column map entries, FF FF
#pragma once

#include <cstdint>

#include "jet/page/header.h"
#include "jet/page/table_def.h"
#include "jet/storage/pager.h"

namespace jet {

// The table type a definition carries on disk while a change that rewrites
// the table's rows page by page is under way (no real file has it: tables
// are 'N' or 'S'). The change writes it with the new definition, before the
// first row, and writes the real type back last, once every other page of
// the change is in the file. The journal puts the old definition back when
// the change is cut short; when the journal is lost, the marked definition
// is what tells that the rows are half converted.
inline constexpr uint8_t kTableTypeUnderChange = 0x00;

// Throws Error(kDamaged) naming the page for a page that is not a TDEF page,
// a chain that loops, a structure that does not fit the definition, or a
// definition marked kTableTypeUnderChange.
TableDef ReadTableDefinition(Pager& pager, uint32_t first_page, const Header& header);

}  // namespace jet
