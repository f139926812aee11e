#include "jet/page/usage_map_edit.h"

#include <gtest/gtest.h>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/database/database.h"
#include "jet/database/database_internal.h"
#include "jet/page/data_page.h"
#include "jet/page/usage_map.h"
#include "tests/jet/fake_page_space.h"
#include "tests/jet/fixture_page.h"

namespace jet {
namespace {

using testing::FakePageSpace;
using namespace usage_map;

constexpr uint32_t kMapPage = 10;

// A usage-map page holding one 69-byte inline map starting at `start`.
RowPointer AddInlineMap(FakePageSpace& space, uint32_t start) {
  // A zero type byte means the page is not laid out yet. Testing it lets a second map join the
  // same page instead of wiping the first.
  if (!space.Read(kMapPage)->at(0)) {
    PageBuffer page(4096);
    InitDataPage(page, 0);
    space.Put(kMapPage, page);
  }
  // One type byte, 4 start bytes and 64 bitmap bytes make 69, so the map covers 64 × 8 = 512
  // pages. The type byte stays 0 for inline. The start is little-endian: 736 is 0x2E0, stored as
  // E0 02 00. Its fourth byte is left 0, so `start` must be below 2^24.
  Bytes row(69, 0);
  row[1] = static_cast<uint8_t>(start);
  row[2] = static_cast<uint8_t>(start >> 8);
  row[3] = static_cast<uint8_t>(start >> 16);
  const uint16_t number = InsertRow(space.Edit(kMapPage), kMapPage, row);
  return {kMapPage, static_cast<uint8_t>(number)};
}

FakePageSpace SpaceWithMapPage() {
  FakePageSpace space(4096, 11);
  return space;
}

uint8_t MapType(FakePageSpace& space, RowPointer map) {
  const RowSpan span = ReadRowSpan(*space.Read(map.page), map.page, map.row);
  return space.Read(map.page)->at(span.offset);
}

// Reads the little-endian start after the type byte. The cast keeps the top byte's shift unsigned,
// since a byte would otherwise promote to int.
uint32_t InlineStart(FakePageSpace& space, RowPointer map) {
  const RowSpan span = ReadRowSpan(*space.Read(map.page), map.page, map.row);
  const auto& p = *space.Read(map.page);
  return p[span.offset + 1] | p[span.offset + 2] << 8 | p[span.offset + 3] << 16 |
         static_cast<uint32_t>(p[span.offset + 4]) << 24;
}

TEST(UsageMapEdit, SetsAndClearsBitsInsideAnInlineRange) {
  FakePageSpace space = SpaceWithMapPage();
  const RowPointer map = AddInlineMap(space, 736);
  SetMapBit(space, map, 738, true);
  SetMapBit(space, map, 739, true);
  // 736 + 511 = 1247 is the last page the 512-bit range can hold, so the range need not move.
  SetMapBit(space, map, 736 + 511, true);
  EXPECT_EQ(PagesInMap(space, map), (std::vector<uint32_t>{738, 739, 1247}));
  EXPECT_TRUE(MapBit(space, map, 739));
  SetMapBit(space, map, 739, false);
  EXPECT_FALSE(MapBit(space, map, 739));
  SetMapBit(space, map, 5, false);  // outside the range: nothing to clear
  EXPECT_EQ(PagesInMap(space, map), (std::vector<uint32_t>{738, 1247}));
  EXPECT_EQ(InlineStart(space, map), 736u);
  // Bit k of the bitmap (after the 5-byte header) is page start + k.
  const RowSpan span = ReadRowSpan(*space.Read(kMapPage), kMapPage, map.row);
  // Page 738 is bit 2, giving 1 << 2 = 0x04. Bit 3, set for page 739, must be gone again.
  EXPECT_EQ(space.Read(kMapPage)->at(span.offset + 5), 0x04);
}

TEST(UsageMapEdit, MovesTheRangeWhenAllPagesStillFit) {
  FakePageSpace space = SpaceWithMapPage();
  const RowPointer map = AddInlineMap(space, 0);
  SetMapBit(space, map, 300, true);
  SetMapBit(space, map, 700, true);  // past 0..511: the range moves to 296..807
  EXPECT_EQ(MapType(space, map), kInline);
  // 296 is 300 rounded down to a multiple of 8, so the range starts on a whole bitmap byte; 700 is
  // then bit 404 of 512.
  EXPECT_EQ(InlineStart(space, map), 296u);
  EXPECT_EQ(PagesInMap(space, map), (std::vector<uint32_t>{300, 700}));
  EXPECT_TRUE(space.allocated().empty());
}

TEST(UsageMapEdit, PromotesToAReferenceMapWhenTheRangeIsTooNarrow) {
  FakePageSpace space = SpaceWithMapPage();
  const RowPointer map = AddInlineMap(space, 0);
  const uint16_t length_before = ReadRowSpan(*space.Read(kMapPage), kMapPage, map.row).length;
  SetMapBit(space, map, 20, true);
  // Pages 20 and 40000 lie further apart than 512 pages, so no inline range can hold both.
  SetMapBit(space, map, 40000, true);
  EXPECT_EQ(MapType(space, map), kReference);
  EXPECT_EQ(ReadRowSpan(*space.Read(kMapPage), kMapPage, map.row).length, length_before);
  EXPECT_EQ(PagesInMap(space, map), (std::vector<uint32_t>{20, 40000}));
  // Pages 0..32735 and 32736..65471 each got a type-0x05 bitmap page.
  ASSERT_EQ(space.allocated().size(), 2u);
  for (uint32_t bitmap : space.allocated()) {
    EXPECT_EQ(space.Read(bitmap)->at(0), 0x05);
    EXPECT_EQ(space.Read(bitmap)->at(1), 0x01);
  }
  const auto& first_bitmap = *space.Read(space.allocated()[0]);
  // Page 20 is bit 4 of bitmap byte 2, which lies at offset 6 after the 4-byte page header.
  EXPECT_EQ(first_bitmap[4 + 20 / 8], 1 << (20 % 8));
  SetMapBit(space, map, 40000, false);
  SetMapBit(space, map, 21, true);
  EXPECT_EQ(PagesInMap(space, map), (std::vector<uint32_t>{20, 21}));
  // Page 21 falls in the first bitmap page, and clearing 40000 needs no new one, so the count
  // stays at two.
  EXPECT_EQ(space.allocated().size(), 2u);
  // Page size less the 14-byte header, one 2-byte row offset and the 69-byte row leaves 4011
  // bytes.
  EXPECT_EQ(FreeSpace(*space.Read(kMapPage), kMapPage),
            4096 - 14 - 2 - length_before);  // the map row never grew
}

// A retired map holds no page and keeps its row, live and as long as it was;
// a reference map's bitmap pages go back to the page space.
TEST(UsageMapEdit, RetiringAMapEmptiesItsRowAndFreesItsBitmapPages) {
  for (const uint32_t far_page : {400u, 40000u}) {  // inline, then reference
    SCOPED_TRACE("page " + std::to_string(far_page));
    FakePageSpace space = SpaceWithMapPage();
    const RowPointer map = AddInlineMap(space, 0);
    const RowPointer behind = AddInlineMap(space, 0);
    SetMapBit(space, map, 20, true);
    SetMapBit(space, map, far_page, true);
    SetMapBit(space, behind, 30, true);
    const std::vector<uint32_t> bitmaps = space.allocated();
    const uint16_t length = ReadRowSpan(*space.Read(kMapPage), kMapPage, map.row).length;

    RetireMap(space, map);
    const RowSpan span = ReadRowSpan(*space.Read(kMapPage), kMapPage, map.row);
    EXPECT_FALSE(span.IsDeleted());
    EXPECT_EQ(span.length, length);
    EXPECT_EQ(PagesInMap(space, map), std::vector<uint32_t>{});
    EXPECT_EQ(space.freed(), bitmaps);
    EXPECT_EQ(PagesInMap(space, behind), std::vector<uint32_t>{30});
  }
}

TEST(UsageMapEdit, RefusesWhatItCannotEdit) {
  FakePageSpace space = SpaceWithMapPage();
  const RowPointer map = AddInlineMap(space, 0);
  EXPECT_THROW(SetMapBit(space, {1, 0}, 5, true), Error);  // the global map
  EXPECT_THROW(SetMapBit(space, {}, 5, true), Error);
  // A 69-byte reference map has 17 slots: pages up to 17 × 32736 − 1.
  SetMapBit(space, map, 600, true);
  // Page 556511 is the last one slot 16 can reach; setting it beside page 600 forces the change to
  // a reference map.
  SetMapBit(space, map, 17 * kPagesPerBitmapPage - 1, true);
  // A plain try block is used because EXPECT_THROW would not check the error's kind. FAIL()
  // returns from the test when nothing is thrown.
  try {
    SetMapBit(space, map, 17 * kPagesPerBitmapPage, true);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kUnsupported);
  }
  // A map row of unknown type is damage.
  const RowSpan span = ReadRowSpan(*space.Read(kMapPage), kMapPage, map.row);
  space.Edit(kMapPage)[span.offset] = 7;
  try {
    MapBit(space, map, 600);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kDamaged);
  }
}

