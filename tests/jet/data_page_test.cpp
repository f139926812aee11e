/*
 * Exercises the routines that lay out and edit a data page held in memory: a header, a table of
 * two-byte row slots growing up from byte 14, and row bytes packed down from the page's end. The
 * tests build a page with EmptyPage, change it through calls such as InsertRow, DeleteRow and
 * SetMovedPointer, and read the spans back; the last test takes its pages from fixture files
 * instead. StoredFree reads the header's free-space field from the raw bytes and FormulaFree
 * derives the same number from the slots, so an edit that forgets to update the field shows up as
 * a mismatch.
 */
#include "jet/page/data_page.h"

#include <gtest/gtest.h>

#include <numeric>

#include "jet/base/error.h"
#include "jet/storage/pager.h"
#include "tests/jet/fixture_page.h"

namespace jet {
namespace {

using namespace data_page;

PageBuffer EmptyPage(uint32_t owner = 24) {
  PageBuffer page(kPageSize);
  InitDataPage(page, owner);
  return page;
}

Bytes RowOf(size_t length, uint8_t fill) { return Bytes(length, fill); }

// Reads the field from its little-endian bytes rather than through FreeSpace, which throws on a
// page that fails its checks.
uint16_t StoredFree(const PageBuffer& page) {
  return static_cast<uint16_t>(page[2] | page[3] << 8);
}

// The free-space formula, computed independently of the code under test.
size_t FormulaFree(const PageBuffer& page) {
  // The row count is the 16-bit little-endian field at byte 12, just before the first slot at byte
  // 14.
  const size_t rows = page[12] | page[13] << 8;
  size_t spans = 0, previous = kPageSize;
  for (size_t i = 0; i < rows; ++i) {
    // The high bits of a slot hold flags, so they are masked off before the value is used as an
    // offset.
    const size_t offset = (page[14 + 2 * i] | page[15 + 2 * i] << 8) & kOffsetMask;
    // A row ends where the row before it starts, and row 0 ends at the page's end. The sum
    // therefore comes to the page size minus the lowest offset, deleted spans included.
    spans += previous - offset;
    previous = offset;
  }
  return kPageSize - kHeaderSize - 2 * rows - spans;
}

TEST(DataPage, FreshPageHeader) {
  const PageBuffer page = EmptyPage(0x1234);
  EXPECT_EQ(page[0], 0x01);
  EXPECT_EQ(page[1], 0x01);
  EXPECT_EQ(FreeSpace(page, 7), kPageSize - kHeaderSize);
  EXPECT_EQ(PageOwner(page, 7), 0x1234u);
  EXPECT_EQ(RowCount(page, 7), 0);
  // A 2048-byte buffer has the Jet 3 page size. Those files are only read, so laying out a page
  // for one is refused with kReadOnly.
  PageBuffer jet3(2048);
  try {
    InitDataPage(jet3, 24);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kReadOnly);
  }
}

TEST(DataPage, InsertPacksRowsDownwardAndKeepsTheFormula) {
  PageBuffer page = EmptyPage();
  const size_t lengths[] = {72, 47, 1, 300};
  uint16_t expected_offset = kPageSize;
  for (uint16_t i = 0; i < 4; ++i) {
    const Bytes row = RowOf(lengths[i], static_cast<uint8_t>(0xA0 + i));
    EXPECT_EQ(InsertRow(page, 7, row), i);
    // With a 4096-byte page the offsets run 4024, 3977, 3976 and 3676, each one row length below
    // the last.
    expected_offset = static_cast<uint16_t>(expected_offset - lengths[i]);
    const RowSpan span = ReadRowSpan(page, 7, i);
    EXPECT_EQ(span.offset, expected_offset);
    EXPECT_EQ(span.length, lengths[i]);
    EXPECT_EQ(span.flags, 0);
    EXPECT_EQ(Bytes(page.begin() + span.offset, page.begin() + span.offset + span.length), row);
    EXPECT_EQ(StoredFree(page), FormulaFree(page));
  }
  // 4096 - 14 - 8 - 420 leaves 3654 bytes: every row costs its own length plus two bytes for its
  // slot.
  EXPECT_EQ(StoredFree(page), kPageSize - kHeaderSize - 4 * 2 - (72 + 47 + 1 + 300));
}

TEST(DataPage, RefusesRowsThatDoNotFitAndThe256thRow) {
  PageBuffer page = EmptyPage();
  // The largest single row must leave two bytes for its slot, which gives 4096 - 14 - 2 = 4080.
  const size_t biggest = kPageSize - kHeaderSize - 2;
  EXPECT_FALSE(HasRoomFor(page, 7, biggest + 1));
  EXPECT_TRUE(HasRoomFor(page, 7, biggest));
  // The refused insert must leave the page empty, or the loop below could not place kMaxRows rows.
  EXPECT_THROW(InsertRow(page, 7, RowOf(biggest + 1, 1)), Error);
  for (int i = 0; i < kMaxRows; ++i) InsertRow(page, 7, RowOf(3, 1));
  // Each row took five bytes with its slot, so plenty of space is left. The refusal comes from the
  // row limit alone.
  EXPECT_FALSE(HasRoomFor(page, 7, 3));
  EXPECT_THROW(InsertRow(page, 7, RowOf(3, 1)), Error);
  EXPECT_EQ(StoredFree(page), FormulaFree(page));
}

TEST(DataPage, DeleteKeepsOrReleasesTheSpan) {
  PageBuffer page = EmptyPage();
  // Length and fill both follow the row number (row 2 is 12 bytes of 0xB2), so a row that is
  // shifted or mixed up can be recognised later.
  for (uint8_t i = 0; i < 4; ++i) InsertRow(page, 7, RowOf(10 + i, static_cast<uint8_t>(0xB0 + i)));
  // Both ways of deleting start from the same four rows, so their free space can be compared
  // directly.
  PageBuffer kept = page;
  DeleteRow(kept, 7, 1);
  EXPECT_TRUE(ReadRowSpan(kept, 7, 1).IsDeleted());
  EXPECT_EQ(ReadRowSpan(kept, 7, 1).length, 11);
  // By default a deleted row keeps its bytes reserved: only the flag changes, and the neighbours
  // stay where they are.
  EXPECT_EQ(StoredFree(kept), StoredFree(page));
  EXPECT_EQ(LiveRowCount(kept, 7), 3);
  EXPECT_THROW(DeleteRow(kept, 7, 1), Error);

  DeleteRow(page, 7, 1, DeletedSpan::kRelease);
  EXPECT_TRUE(ReadRowSpan(page, 7, 1).IsDeleted());
  // The slot stays in the table with an empty span, because dropping it would renumber rows 2 and
  // 3. Only the 11 data bytes come back, not the two of the slot.
  EXPECT_EQ(ReadRowSpan(page, 7, 1).length, 0);
  EXPECT_EQ(StoredFree(page), StoredFree(kept) + 11);
  EXPECT_EQ(StoredFree(page), FormulaFree(page));
  // The rows below moved up intact and keep their numbers.
  for (uint16_t i : {uint16_t{0}, uint16_t{2}, uint16_t{3}}) {
    const RowSpan span = ReadRowSpan(page, 7, i);
    EXPECT_EQ(span.length, 10 + i);
    EXPECT_EQ(Bytes(page.begin() + span.offset, page.begin() + span.offset + span.length),
              RowOf(10 + i, static_cast<uint8_t>(0xB0 + i)));
  }
  // The next insert still goes below the lowest row.
  EXPECT_EQ(InsertRow(page, 7, RowOf(5, 0xCC)), 4);
  // After the release row 3 starts at 4061, so the new row starts at 4056. It got number 4, which
  // shows that the deleted slot 1 is not reused.
  EXPECT_EQ(ReadRowSpan(page, 7, 4).offset + 5, ReadRowSpan(page, 7, 3).offset);
}

// Deletes from the front, from the back and from the middle, so the answer cannot depend on the
// first or last slot alone.
TEST(DataPage, HasLiveRowUntilTheLastSlotIsDeleted) {
  for (const std::vector<uint16_t>& order :
       {std::vector<uint16_t>{0, 1, 2}, {2, 1, 0}, {1, 2, 0}}) {
    PageBuffer page = EmptyPage();
    EXPECT_FALSE(HasLiveRow(page, 7));
    for (uint8_t i = 0; i < 3; ++i) InsertRow(page, 7, RowOf(10, i));
    for (uint16_t row : order) {
      EXPECT_TRUE(HasLiveRow(page, 7));
      DeleteRow(page, 7, row, DeletedSpan::kRelease);
    }
    EXPECT_FALSE(HasLiveRow(page, 7));
  }
}

TEST(DataPage, ReplaceInPlaceNeedsTheSpanLength) {
  PageBuffer page = EmptyPage();
  InsertRow(page, 7, RowOf(20, 1));
  InsertRow(page, 7, RowOf(20, 2));
  const PageBuffer before = page;
  ReplaceRow(page, 7, 0, RowOf(20, 9));
  EXPECT_EQ(page[ReadRowSpan(page, 7, 0).offset], 9);
  EXPECT_EQ(StoredFree(page), StoredFree(before));
  // Both a shorter and a longer row are refused, since the span's length is fixed by the
  // neighbouring offsets and a replacement moves nothing.
  EXPECT_THROW(ReplaceRow(page, 7, 0, RowOf(19, 9)), Error);
  EXPECT_THROW(ReplaceRow(page, 7, 0, RowOf(21, 9)), Error);
  DeleteRow(page, 7, 1);
  // The deleted row still has its 20-byte span, so the length matches and the flag alone causes
  // the refusal.
  EXPECT_THROW(ReplaceRow(page, 7, 1, RowOf(20, 9)), Error);
}

TEST(DataPage, MoveLeavesAPointerAtTheOriginalSlot) {
  PageBuffer old_page = EmptyPage();
  PageBuffer new_page = EmptyPage();
  InsertRow(old_page, 30, RowOf(8, 1));
  InsertRow(new_page, 31, RowOf(8, 2));
  const uint16_t copy = InsertRow(new_page, 31, RowOf(100, 3), kMovedCopy);
  // The slot keeps its number and its 8-byte span; only the flag and the first four bytes change,
  // so references to page 30, row 0 still lead to the row.
  SetMovedPointer(old_page, 30, 0, {31, static_cast<uint8_t>(copy)});
  EXPECT_EQ(ReadRowSpan(old_page, 30, 0).flags, kMovedPointer);
  EXPECT_EQ(ReadRowSpan(old_page, 30, 0).length, 8);
  EXPECT_EQ(ReadRowSpan(new_page, 31, copy).flags, kMovedCopy);
  EXPECT_EQ(ReadMovedPointer(old_page, 30, 0), (RowPointer{31, 1}));
  // On disk: row byte, then the 3-byte page number.
  const uint16_t at = ReadRowSpan(old_page, 30, 0).offset;
  EXPECT_EQ(Bytes(old_page.begin() + at, old_page.begin() + at + 4), (Bytes{1, 31, 0, 0}));
  // Moved again: the same slot points at the newer copy.
  const uint16_t newer = InsertRow(new_page, 31, RowOf(120, 5), kMovedCopy);
  SetMovedPointer(old_page, 30, 0, {31, static_cast<uint8_t>(newer)});
  EXPECT_EQ(ReadRowSpan(old_page, 30, 0).flags, kMovedPointer);
  EXPECT_EQ(ReadRowSpan(old_page, 30, 0).length, 8);
  EXPECT_EQ(ReadMovedPointer(old_page, 30, 0), (RowPointer{31, 2}));
  // A moved copy or a deleted row never becomes a pointer.
  EXPECT_THROW(SetMovedPointer(new_page, 31, copy, {31, 2}), Error);
  DeleteRow(new_page, 31, 0);
  EXPECT_THROW(SetMovedPointer(new_page, 31, 0, {31, 2}), Error);
  // A moved copy can be rewritten in place and keeps its flag.
  ReplaceRow(new_page, 31, copy, RowOf(100, 4));
  EXPECT_EQ(ReadRowSpan(new_page, 31, copy).flags, kMovedCopy);

  PageBuffer tiny = EmptyPage();
  // A pointer takes four bytes, so a 3-byte row has no room for one, and the span is not widened
  // to make room.
  InsertRow(tiny, 32, RowOf(3, 1));
  try {
    SetMovedPointer(tiny, 32, 0, {31, 1});
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kUnsupported);
  }
}

