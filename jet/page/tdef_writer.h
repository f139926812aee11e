// Writing Jet 4 table definitions: the definition of a new, empty table, a
// definition with one more column, and the definition buffer written back
// over its TDEF page chain.
//
// A definition is changed by splicing: the new descriptor, name and long-value
// map entry are inserted into the existing bytes, and only the counts and the
// length in the header are rewritten, so every byte Access wrote that this
// engine does not interpret stays as it was.
//
//   buffer  = the first page whole, then bytes 8.. of each continuation page
//   page    = 02 01 | free space u16 | next TDEF page u32 | slice of the buffer
//   free    = page size − bytes the page uses (its 8-byte header included)
//             − 8, never below zero; a full first page says 0
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/base/value.h"
#include "jet/page/table_def.h"
#include "jet/storage/page_space.h"

namespace jet {

namespace tdef_layout {
constexpr size_t kPageHeader = 8;
constexpr size_t kHeaderEnd = 0x3F;  // end of the fixed definition header
constexpr size_t kColumnDescriptor = 25;
constexpr size_t kCountBlock = 12;
constexpr size_t kRealIndex = 52;
constexpr size_t kLogicalIndex = 28;
constexpr size_t kLongValueEntry = 10;  // column number, owned map, free map
constexpr uint32_t kMagic = 0x00000659;
constexpr uint8_t kUserTable = 0x4E;
constexpr size_t kMaxLiveColumns = 255;
// mdbtools and mdb-reader read only the low byte of a column number.
constexpr uint16_t kMaxColumnNumber = 255;
}  // namespace tdef_layout

// The definition buffer of the table at `first_page` as `space` sees it,
// `tdef_len` bytes long. Throws Error(kDamaged) for a broken chain or length.
Bytes ReadDefinitionBuffer(PageSpace& space, const TableDef& table);

// The definition of a table with no columns and no indexes, whose owned and
// free-space maps are the given rows.
Bytes EmptyTableDefinition(RowPointer owned_map, RowPointer free_map);

// `buffer` (the definition of `table`) with `column` appended after the last
// column: its descriptor after the last descriptor, its name after the last
// name, and for MEMO/OLE its map entry before the closing FF FF; max_cols,
// num_var, num_cols and tdef_len updated. The caller has filled in the
// column's number, slot, offset, flags and maps. Throws Error(kDamaged) when
// the buffer's structures do not add up.
Bytes DefinitionWithColumn(std::span<const uint8_t> buffer, const TableDef& table,
                           const Column& column);

// Writes `buffer` over the chain `pages` (first page first): reuses the
// pages in order, links newly allocated continuation pages at the end, and
// frees the pages a shorter definition no longer needs. Returns the chain.
std::vector<uint32_t> WriteDefinitionBuffer(PageSpace& space, std::vector<uint32_t> pages,
                                            std::span<const uint8_t> buffer);

}  // namespace jet
