/*
 * Tests the writing and freeing of long values against an in-memory page space built from a real
 * database file. A write returns the field bytes a row would store, and the tests check three
 * things: the header in those bytes, the pages and usage maps behind it, and the value as the
 * reader sees it. For that last check the space's image is saved as a scratch file and opened as a
 * database. Frees are checked through the deleted rows, the map bits and the space's record of
 * freed and edited pages.
 */
#include "jet/page/long_value_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "jet/base/byte_reader.h"
#include "jet/base/byte_writer.h"
#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/database/database.h"
#include "jet/page/data_page.h"
#include "jet/page/usage_map_edit.h"
#include "tests/jet/db_test_util.h"
#include "tests/jet/fake_page_space.h"
#include "tests/jet/fixture_page.h"

namespace jet {
namespace {

using testing::FakePageSpace;

constexpr const char* kFixture = "tavi/tavi-v5.mdb";

std::string WriteTemp(const std::vector<uint8_t>& image, const std::string& name) {
  const std::string path = jet::testing::ScratchDir() + "/" + name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the path goes to a reader. A file left under the same name is overwritten.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  return path;
}

// The term i * 7 alone repeats every 256 bytes. Adding i / 251 makes later stretches differ, so
// byte 0 is 0 and byte 256 is 1, and misplaced or repeated segments show up in a comparison.
Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return b;
}

// The first four bytes hold the length in the low bits and the kind flags above them; kLengthMask
// separates the two.
uint32_t HeaderWord(const LongValueField& f) { return ByteReader(f.stored, 0).U32(0); }
// The second word locates the value's first row, so this has a meaning for single-row and chained
// values but not for inline ones.
RowPointer HeaderPointer(const LongValueField& f) {
  return RowPointer::FromLE(ByteReader(f.stored, 0).U32(4));
}

// The pages of a chained value's rows, first to last.
std::vector<uint32_t> ChainPages(PageSpace& space, const LongValueField& chain) {
  std::vector<uint32_t> pages;
  // A null pointer ends the chain. Nothing here stops a loop, so this is for intact chains, and
  // not for single-row values, whose rows start with data and not with a pointer.
  for (RowPointer at = HeaderPointer(chain); !at.IsNull();) {
    pages.push_back(at.page);
    const auto& p = *space.Read(at.page);
    // A chained row starts with a four-byte pointer to the next row, which is read at the row's
    // offset in the page.
    at = RowPointer::FromLE(ByteReader(p, at.page).U32(ReadRowSpan(p, at.page, at.row).offset));
  }
  return pages;
}

class LongValueWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The database is open just while the definitions are read. The table and columns are kept as
    // copies and outlive it.
    auto db = Database::Open(testing::FixturePath(kFixture));
    table_ = db->ReadTableDef(db->FindTable(u"OrderMain")->id);
    memo_ = *table_.FindColumn(u"メモ");
    // The same maps carry OLE values just as well: only the header tells
    // a reader where the bytes are.
    ole_ = memo_;
    ole_.type = ColumnType::kOle;
    space_ = std::make_unique<FakePageSpace>(
        FakePageSpace::FromImage(testing::ReadFileBytes(testing::FixturePath(kFixture))));
    pages_before_ =
        static_cast<uint32_t>(testing::ReadFileBytes(testing::FixturePath(kFixture)).size() / 4096);
  }

  // The change written out as a file and read back by the reader.
  std::unique_ptr<Database> Reopen(const std::string& name) {
    return Database::Open(WriteTemp(space_->Image(), name));
  }

  TableDef table_;
  Column memo_, ole_;
  // Held by pointer so that a test can put a new space in its place, with empty records of freed
  // and edited pages.
  std::unique_ptr<FakePageSpace> space_;
  uint32_t pages_before_ = 0;
};