struct DamageCase {
  const char* name;
  size_t offset;
  std::vector<uint8_t> bytes;
};

// Each case overwrites a few bytes of a sound page and expects the insert to refuse it as damaged.
// The rows start at 4056 and 4016, so putting row 1 at 0x0FF0 (4080) makes the offsets increase,
// and putting it at 0x0010 lands inside the slot table, which covers bytes 14 to 17.
TEST(DataPage, DamagedPagesAreRefused) {
  PageBuffer good = EmptyPage();
  InsertRow(good, 7, RowOf(40, 1));
  InsertRow(good, 7, RowOf(40, 2));
  // clang-format off
  const DamageCase cases[] = {
    {"index page type",        0x00, {0x04}},
    {"300 rows",               0x0C, {0x2C, 0x01}},
    {"free space field off",   0x02, {0x00, 0x00}},
    {"offsets increase",       0x10, {0xF0, 0x0F}},
    {"offset past the page",   0x0E, {0x01, 0x10}},
    {"offset in row table",    0x10, {0x10, 0x00}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageBuffer page = good;
    std::copy(c.bytes.begin(), c.bytes.end(), page.begin() + c.offset);
    try {
      // Four bytes would easily fit on the sound page, so lack of space cannot be the cause of the
      // error.
      InsertRow(page, 7, RowOf(4, 1));
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kDamaged);
      EXPECT_NE(std::string(e.what()).find("page 7"), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(ReadRowSpan(good, 7, 2), Error);
  // Every byte is 1, so the two type bytes look right, but the buffer is not a full page.
  EXPECT_THROW(FreeSpace(PageBuffer(100, 1), 7), Error);
}

// Readers skip deleted slots, so a deleted slot whose offset left the row area
// reads as an empty span; the same offset on a live row is damage.
TEST(DataPage, ReaderChecksOnlySlotsItWillRead) {
  PageBuffer page = EmptyPage();
  InsertRow(page, 7, RowOf(40, 1));
  InsertRow(page, 7, RowOf(40, 2));
  page[0x10] = 0x05;  // row 1 now starts at 0x0005, inside the header
  page[0x11] = 0x00;
  EXPECT_THROW(DataPageRow(page, 7, 1, JetVersion::kJet4), Error);
  // Sets the deleted flag in the slot's high byte and leaves the low byte at 5, so the bad offset
  // now belongs to a row that readers skip.
  page[0x11] = kDeleted >> 8;
  const RowSlot slot = DataPageRow(page, 7, 1, JetVersion::kJet4);
  EXPECT_EQ(slot.state, RowState::kDeleted);
  EXPECT_TRUE(slot.bytes.empty());
  EXPECT_EQ(DataPageRowSpan(page, 7, 1, JetVersion::kJet4).length, 0);
  EXPECT_EQ(DataPageRow(page, 7, 0, JetVersion::kJet4).bytes.size(), 40u);
  EXPECT_THROW(ReadRowSpan(page, 7, 1), Error);  // the writer refuses the page
}

// Every data, LVAL and usage-map page Access wrote passes the checks the
// writer makes before it touches a page, and its free space is the formula.
TEST(DataPage, AccessPagesPassTheChecks) {
  for (const char* file : {"access/V2000/testV2000.mdb", "access/V2003/testV2003.mdb",
                           "access/V2003/testUnicodeCompV2003.mdb", "tavi/tavi-v5.mdb"}) {
    SCOPED_TRACE(file);
    int checked = 0;
    // Starts at 1 because page 0 is the database header, not a data page.
    for (uint32_t p = 1; p < testing::FixturePageCount(file); ++p) {
      const auto page = testing::ReadFixturePage(file, p);
      if (page[0] != 0x01 || page[1] != 0x01) continue;  // free pages keep stale type bytes
      EXPECT_NO_THROW(FreeSpace(page, p)) << "page " << p;
      ++checked;
    }
    // Guards against a loop that skipped nearly every page and so passed without checking much.
    EXPECT_GT(checked, 3);
  }
  const auto page = testing::ReadFixturePage("access/V2000/testV2000.mdb", 27);
  EXPECT_EQ(FreeSpace(page, 27), 3959);
  EXPECT_EQ(ReadRowSpan(page, 27, 0).length, 72);
}

}  // namespace
}  // namespace jet
