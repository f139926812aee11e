#include "jet/page/change.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/os/env.h"
#include "jet/page/data_page.h"
#include "jet/page/global_map.h"
#include "jet/page/usage_map.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_env.h"
#include "tests/support/file_contents.h"

namespace jet {
namespace {

namespace fs = std::filesystem;

class ChangeTest : public ::testing::Test {
 public:
  // A writer of the database args[0] killed at its args[1]-th write into the
  // big change, by a power cut when args[2] is not 0 that loses the writes
  // its seed args[3] picks.
  static int KilledBigChange(const std::vector<std::string>& args) {
    auto pager = std::make_unique<Pager>(
        testing::FaultInjectingEnv().Open(args.at(0), os::OpenMode::kReadWrite), 4096, 0);
    Change change(*pager, args.at(0), kLowBudget);
    testing::ArmFaults({.fail_write_at = std::stoi(args.at(1)),
                        .crash_instead = true,
                        .power_cut = args.at(2) != "0",
                        .power_cut_seed = static_cast<uint32_t>(std::stoul(args.at(3)))});
    BigChange(change, *pager, kLowBudget);
    change.Commit();
    return 0;
  }

 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("change_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / "db.mdb").string();
    fs::copy_file(std::string(TAVI_TEST_DATA_DIR) + "/access/misc/emptyJet4.mdb", path_);
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<Pager> OpenPager() {
    return std::make_unique<Pager>(
        testing::FaultInjectingEnv().Open(path_, os::OpenMode::kReadWrite), 4096, 0);
  }
  // A second look at the file beside an open writer, which Windows lets in
  // only as a reader.
  std::unique_ptr<Pager> OpenPagerForReading() {
    return std::make_unique<Pager>(
        testing::FaultInjectingEnv().Open(path_, os::OpenMode::kReadOnly), 4096, 0);
  }
  std::vector<uint32_t> FreePages(Pager& pager) {
    return ReadUsageMap(pager, RowPointer{1, 0}, JetVersion::kJet4).pages;
  }
  static bool Contains(const std::vector<uint32_t>& v, uint32_t x) {
    return std::find(v.begin(), v.end(), x) != v.end();
  }
  std::string ReadDb() const { return testing::ReadFileText(path_); }
  void WriteDb(const std::string& bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // A change over many more pages than a lowered budget: new data pages,
  // each marked with its number, new pages edited again long after their
  // first edit, and existing pages (which the pager had cached as they were)
  // edited a byte at a time, so that an edit made before a spill and read
  // back from the file after it shows. Checks, before it returns, that every
  // page reads back as edited and that the change never held more than the
  // budget.
  static void BigChange(Change& change, Pager& pager, size_t budget) {
    std::vector<uint32_t> pages;
    // Each old page comes back only after more than kPagesKeptAtSpill others.
    const auto old_page = [](uint32_t j) { return 2 + j % 8; };
    const auto old_byte = [](uint32_t j) { return 3000 + j; };
    for (uint32_t i = 0; i < kBigChangePages; ++i) {
      const uint32_t p = change.Allocate();
      InitDataPage(change.Edit(p), 0);
      change.Edit(p)[200] = static_cast<uint8_t>(i);
      pages.push_back(p);
      if (i % 7 == 6) change.Edit(pages[i / 2])[201] = static_cast<uint8_t>(i);
      if (i % 3 == 0) change.Edit(old_page(i / 3))[old_byte(i / 3)] = static_cast<uint8_t>(i + 1);
      EXPECT_LE(pager.staged_count(), budget);
    }
    for (uint32_t i = 0; i < kBigChangePages; ++i) {
      EXPECT_EQ((*change.Read(pages[i]))[200], static_cast<uint8_t>(i)) << pages[i];
      if (i % 3 == 0) {
        EXPECT_EQ((*change.Read(old_page(i / 3)))[old_byte(i / 3)], static_cast<uint8_t>(i + 1))
            << i;
      }
    }
  }
  static constexpr uint32_t kBigChangePages = 120;
  static constexpr size_t kLowBudget = 24;

  fs::path dir_;
  std::string path_;
};

const bool kRoles = testing::RegisterChildRole("killed-big-change", &ChangeTest::KilledBigChange);

TEST_F(ChangeTest, AllocatedPagesAreWrittenAndMarkedUsed) {
  auto pager = OpenPager();
  uint32_t before = pager->page_count();
  std::vector<uint32_t> pages;
  {
    Change change(*pager, path_);
    for (int i = 0; i < 3; ++i) {
      uint32_t p = change.Allocate();
      InitDataPage(change.Edit(p), 0);
      pages.push_back(p);
    }
    change.Commit();
  }
  EXPECT_FALSE(fs::exists(path_ + "-journal"));
  auto reopened = OpenPagerForReading();
  EXPECT_GE(reopened->page_count(), before);
  std::vector<uint32_t> free_pages = FreePages(*reopened);
  for (uint32_t p : pages) {
    EXPECT_FALSE(Contains(free_pages, p)) << p;
    EXPECT_EQ((*reopened->Read(p))[0], 0x01) << p;
  }
}

TEST_F(ChangeTest, AnAbandonedChangeLeavesTheFileAsItWas) {
  std::ifstream in(path_, std::ios::binary);
  std::string original((std::istreambuf_iterator<char>(in)), {});
  {
    auto pager = OpenPager();
    Change change(*pager, path_);
    for (int i = 0; i < 5; ++i) change.Allocate();
    change.Edit(2)[100] ^= 0xFF;
  }
  std::ifstream again(path_, std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(again)), {});
  EXPECT_EQ(after, original);
  EXPECT_FALSE(fs::exists(path_ + "-journal"));
}

TEST_F(ChangeTest, FreedPagesAreReusedBeforeTheFileGrows) {
  auto pager = OpenPager();
  uint32_t first;
  {
    Change change(*pager, path_);
    first = change.Allocate();
    change.Commit();
  }
  {
    Change change(*pager, path_);
    change.Free(first);
    change.Commit();
  }
  EXPECT_TRUE(Contains(FreePages(*pager), first));
  Change change(*pager, path_);
  EXPECT_EQ(change.Allocate(), first);
}

// Pages freed inside a change go out again lowest first, before the file
// grows; a return to a savepoint gives back the ones taken since it and
// forgets the ones freed since it.
TEST_F(ChangeTest, PagesFreedInAChangeAreTakenAgainLowestFirstAndSavepointsKeepTrack) {
  auto pager = OpenPager();
  Change change(*pager, path_);
  std::vector<uint32_t> pages;
  for (int i = 0; i < 6; ++i) pages.push_back(change.Allocate());
  const uint32_t end = change.page_count();
  change.Free(pages[4]);
  change.Free(pages[1]);
  const Change::Savepoint mark = change.Mark();
  EXPECT_EQ(change.Allocate(), pages[1]);
  change.Free(pages[2]);
  EXPECT_EQ(change.Allocate(), pages[2]);
  EXPECT_EQ(change.Allocate(), pages[4]);
  EXPECT_EQ(change.Allocate(), end);
  ASSERT_TRUE(change.ReturnTo(mark));
  // As at the mark: pages 1 and 4 free, page 2 used.
  EXPECT_EQ(change.Allocate(), pages[1]);
  EXPECT_EQ(change.Allocate(), pages[4]);
  EXPECT_EQ(change.Allocate(), end);
  change.Commit();
  for (uint32_t p : pages) EXPECT_FALSE(Contains(FreePages(*pager), p)) << p;
}

// The inline global map of a small file covers 512 pages; a file that grows
// past them must keep every page it holds inside the map, or Access would
// later take those pages for free ones.
TEST_F(ChangeTest, TheGlobalMapGrowsWithTheFile) {
  auto pager = OpenPager();
  uint32_t last = 0;
  {
    Change change(*pager, path_);
    while (change.page_count() < 700) last = change.Allocate();
    change.Commit();
  }
  auto reopened = OpenPagerForReading();
  EXPECT_EQ(reopened->page_count(), 700u);
  UsageMap map = ReadUsageMap(*reopened, RowPointer{1, 0}, JetVersion::kJet4);
  EXPECT_EQ(map.kind, UsageMapKind::kInline);
  EXPECT_FALSE(Contains(map.pages, last));
  // Page 1's other row survived the move.
  EXPECT_EQ(RowCount(*reopened->Read(1), 1), 2);
}

TEST_F(ChangeTest, AFullPageOneTurnsTheGlobalMapIntoAReferenceMap) {
  auto pager = OpenPager();
  {
    // Fill page 1 with a large second row so that the inline map cannot grow.
    Change change(*pager, path_);
    PageBuffer& p1 = change.Edit(1);
    uint16_t room = FreeSpace(p1, 1);
    std::vector<uint8_t> filler(room - 2, 0);
    InsertRow(p1, 1, filler);
    change.Commit();
  }
  uint32_t last = 0;
  {
    Change change(*pager, path_);
    while (change.page_count() < 600) last = change.Allocate();
    change.Commit();
  }
  auto reopened = OpenPagerForReading();
  UsageMap map = ReadUsageMap(*reopened, RowPointer{1, 0}, JetVersion::kJet4);
  EXPECT_EQ(map.kind, UsageMapKind::kReference);
  EXPECT_FALSE(Contains(map.pages, last));
  for (uint32_t p = 3; p < reopened->page_count(); ++p)
    if ((*reopened->Read(p))[0] != 0x00) {
      EXPECT_FALSE(Contains(map.pages, p)) << p;
    }
}

// One bitmap page of a reference map covers 32736 pages. The bitmap page
// added for the next range lies inside that range itself and must be marked
// used there, or a later allocation takes it and wipes the map.
TEST_F(ChangeTest, AReferenceMapKeepsTheBitmapPageOfItsSecondRangeUsed) {
  auto pager = OpenPager();
  {
    Change change(*pager, path_);
    PageBuffer& p1 = change.Edit(1);
    std::vector<uint8_t> filler(FreeSpace(p1, 1) - 2, 0);
    InsertRow(p1, 1, filler);
    change.Commit();
  }
  constexpr uint32_t kPerBitmapPage = (4096 - 4) * 8;
  while (pager->page_count() <= kPerBitmapPage + 2) {
    Change change(*pager, path_);  // commits in steps: a change keeps its pages in memory
    for (int i = 0; i < 8192 && change.page_count() <= kPerBitmapPage + 2; ++i) change.Allocate();
    change.Commit();
  }
  std::vector<uint32_t> more;
  {
    Change change(*pager, path_);
    for (int i = 0; i < 4; ++i) more.push_back(change.Allocate());
    change.Commit();
  }
  auto reopened = OpenPagerForReading();
  UsageMap map = ReadUsageMap(*reopened, RowPointer{1, 0}, JetVersion::kJet4);
  ASSERT_EQ(map.kind, UsageMapKind::kReference);
  uint32_t bitmap_pages = 0;
  for (uint32_t p = 3; p < reopened->page_count(); ++p) {
    if ((*reopened->Read(p))[0] == 0x05) ++bitmap_pages;
    EXPECT_FALSE(Contains(map.pages, p)) << p;
  }
  EXPECT_EQ(bitmap_pages, 2u);
  for (uint32_t p : more) EXPECT_NE((*reopened->Read(p))[0], 0x05) << p;
}

// FindFreePage on global maps laid out by hand in a file cut or stretched
// (sparsely) to `pages` pages: where free bits sit against byte, word and
// bitmap-page edges, where the search starts inside a byte, and bits that lie
// outside the file or the map.
TEST_F(ChangeTest, TheFirstFreePageIsFoundWhereverItsBitLies) {
  constexpr uint32_t kPerBitmapPage = (4096 - 4) * 8;
  constexpr uint32_t kBig = 2 * kPerBitmapPage + 100;
  // Bitmap pages of the reference map, near the end of the big file.
  constexpr uint32_t kBitmapPages[] = {kBig - 3, kBig - 2, kBig - 1};
  const struct {
    const char* name;
    bool reference;
    uint32_t start;  // inline map: its first page
    uint32_t pages;
    std::vector<uint32_t> free;
    uint32_t from;
    std::optional<uint32_t> expected;
    bool first_slot_empty = false;  // reference map: no bitmap page for pages 0..32735
  } cases[] = {
      {"inline, none free", false, 0, 13, {}, 0, std::nullopt},
      {"inline, pages 0-2 are never taken", false, 0, 13, {0, 1, 2, 7}, 0, 7},
      {"inline, last page in a partial byte", false, 0, 13, {12}, 3, 12},
      {"inline, free bit past the end of the file", false, 0, 13, {13}, 3, std::nullopt},
      {"inline, from inside a byte", false, 0, 13, {9, 11}, 10, 11},
      {"inline, from on the free page", false, 0, 13, {9, 11}, 11, 11},
      {"inline, from past every free page", false, 0, 13, {9, 11}, 12, std::nullopt},
      {"inline, after a long run of used words", false, 0, 600, {509}, 3, 509},
      {"inline, last bit of the map", false, 0, 600, {511}, 3, 511},
      {"inline, pages past the map are not free", false, 0, 600, {}, 3, std::nullopt},
      {"inline, map starting at page 100", false, 100, 400, {99 + 64, 99 + 65}, 3, 99 + 64},
      {"inline, from below its start", false, 100, 400, {100}, 5, 100},
      {"reference, none free", true, 0, kBig, {}, 0, std::nullopt},
      {"reference, last page of the first bitmap",
       true,
       0,
       kBig,
       {kPerBitmapPage - 1},
       100,
       kPerBitmapPage - 1},
      {"reference, first page of the second bitmap",
       true,
       0,
       kBig,
       {kPerBitmapPage},
       5,
       kPerBitmapPage},
      {"reference, from inside a byte of the second bitmap",
       true,
       0,
       kBig,
       {kPerBitmapPage + 8, kPerBitmapPage + 13},
       kPerBitmapPage + 9,
       kPerBitmapPage + 13},
      {"reference, last page of the file", true, 0, kBig, {kBig - 4}, 3, kBig - 4},
      {"reference, free bits past the end of the file",
       true,
       0,
       kBig,
       {kBig, kBig + 7, 3 * kPerBitmapPage - 1},
       3,
       std::nullopt},
      {"reference, a slot without a bitmap page",
       true,
       0,
       kBig,
       {2 * kPerBitmapPage + 5},
       0,
       2 * kPerBitmapPage + 5,
       true},
  };
  const std::string original = ReadDb();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDb(original);
    fs::resize_file(path_, uint64_t{c.pages} * 4096);
    auto pager = OpenPager();
    Change change(*pager, path_);
    PageBuffer& map_page = change.Edit(1);
    const RowSpan row = ReadRowSpan(map_page, 1, 0);
    uint8_t* map = &map_page[row.offset];
    std::fill(map, map + row.length, 0);
    if (!c.reference) {
      for (int i = 0; i < 4; ++i) map[1 + i] = static_cast<uint8_t>(c.start >> (8 * i));
      for (uint32_t p : c.free)
        map[5 + (p - c.start) / 8] |= static_cast<uint8_t>(1u << ((p - c.start) % 8));
    } else {
      map[0] = 0x01;
      for (uint32_t slot = 0; slot < 3; ++slot) {
        if (slot == 0 && c.first_slot_empty) continue;
        const uint32_t bitmap_page = kBitmapPages[slot];
        for (int i = 0; i < 4; ++i)
          map[1 + 4 * slot + i] = static_cast<uint8_t>(bitmap_page >> (8 * i));
        PageBuffer& bitmap = change.Edit(bitmap_page);
        std::fill(bitmap.begin(), bitmap.end(), 0);
        bitmap[0] = 0x05;
        bitmap[1] = 0x01;
        for (uint32_t p : c.free) {
          const uint32_t k = p - slot * kPerBitmapPage;
          if (p / kPerBitmapPage == slot) bitmap[4 + k / 8] |= static_cast<uint8_t>(1u << (k % 8));
        }
      }
    }
    EXPECT_EQ(global_map::FindFreePage(change, c.from), c.expected);
  }
}

// A change that spills writes the same file as one that holds every page.
TEST_F(ChangeTest, ASpillingChangeCommitsTheSameFileAsOneHeldInMemory) {
  const std::string original = ReadDb();
  std::string results[2];
  for (size_t budget : {kSpillBudgetPages, kLowBudget}) {
    WriteDb(original);
    auto pager = OpenPager();
    {
      Change change(*pager, path_, budget);
      BigChange(change, *pager, budget);
      // The spills wrote ahead: the file has grown while the change is open.
      EXPECT_EQ(ReadDb().size() > original.size(), budget == kLowBudget);
      change.Commit();
    }
    EXPECT_FALSE(fs::exists(path_ + "-journal"));
    EXPECT_EQ(pager->staged_count(), 0u);
    results[budget == kLowBudget] = ReadDb();
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_GT(results[1].size(), original.size());
}

TEST_F(ChangeTest, AnAbandonedChangeThatSpilledLeavesTheFileAndThePagerAsTheyWere) {
  const std::string original = ReadDb();
  auto pager = OpenPager();
  const uint32_t pages_before = pager->page_count();
  const PageBuffer page2 = *pager->Read(2);
  {
    Change change(*pager, path_, kLowBudget);
    BigChange(change, *pager, kLowBudget);
    ASSERT_NE(ReadDb(), original);
  }
  EXPECT_EQ(ReadDb(), original);
  EXPECT_FALSE(fs::exists(path_ + "-journal"));
  // The pager reads the restored file, not images cached during the change.
  EXPECT_EQ(pager->page_count(), pages_before);
  EXPECT_EQ(*pager->Read(2), page2);
  auto fresh = OpenPagerForReading();
  for (uint32_t p = 0; p < pages_before; ++p) EXPECT_EQ(*pager->Read(p), *fresh->Read(p)) << p;
}

// A page a change edits was read just before, and the change keeps that
// image for the journal: the spill reads none of its pages again, also when
// the pager's cache has long let go of them. Abandoning the change puts the
// file back from those images.
TEST_F(ChangeTest, ASpillJournalsThePagesItWritesWithoutReadingThemAgain) {
  const std::string original = ReadDb();
  auto pager = std::make_unique<Pager>(
      testing::FaultInjectingEnv().Open(path_, os::OpenMode::kReadWrite), 4096, 0,
      /*cache_pages=*/2);
  const uint32_t pages = pager->page_count();
  ASSERT_GT(pages, 10u);
  ASSERT_LT(pages, kLowBudget);
  {
    Change change(*pager, path_, kLowBudget);
    for (uint32_t p = 2; p < pages; ++p) change.Edit(p)[4000] ^= 0xff;
    testing::ArmFaults({});
    change.Flush();
    // Edited again after the spill, which journaled it already.
    change.Edit(3)[4001] ^= 0xff;
    change.Flush();
    EXPECT_EQ(testing::FaultCountersSinceArm().reads, 0);
    testing::DisarmFaults();
    ASSERT_NE(ReadDb(), original);
  }
  EXPECT_EQ(ReadDb(), original);
  EXPECT_FALSE(fs::exists(path_ + "-journal"));
}

// The k-th write or sync fails, for every k until the change gets through,
// also a write that gets part of its pages in first: whether the failure
// comes in a spill or in the commit, the change reports it, is over, and the
// file is as before.
TEST_F(ChangeTest, AFailureDuringASpillingChangeLeavesTheFileAsItWas) {
  const std::string original = ReadDb();
  testing::FaultCounters calls;  // of the change when nothing fails
  {
    auto pager = OpenPager();
    Change change(*pager, path_, kLowBudget);
    testing::ArmFaults({});
    BigChange(change, *pager, kLowBudget);
    change.Commit();
    calls = testing::FaultCountersSinceArm();
    testing::DisarmFaults();
  }
  for (const auto& [at_sync, torn_write] :
       {std::pair(false, false), std::pair(true, false), std::pair(false, true)}) {
    int failures = 0;
    for (int k = 1;; ++k) {
      ASSERT_LT(k, 2000) << "the change never got through";
      WriteDb(original);
      auto pager = OpenPager();
      bool failed = false;
      {
        Change change(*pager, path_, kLowBudget);
        testing::FaultPlan plan{.torn_write = torn_write};
        (at_sync ? plan.fail_sync_at : plan.fail_write_at) = k;
        testing::ArmFaults(plan);
        try {
          BigChange(change, *pager, kLowBudget);
          change.Commit();
        } catch (const Error& e) {
          failed = true;
          EXPECT_EQ(e.kind(), ErrorKind::kIo) << e.what();
          EXPECT_THROW(change.Edit(3), Error);
        }
        testing::DisarmFaults();
      }
      if (!failed) break;
      ++failures;
      EXPECT_EQ(ReadDb(), original) << (at_sync      ? "sync "
                                        : torn_write ? "write cut short "
                                                     : "write ")
                                    << k;
      EXPECT_FALSE(fs::exists(path_ + "-journal")) << k;
    }
    // Every write fails the change, and every sync but the last, which only
    // makes the journal's removal durable.
    EXPECT_EQ(failures, at_sync ? calls.syncs - 1 : calls.writes);
  }
}

// A writer killed at its k-th write, plainly or by a power cut that loses
// what it had not synced: after recovery the file is, byte for byte, the one
// before the change or the one after it.
TEST_F(ChangeTest, ASpillingChangeKilledAtAnyWriteIsRecoveredWholeOrNotAtAll) {
  const std::string before = ReadDb();
  std::string after;
  {
    auto pager = OpenPager();
    Change change(*pager, path_, kLowBudget);
    BigChange(change, *pager, kLowBudget);
    change.Commit();
    after = ReadDb();
  }
  const testing::FaultPlan crashes[] = {
      {}, {.power_cut = true}, {.power_cut = true, .power_cut_seed = 7}};
  for (const testing::FaultPlan& crash : crashes) {
    int killed_after_a_spill = 0;
    for (int k = 1;; k += 3) {
      ASSERT_LT(k, 3000) << "the change never got through";
      WriteDb(before);
      testing::ChildProcess writer("killed-big-change",
                                   {path_, std::to_string(k), crash.power_cut ? "1" : "0",
                                    std::to_string(crash.power_cut_seed)});
      const testing::ChildEnd result = writer.Finish();
      if (!result.killed) {
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(ReadDb(), after);
        break;
      }
      const std::string torn = ReadDb();
      if (torn != before && torn != after) ++killed_after_a_spill;
      RecoverHotJournal(testing::FaultInjectingEnv(), path_, 4096);
      const std::string recovered = ReadDb();
      EXPECT_TRUE(recovered == before || recovered == after)
          << "killed at write " << k << (crash.power_cut ? " by a power cut" : "");
      EXPECT_FALSE(fs::exists(path_ + "-journal"));
    }
    // Kills after a spill left files mid-change to repair, unless the power
    // cut lost every write not synced, the spilled pages among them.
    if (!crash.power_cut || crash.power_cut_seed != 0) {
      EXPECT_GT(killed_after_a_spill, 10) << crash.power_cut_seed;
    }
  }
}

TEST_F(ChangeTest, Jet3FilesAreReadOnly) {
  fs::path jet3 = dir_ / "old.mdb";
  fs::copy_file(std::string(TAVI_TEST_DATA_DIR) + "/access/V1997/testV1997.mdb", jet3);
  fs::permissions(jet3, fs::perms::owner_read | fs::perms::owner_write);
  Pager pager(testing::FaultInjectingEnv().Open(jet3.string(), os::OpenMode::kReadWrite), 2048, 0);
  try {
    Change change(pager, jet3.string());
    FAIL() << "a Jet 3 file was opened for a change";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kReadOnly);
  }
}

}  // namespace
}  // namespace jet