// The sizes sit on both sides of each limit. Up to 64 bytes stay in the field, up to 4076 fit one
// row, and anything longer is chained in segments of 4072 bytes plus a 4-byte pointer.
TEST_F(LongValueWriter, EverySizeClassReadsBack) {
  struct SizeCase {
    size_t size;
    uint32_t kind;
    size_t new_pages;
  };
  // clang-format off
  const SizeCase cases[] = {
    {0,     long_value::kInlineFlag,    0},
    {64,    long_value::kInlineFlag,    0},
    {65,    long_value::kSingleRowFlag, 0},  // fits a page of the free-space map
    {4076,  long_value::kSingleRowFlag, 1},
    {4077,  0,                          2},  // 4072 + 5
    {20000, 0,                          5},  // 4 × 4072 + 3712
  };
  // clang-format on
  std::vector<LongValueField> fields;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // The cases share one space, so new pages are counted as a difference from here. The order
    // matters too, since an earlier case can leave room that a later one uses.
    const size_t allocated_before = space_->allocated().size();
    fields.push_back(WriteLongValue(*space_, ole_, Value(Pattern(c.size))));
    const LongValueField& f = fields.back();
    EXPECT_EQ(HeaderWord(f) & long_value::kLengthMask, c.size);
    // A chained value sets neither flag, so its kind is 0.
    EXPECT_EQ(HeaderWord(f) & ~long_value::kLengthMask, c.kind);
    // An inline field carries its data after the 12-byte header; the other kinds store the header
    // alone.
    EXPECT_EQ(f.stored.size(), c.kind == long_value::kInlineFlag ? 12 + c.size : 12);
    EXPECT_EQ(space_->allocated().size() - allocated_before, c.new_pages);
    for (size_t i = allocated_before; i < space_->allocated().size(); ++i) {
      const uint32_t page = space_->allocated()[i];
      // A new page must be entered in the column's owned map and marked as a long-value page.
      EXPECT_TRUE(MapBit(*space_, ole_.lv_owned_map, page)) << page;
      EXPECT_EQ(PageOwner(*space_->Read(page), page), data_page::kLongValueOwner);
    }
  }
  // Chains: full segments are 4076-byte rows, one per page, at offset 0x14.
  const RowPointer chain = HeaderPointer(fields[5]);
  // The row fills the page to its end: 4096 - 4076 = 20 = 0x14. With 4 bytes still free in front
  // of it, 16 are left for the page header and the row's slot.
  EXPECT_EQ(ReadRowSpan(*space_->Read(chain.page), chain.page, 0).length, 4076);
  EXPECT_EQ(ReadRowSpan(*space_->Read(chain.page), chain.page, 0).offset, 0x14);
  EXPECT_EQ(FreeSpace(*space_->Read(chain.page), chain.page), 4);

  // Reading back waits until all sizes are written, so a later write that damaged an earlier value
  // would show.
  auto db = Reopen("lv_sizes.mdb");
  for (size_t i = 0; i < fields.size(); ++i)
    EXPECT_EQ(db->ReadLongValue(fields[i].stored), Pattern(cases[i].size)) << cases[i].size;
}

TEST_F(LongValueWriter, MemoTextIsCompressedWhenItFits) {
  Column plain_memo = memo_;
  plain_memo.extra_flags = 0;  // Access compresses MEMO text regardless
  const std::u16string ascii(100, u'x');
  // These characters do not fit in one byte, so the text stays at two bytes each, 40 × 2 = 80,
  // with no FF FE mark. The ASCII text shrinks from 200 bytes to 2 + 100.
  const std::u16string japanese(40, u'\u3042');
  const LongValueField a = WriteLongValue(*space_, plain_memo, Value(ascii));
  const LongValueField j = WriteLongValue(*space_, plain_memo, Value(japanese));
  EXPECT_EQ(HeaderWord(a) & long_value::kLengthMask, 102u);  // FF FE + 100
  EXPECT_EQ(HeaderWord(j) & long_value::kLengthMask, 80u);
  auto db = Reopen("lv_memo.mdb");
  EXPECT_EQ(DecodeJet4Text(db->ReadLongValue(a.stored)), ascii);
  EXPECT_EQ(DecodeJet4Text(db->ReadLongValue(j.stored)), japanese);
}

