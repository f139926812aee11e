// Where the fixed fields of Jet 3 and Jet 4 pages sit. The two versions share
// their structures but not their sizes; codecs look offsets up here instead of
// spreading version tests through their code.
#pragma once

#include <cstdint>

#include "jet/page/header.h"

namespace jet {

// Page types (byte 0 of a page). DO NOT CHANGE: these are on-disk values.
namespace page_type {
constexpr uint8_t kHeader = 0x00;
constexpr uint8_t kData = 0x01;
constexpr uint8_t kTableDef = 0x02;
constexpr uint8_t kIndexNode = 0x03;
constexpr uint8_t kIndexLeaf = 0x04;
constexpr uint8_t kUsageBitmap = 0x05;
}  // namespace page_type

// MSysObjects always has its definition on page 2.
constexpr uint32_t kCatalogTdefPage = 2;

struct FormatOffsets {
  uint32_t page_size;
  // Data pages (also LVAL and usage-map pages).
  uint16_t data_row_count;  // u16 number of rows
  uint16_t data_row_table;  // first u16 of the row offset table
  // TDEF definition header.
  uint16_t tdef_row_count;
  uint16_t tdef_autonumber;
  uint16_t tdef_table_type;
  uint16_t tdef_max_cols;
  uint16_t tdef_num_var;
  uint16_t tdef_num_cols;
  uint16_t tdef_num_idx;
  uint16_t tdef_num_real_idx;
  uint16_t tdef_owned_map;
  uint16_t tdef_free_map;
  uint16_t tdef_count_blocks;  // first real-index count block
  uint16_t count_block_size;
  uint16_t column_desc_size;
  uint16_t real_index_size;
  uint16_t logical_index_size;
  uint16_t name_length_size;  // column/index names: 2-byte (Jet 4) or 1-byte (Jet 3) length
  // Rows.
  uint16_t row_count_size;  // column count, var count and offsets: 2 or 1 bytes
  // Usage maps: pages one reference bitmap page covers.
  uint32_t pages_per_bitmap_page;
};

// clang-format off
inline constexpr FormatOffsets kJet4Offsets{
  4096, 0x0C, 0x0E,
  0x10, 0x14, 0x28, 0x29, 0x2B, 0x2D, 0x2F, 0x33, 0x37, 0x3B, 0x3F,
  12, 25, 52, 28, 2,
  2,
  (4096 - 4) * 8};
inline constexpr FormatOffsets kJet3Offsets{
  2048, 0x08, 0x0A,
  0x0C, 0x10, 0x14, 0x15, 0x17, 0x19, 0x1B, 0x1F, 0x23, 0x27, 0x2B,
  8, 18, 39, 20, 1,
  1,
  (2048 - 4) * 8};
// clang-format on

inline const FormatOffsets& OffsetsFor(JetVersion version) {
  return version == JetVersion::kJet3 ? kJet3Offsets : kJet4Offsets;
}

}  // namespace jet
