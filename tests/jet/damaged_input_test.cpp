// Damaged files: small mutations of a real fixture must end in a typed error
// that names the damaged page, never in a crash, a hang or a huge allocation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db_test_util.h"
#include "jet/page/page_rows.h"

namespace jet::testing {
namespace {

constexpr size_t kPage = 4096;
constexpr const char* kFixture = "access/V2000/testV2000.mdb";

// Facts of testV2000.mdb used below: Table1's rows live on page 27 (2 rows,
// offsets at 0x0E); Table4's definition is page 32; Table2's definition is
// the chain 30 -> 708; Table2's properties are an LVAL chain 703 -> 704 ->
// 705 -> 706, each row at offset 0x14 starting with the next-row pointer.
size_t At(uint32_t page, size_t offset) { return page * kPage + offset; }

// Reads everything the file has: every table's definition and every value.
void ReadEverything(const std::string& path) {
  auto db = Database::Open(path);
  for (const CatalogEntry& t : db->Tables())
    db->ScanRows(db->ReadTableDef(t.id), [](const Row&) { return true; });
}

RowPointer Table1OwnedMap() {
  auto db = Database::Open(Fixture(kFixture));
  return db->ReadTableDef(db->FindTable(u"Table1")->id).owned_map;
}

// File offset of the first byte of Table1's owned-pages map row.
size_t Table1OwnedMapRow(const std::vector<uint8_t>& b) {
  RowPointer map = Table1OwnedMap();
  size_t entry = At(map.page, 0x0E + 2 * map.row);
  return At(map.page, (b[entry] | b[entry + 1] << 8) & 0x1FFF);
}

struct DamageCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> mutate;
  ErrorKind kind;
  const char* message_part;  // must appear in the message
};

// clang-format off
const std::vector<DamageCase> kCases = {
  {"empty_file",          [](auto& b) { b.clear(); },                          ErrorKind::kNotJetDatabase, "magic"},
  {"text_file",           [](auto& b) { b.assign({'h', 'e', 'l', 'l', 'o'}); }, ErrorKind::kNotJetDatabase, "magic"},
  {"wrong_magic",         [](auto& b) { b[1] = 0x7F; },                        ErrorKind::kNotJetDatabase, "magic"},
  {"unknown_engine_name", [](auto& b) { b[4] = 'X'; },                         ErrorKind::kNotJetDatabase, "engine name"},
  {"access_2007_version", [](auto& b) { b[0x14] = 0x02; },                     ErrorKind::kUnsupportedVersion, "2007"},
  {"ace_engine_name",     [](auto& b) { std::copy_n("Standard ACE DB", 15, b.begin() + 4); },
                                                                               ErrorKind::kUnsupportedVersion, ".accdb"},
  {"partial_last_page",   [](auto& b) { b.resize(743 * kPage - 100); },          ErrorKind::kDamaged, "whole number"},
  {"only_two_pages",      [](auto& b) { b.resize(2 * kPage); },                ErrorKind::kDamaged, "too short"},
  {"file_cut_short",      [](auto& b) { b.resize(27 * kPage); },               ErrorKind::kDamaged, "past the end of the file"},
  {"catalog_not_a_tdef",  [](auto& b) { b[At(2, 0)] = 0x01; },                 ErrorKind::kDamaged, "page 2:"},
  {"tdef_length_too_long", [](auto& b) { PutU32(b, At(32, 0x08), 0xFFFF); },   ErrorKind::kDamaged, "page 32:"},
  {"tdef_length_too_short", [](auto& b) { PutU32(b, At(32, 0x08), 0x50); },    ErrorKind::kDamaged, "page 32:"},
  {"tdef_column_count_huge", [](auto& b) { PutU16(b, At(32, 0x2D), 0xFFFF); }, ErrorKind::kDamaged, "page 32:"},
  {"tdef_index_count_huge", [](auto& b) { PutU32(b, At(32, 0x2F), 0x7FFFFFFF); }, ErrorKind::kDamaged, "page 32:"},
  {"tdef_chain_cycle",    [](auto& b) { PutU32(b, At(708, 0x04), 30); },       ErrorKind::kDamaged, "loops"},
  {"tdef_chain_to_data_page", [](auto& b) { PutU32(b, At(708, 0x04), 27); },   ErrorKind::kDamaged, "page 27:"},
  {"lval_chain_cycle",    [](auto& b) { PutU32(b, At(704, 0x14), 703u << 8); }, ErrorKind::kDamaged, "page 703: long-value chain loops"},
  {"lval_chain_cut_short", [](auto& b) { PutU32(b, At(705, 0x14), 0); },        ErrorKind::kDamaged, "chain ends after"},
  {"lval_chain_to_other_page", [](auto& b) { PutU32(b, At(704, 0x14), 27u << 8); }, ErrorKind::kDamaged, "page 27:"},
  {"row_offset_past_page_end", [](auto& b) { PutU16(b, At(27, 0x0E), 0x1FFF); }, ErrorKind::kDamaged, "page 27:"},
  {"row_count_past_page_end", [](auto& b) { PutU16(b, At(27, 0x0C), 0x7FFF); },  ErrorKind::kDamaged, "page 27:"},
  {"row_var_offset_past_row", [](auto& b) { PutU16(b, At(27, 0xFB8 + 0x40), 0x0FFF); }, ErrorKind::kDamaged, "page 27:"},
  {"row_column_count_huge", [](auto& b) { PutU16(b, At(27, 0xFB8), 0xFFFF); },   ErrorKind::kDamaged, "page 27:"},
  {"moved_row_points_to_itself", [](auto& b) {
      PutU16(b, At(27, 0x0E), 0x4000 | 0xFB8);
      PutU32(b, At(27, 0xFB8), 27u << 8); },                                    ErrorKind::kDamaged, "loop"},
  {"usage_map_unknown_type", [](auto& b) { b[Table1OwnedMapRow(b)] = 0x07; },  ErrorKind::kDamaged, "usage map of unknown type"},
  {"usage_map_past_file_end", [](auto& b) { PutU32(b, Table1OwnedMapRow(b) + 1, 736); },
                                                                               ErrorKind::kDamaged, "lists this page, past the end"},
};
// clang-format on

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamagedInputTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedInputTest, FailsWithATypedError) {
  const DamageCase& c = GetParam();
  std::string path = MutatedCopy(kFixture, std::string(c.name) + ".mdb", c.mutate);
  try {
    ReadEverything(path);
    FAIL() << "read without an error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), c.kind) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Mutations, DamagedInputTest, ::testing::ValuesIn(kCases),
                         [](const auto& mutation) { return std::string(mutation.param.name); });

TEST(DamagedInputTest, UndamagedCopyReadsWithoutAnError) {
  // The mutations above start from a file that reads without error, so the
  // errors they expect come from the mutation alone.
  EXPECT_NO_THROW(ReadEverything(MutatedCopy(kFixture, "unchanged.mdb", [](auto&) {})));
}

TEST(DamagedInputTest, EveryFlippedByteOfTheCatalogDefinitionReadsOrIsReportedDamaged) {
  // Flipping any single byte of the catalog's definition never crashes or
  // hangs the reader: either the file still reads, or the error says the
  // file is damaged and names the page.
  for (size_t offset = 0; offset < 0x200; ++offset) {
    std::string path = MutatedCopy("access/V2000/delColTestV2000.mdb", "flip.mdb",
                                   [&](auto& b) { b[At(2, offset)] ^= 0xFF; });
    try {
      ReadEverything(path);
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kDamaged) << "byte " << offset << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("page "), std::string::npos)
          << "byte " << offset << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace jet::testing