TEST_F(LongValueWriter, SmallValuesShareAPageAndFullPagesLeaveTheFreeMap) {
  const LongValueField first = WriteLongValue(*space_, ole_, Value(Pattern(1000)));
  const LongValueField second = WriteLongValue(*space_, ole_, Value(Pattern(1000)));
  EXPECT_EQ(HeaderPointer(first).page, HeaderPointer(second).page);
  const uint32_t page = HeaderPointer(first).page;
  // Fill the page until less than a 65-byte row fits: it leaves the free map.
  while (FreeSpace(*space_->Read(page), page) >= 2 + 1000 + long_value::kMinUsefulFree)
    WriteLongValue(*space_, ole_, Value(Pattern(1000)));
  // A row costs its bytes plus a 2-byte slot, so this value leaves exactly 10 bytes free. With 500
  // free it would be 488 long: 500 - 2 - 488 = 10.
  WriteLongValue(*space_, ole_, Value(Pattern(FreeSpace(*space_->Read(page), page) - 2 - 10)));
  // Owned and free are separate facts: a full page still belongs to the column.
  EXPECT_TRUE(MapBit(*space_, ole_.lv_owned_map, page));
  EXPECT_FALSE(MapBit(*space_, ole_.lv_free_map, page));
}

TEST_F(LongValueWriter, FreeingReleasesRowsAndEmptyPages) {
  const LongValueField keep = WriteLongValue(*space_, ole_, Value(Pattern(3000)));
  const LongValueField a = WriteLongValue(*space_, ole_, Value(Pattern(1000)));
  const LongValueField b = WriteLongValue(*space_, ole_, Value(Pattern(1000)));
  const LongValueField chain = WriteLongValue(*space_, ole_, Value(Pattern(20000)));
  const uint32_t shared = HeaderPointer(a).page;
  ASSERT_EQ(HeaderPointer(b).page, shared);
  // The steps below need a and b to be alone on their page, so that freeing b empties it.
  ASSERT_EQ(LiveRowCount(*space_->Read(shared), shared), 2);
  const uint16_t free_before = FreeSpace(*space_->Read(shared), shared);

  // One of two rows: the row is deleted and its bytes come back.
  FreeLongValue(*space_, ole_, a.stored);
  EXPECT_TRUE(ReadRowSpan(*space_->Read(shared), shared, HeaderPointer(a).row).IsDeleted());
  // The 1000 data bytes come back but not the 2-byte slot: it stays as a deleted entry, so b keeps
  // its row number.
  EXPECT_EQ(FreeSpace(*space_->Read(shared), shared), free_before + 1000);
  EXPECT_TRUE(MapBit(*space_, ole_.lv_free_map, shared));
  EXPECT_TRUE(space_->freed().empty());
  // The last row: the page leaves both maps and goes back.
  FreeLongValue(*space_, ole_, b.stored);
  EXPECT_EQ(space_->freed(), std::vector<uint32_t>{shared});
  EXPECT_FALSE(MapBit(*space_, ole_.lv_owned_map, shared));
  EXPECT_FALSE(MapBit(*space_, ole_.lv_free_map, shared));

  // The page list has to be taken before the free, because the links are stored in the rows being
  // released.
  const std::vector<uint32_t> chain_pages = ChainPages(*space_, chain);
  ASSERT_EQ(chain_pages.size(), 5u);
  FreeLongValue(*space_, ole_, chain.stored);
  // The first freed entry is the shared page from above. The rest must be the chain's pages in
  // chain order.
  EXPECT_EQ(std::vector<uint32_t>(space_->freed().begin() + 1, space_->freed().end()), chain_pages);
  for (uint32_t p : chain_pages) {
    EXPECT_FALSE(MapBit(*space_, ole_.lv_owned_map, p));
    EXPECT_FALSE(MapBit(*space_, ole_.lv_free_map, p));
  }
  FreeLongValue(*space_, ole_, WriteLongValue(*space_, ole_, Value(Pattern(10))).stored);  // inline
  auto db = Reopen("lv_free.mdb");
  EXPECT_EQ(db->ReadLongValue(keep.stored), Pattern(3000));
}