// Joins the pages in page order, so that each page's position in the image follows from its
// number.
std::vector<uint8_t> FixtureImage(const char* file) {
  std::vector<uint8_t> image;
  for (uint32_t p = 0; p < testing::FixturePageCount(file); ++p) {
    auto page = testing::ReadFixturePage(file, p);
    image.insert(image.end(), page.begin(), page.end());
  }
  return image;
}

// Every owned and free-space map of every table of testV2003.mdb (inline
// maps, and MSysACEs' reference-type free map with its bitmap page 765)
// lists the same pages here as through the reader's usage-map decoder.
TEST(UsageMapEdit, ReadsAccessMapsAsTheReaderDoes) {
  const char* file = "access/V2003/testV2003.mdb";
  auto space = FakePageSpace::FromImage(FixtureImage(file));
  auto db = Database::Open(testing::FixturePath(file));
  int reference_maps = 0;
  for (const CatalogEntry& entry : db->Tables()) {
    const TableDef table = db->ReadTableDef(entry.id);
    for (RowPointer map : {table.owned_map, table.free_map}) {
      if (map.IsNull()) continue;
      SCOPED_TRACE(ToUtf8(entry.name) + " map at page " + std::to_string(map.page));
      const UsageMap decoded = ReadUsageMap(PagerOf(*db), map, JetVersion::kJet4);
      EXPECT_EQ(PagesInMap(space, map), decoded.pages);
      if (decoded.kind == UsageMapKind::kReference) ++reference_maps;
    }
  }
  EXPECT_GE(reference_maps, 1);
}

// testV2000.mdb: Table1 (TDEF 24) owns data page 27 only; its owned map is
// row 0 of page 25, inline.
TEST(UsageMapEdit, EditsAnAccessMap) {
  // The edits go to an in-memory copy, so the fixture file itself stays unchanged.
  auto space = FakePageSpace::FromImage(FixtureImage("access/V2000/testV2000.mdb"));
  const RowPointer owned{25, 0};
  EXPECT_EQ(PagesInMap(space, owned), (std::vector<uint32_t>{27}));
  SetMapBit(space, owned, 742, true);
  EXPECT_EQ(PagesInMap(space, owned), (std::vector<uint32_t>{27, 742}));
  SetMapBit(space, owned, 742, false);
  EXPECT_EQ(PagesInMap(space, owned), (std::vector<uint32_t>{27}));
}

}  // namespace
}  // namespace jet
