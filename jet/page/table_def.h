// A table definition as read from its TDEF page chain.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/base/value.h"

namespace jet {

// A page pointer as Jet writes it: page number and row number on that page.
struct RowPointer {
  uint32_t page = 0;
  uint8_t row = 0;
  bool operator==(const RowPointer&) const = default;
  bool IsNull() const { return page == 0 && row == 0; }
  static RowPointer FromLE(uint32_t raw) { return {raw >> 8, static_cast<uint8_t>(raw & 0xFF)}; }
  uint32_t ToLE() const { return page << 8 | row; }
};

// Sort order of text: LCID plus version byte (1033 v0 = "General legacy").
struct SortOrder {
  uint16_t lcid = 1033;
  uint8_t version = 0;
  bool operator==(const SortOrder&) const = default;
};

namespace column_flags {
constexpr uint8_t kFixed = 0x01;
constexpr uint8_t kUpdatable = 0x02;
constexpr uint8_t kAutoLong = 0x04;
constexpr uint8_t kAutoGuid = 0x40;
constexpr uint8_t kHyperlink = 0x80;
}  // namespace column_flags

struct Column {
  std::u16string name;
  ColumnType type = ColumnType::kText;
  uint16_t number = 0;        // position in the null mask; never reused
  uint16_t var_index = 0;     // slot in the variable offset table (variable columns)
  uint16_t fixed_offset = 0;  // offset in the fixed area (fixed columns)
  uint16_t length = 0;        // bytes (TEXT: 2 × characters in Jet 4)
  uint8_t flags = 0;
  uint8_t extra_flags = 0;  // 0x01: Unicode compression allowed
  SortOrder sort_order;     // text columns
  uint16_t code_page = 0;   // Jet 3 text columns
  uint8_t precision = 0;    // NUMERIC
  uint8_t scale = 0;        // NUMERIC
  // MEMO/OLE: the column's own usage maps (null pointers when absent).
  RowPointer lv_owned_map;
  RowPointer lv_free_map;

  bool IsFixed() const { return flags & column_flags::kFixed; }
  bool IsAutoNumber() const { return flags & (column_flags::kAutoLong | column_flags::kAutoGuid); }
  bool IsCompressedUnicode() const { return extra_flags & 0x01; }
};

struct IndexColumn {
  uint16_t column_number = 0;
  bool ascending = true;
};

namespace index_flags {
constexpr uint8_t kUnique = 0x01;
constexpr uint8_t kIgnoreNulls = 0x02;
constexpr uint8_t kRequired = 0x08;
}  // namespace index_flags

// The physical B-tree.
struct RealIndex {
  uint32_t number = 0;
  std::vector<IndexColumn> columns;
  RowPointer usage_map;
  uint32_t root_page = 0;
  uint8_t flags = 0;
  uint32_t unique_count = 0;  // "unique entry count" of the count block

  bool IsUnique() const { return flags & index_flags::kUnique; }
  bool IgnoresNulls() const { return flags & index_flags::kIgnoreNulls; }
  bool IsRequired() const { return flags & index_flags::kRequired; }
};

enum class LogicalIndexKind : uint8_t { kNormal = 0, kPrimaryKey = 1, kForeignKey = 2 };

// The named index the user sees; several may share one real index.
struct LogicalIndex {
  std::u16string name;
  uint32_t number = 0;
  uint32_t real_index = 0;
  LogicalIndexKind kind = LogicalIndexKind::kNormal;
  // Foreign keys only.
  uint8_t fk_table_type = 0;
  uint32_t fk_related_index = 0xFFFFFFFF;
  uint32_t fk_related_table_page = 0;
  uint8_t fk_cascade_updates = 0;
  uint8_t fk_cascade_deletes = 0;
};

struct TableDef {
  uint32_t tdef_page = 0;            // first page of the definition chain
  std::vector<uint32_t> tdef_pages;  // the whole chain, first page first
  uint8_t table_type = 0x4E;         // 'N' user, 'S' core system
  uint32_t row_count = 0;
  uint32_t autonumber = 0;  // last value handed out
  uint16_t max_cols = 0;    // next unused column number
  uint16_t num_var = 0;     // variable offset table slots
  RowPointer owned_map;
  RowPointer free_map;
  std::vector<Column> columns;  // display order
  std::vector<RealIndex> real_indexes;
  std::vector<LogicalIndex> indexes;

  // Case-insensitive for ASCII letters, as Jet compares names.
  const Column* FindColumn(std::u16string_view name) const;
  const Column* FindColumnByNumber(uint16_t number) const;
};

}  // namespace jet