// Releasing many values of a column: a page all of whose rows go is given
// back at once and never edited, so the release writes nothing to it; rows
// beside one that stays are deleted at Finish.
TEST_F(LongValueWriter, ReleaseGivesWholePagesBackUneditedAndDeletesTheRestAtFinish) {
  const LongValueField a = WriteLongValue(*space_, ole_, Value(Pattern(1000)));
  const LongValueField b = WriteLongValue(*space_, ole_, Value(Pattern(1000)));
  const LongValueField keep = WriteLongValue(*space_, ole_, Value(Pattern(1000)));
  const LongValueField chain = WriteLongValue(*space_, ole_, Value(Pattern(20000)));
  const uint32_t shared = HeaderPointer(a).page;
  ASSERT_EQ(HeaderPointer(b).page, shared);
  ASSERT_EQ(HeaderPointer(keep).page, shared);
  const std::vector<uint32_t> chain_pages = ChainPages(*space_, chain);
  ASSERT_EQ(chain_pages.size(), 5u);
  // These are copies and not references, because the space they come from is replaced below.
  const auto shared_before = *space_->Read(shared);
  const uint16_t live_before = LiveRowCount(shared_before, shared);
  const auto chain_head_before = *space_->Read(chain_pages[0]);
  // A new space over the same bytes starts with empty records, so the checks below see the
  // release's work and not the writes above.
  space_ = std::make_unique<FakePageSpace>(FakePageSpace::FromImage(space_->Image()));

  ColumnLongValueRelease release(*space_, ole_);
  // The chain is released between a and b, so rows of one page do not arrive one after the other.
  release.Free(a.stored);
  release.Free(chain.stored);
  release.Free(b.stored);
  release.Free(WriteLongValue(*space_, ole_, Value(Pattern(10))).stored);  // inline: nothing
  // The chain's pages hold nothing else, so they are given back before Finish. The shared page has
  // to wait, as a later Free could still empty it.
  EXPECT_EQ(space_->freed(), chain_pages);
  EXPECT_EQ(space_->edited().count(shared), 0u) << "deleted before Finish";
  for (uint32_t p : chain_pages) {
    EXPECT_EQ(space_->edited().count(p), 0u) << p;
    EXPECT_FALSE(MapBit(*space_, ole_.lv_owned_map, p)) << p;
  }
  EXPECT_EQ(*space_->Read(chain_pages[0]), chain_head_before);
  EXPECT_EQ(*space_->Read(shared), shared_before);

  release.Finish();
  EXPECT_TRUE(ReadRowSpan(*space_->Read(shared), shared, HeaderPointer(a).row).IsDeleted());
  EXPECT_TRUE(ReadRowSpan(*space_->Read(shared), shared, HeaderPointer(b).row).IsDeleted());
  // The count is compared with the one taken before, since the page may hold rows besides these
  // three.
  EXPECT_EQ(LiveRowCount(*space_->Read(shared), shared), live_before - 2);
  EXPECT_TRUE(MapBit(*space_, ole_.lv_owned_map, shared));
  EXPECT_EQ(space_->freed(), chain_pages);
  auto db = Reopen("lv_release.mdb");
  EXPECT_EQ(db->ReadLongValue(keep.stored), Pattern(1000));
}

TEST_F(LongValueWriter, ReleaseRefusesARowClaimedTwice) {
  const LongValueField a = WriteLongValue(*space_, ole_, Value(Pattern(1000)));
  const LongValueField keep = WriteLongValue(*space_, ole_, Value(Pattern(1000)));
  // At 4000 bytes this value nearly fills a page. Its first Free empties the page and gives it
  // back, so the second claim meets a freed page and not a row already noted.
  const LongValueField alone = WriteLongValue(*space_, ole_, Value(Pattern(4000)));
  ASSERT_EQ(HeaderPointer(keep).page, HeaderPointer(a).page);
  const struct {
    const char* what;
    const LongValueField& field;
    const char* message;
  } cases[] = {
      {"a row on a page that keeps others", a, "belongs to two values"},
      {"a row whose page was given back", alone, "whose page was freed already"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ColumnLongValueRelease release(*space_, ole_);
    release.Free(c.field.stored);
    try {
      release.Free(c.field.stored);
      FAIL();
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kDamaged);
      // Both refusals have the same kind, so the message is what tells the two checks apart.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Returns what the command writes to standard output, or an empty string if the pipe cannot be
// opened.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// A new OrderMain row with a chained MEMO, put on one of the table's data
// pages: the reader's scan and mdbtools' mdb-export both see the row and
// its whole memo.
TEST_F(LongValueWriter, RowWithAChainedMemoReadsBackInMdbtools) {
  // The text is plain ASCII and may be stored at one byte per character, so 9000 characters still
  // exceed the 4076 bytes of a single row and force a chain.
  std::u16string memo;
  for (int i = 0; memo.size() < 9000; ++i) memo += FromUtf8("line " + std::to_string(i) + "; ");
  std::vector<RowCell> cells;
  // Cells follow the order of the table's columns. Those that are neither the key nor a memo get
  // an empty value.
  for (const Column& c : table_.columns) {
    if (c.name == u"受注番号")
      cells.emplace_back(std::in_place_type<Value>, std::u16string(u"29991231-0001"));
    else if (c.type == ColumnType::kMemo)
      cells.emplace_back(std::in_place_type<LongValueField>,
                         WriteLongValue(*space_, c, Value(memo)));
    else
      cells.emplace_back(std::in_place_type<Value>);
  }
  const Bytes row = EncodeRow(table_, cells);
  auto original = Database::Open(testing::FixturePath(kFixture));
  bool placed = false;
  for (uint32_t page : original->DataPages(table_)) {
    // Room is checked on a read, so just the page that takes the row is opened for editing.
    if (!HasRoomFor(*space_->Read(page), page, row.size())) continue;
    InsertRow(space_->Edit(page), page, row);
    placed = true;
    break;
  }
  ASSERT_TRUE(placed);
  const std::string path = WriteTemp(space_->Image(), "lv_row.mdb");

  auto db = Database::Open(path);
  int found = 0;
  db->ScanRows(table_, [&](const Row& r) {
    if (r.values[0] == Value(std::u16string(u"29991231-0001"))) {
      ++found;
      EXPECT_EQ(r.values[9], Value(memo));
    }
    // Returning true keeps the scan going, so a second copy of the row would be counted as well.
    return true;
  });
  EXPECT_EQ(found, 1);
  if (std::string_view(TAVI_MDB_EXPORT).empty()) return;  // mdbtools runs on Linux only
  const std::string csv = RunCommand(std::string(TAVI_MDB_EXPORT) + " '" + path + "' OrderMain");
  // The nine commas put the memo in column 9, counted from 0, which agrees with values[9] above.
  EXPECT_NE(csv.find("\"29991231-0001\",,,,,,,,,\"" + ToUtf8(memo) + "\""), std::string::npos);
}

TEST_F(LongValueWriter, RefusesWhatItCannotWrite) {
  FakePageSpace jet3(2048, 3);
  try {
    WriteLongValue(jet3, ole_, Value(Pattern(100)));
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kReadOnly);
  }
  EXPECT_THROW(WriteLongValue(*space_, memo_, Value(Pattern(100))), Error);  // MEMO takes text
  Column no_maps = ole_;
  // 100 bytes are too many for an inline value, so the writer needs a page and has no map to enter
  // it in.
  no_maps.lv_owned_map = {};
  try {
    WriteLongValue(*space_, no_maps, Value(Pattern(100)));
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kUnsupported);
  }
  // A chain that loops back on itself is damage, not a hang.
  const LongValueField chain = WriteLongValue(*space_, ole_, Value(Pattern(9000)));
  // 9000 bytes make three segments, 4072 + 4072 + 856. The second one's link is then pointed back
  // at the first, so the null that ends the chain is never reached.
  const RowPointer first = HeaderPointer(chain);
  const uint32_t second =
      RowPointer::FromLE(ByteReader(*space_->Read(first.page), first.page)
                             .U32(ReadRowSpan(*space_->Read(first.page), first.page, 0).offset))
          .page;
  auto& page = space_->Edit(second);
  PutU32(page, ReadRowSpan(page, second, 0).offset, first.ToLE());
  try {
    FreeLongValue(*space_, ole_, chain.stored);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kDamaged);
  }
}

}  // namespace
}  // namespace jet
