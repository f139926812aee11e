#include "jet/change.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/os_file.h"
#include "jet/usage_map.h"
#include "tests/jet/child_process.h"

namespace jet {
namespace {

namespace fs = std::filesystem;

class ChangeTest : public ::testing::Test {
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
    return std::make_unique<Pager>(os::File::Open(path_, os::OpenMode::kReadWrite), 4096, 0);
  }
  std::vector<uint32_t> FreePages(Pager& pager) {
    return ReadUsageMap(pager, RowPointer{1, 0}, JetVersion::kJet4).pages;
  }
  static bool Contains(const std::vector<uint32_t>& v, uint32_t x) {
    return std::find(v.begin(), v.end(), x) != v.end();
  }
  std::string ReadDb() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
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
        EXPECT_EQ((*change.Read(old_page(i / 3)))[old_byte(i / 3)], static_cast<uint8_t>(i + 1)) << i;
      }
    }
  }
  static constexpr uint32_t kBigChangePages = 120;
  static constexpr size_t kLowBudget = 24;

  fs::path dir_;
  std::string path_;
};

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
  auto reopened = OpenPager();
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
  auto reopened = OpenPager();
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
  auto reopened = OpenPager();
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
  auto reopened = OpenPager();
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
  auto fresh = OpenPager();
  for (uint32_t p = 0; p < pages_before; ++p) EXPECT_EQ(*pager->Read(p), *fresh->Read(p)) << p;
}

// The k-th write or sync fails, for every k until the change gets through:
// whether the failure comes in a spill or in the commit, the change reports
// it, is over, and the file is as before.
TEST_F(ChangeTest, AFailureDuringASpillingChangeLeavesTheFileAsItWas) {
  const std::string original = ReadDb();
  for (bool at_sync : {false, true}) {
    int failures = 0;
    for (int k = 1;; ++k) {
      ASSERT_LT(k, 2000) << "the change never got through";
      WriteDb(original);
      auto pager = OpenPager();
      bool failed = false;
      {
        Change change(*pager, path_, kLowBudget);
        os::FaultPlan plan;
        (at_sync ? plan.fail_sync_at : plan.fail_write_at) = k;
        os::ArmFaults(plan);
        try {
          BigChange(change, *pager, kLowBudget);
          change.Commit();
        } catch (const Error& e) {
          failed = true;
          EXPECT_EQ(e.kind(), ErrorKind::kIo) << e.what();
          EXPECT_THROW(change.Edit(3), Error);
        }
        os::DisarmFaults();
      }
      if (!failed) break;
      ++failures;
      EXPECT_EQ(ReadDb(), original) << (at_sync ? "sync " : "write ") << k;
      EXPECT_FALSE(fs::exists(path_ + "-journal")) << k;
    }
    EXPECT_GT(failures, at_sync ? 5 : 100);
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
  const os::FaultPlan crashes[] = {{}, {.power_cut = true}, {.power_cut = true, .power_cut_seed = 7}};
  for (const os::FaultPlan& crash : crashes) {
    int killed_after_a_spill = 0;
    for (int k = 1;; k += 3) {
      ASSERT_LT(k, 3000) << "the change never got through";
      WriteDb(before);
      testing::ChildResult result = testing::RunChild([&](int) {
        auto pager = OpenPager();
        Change change(*pager, path_, kLowBudget);
        os::FaultPlan plan = crash;
        plan.crash_instead = true;
        plan.fail_write_at = k;
        os::ArmFaults(plan);
        BigChange(change, *pager, kLowBudget);
        change.Commit();
        return 0;
      });
      if (!result.killed) {
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(ReadDb(), after);
        break;
      }
      const std::string torn = ReadDb();
      if (torn != before && torn != after) ++killed_after_a_spill;
      RecoverHotJournal(path_, 4096);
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
  Pager pager(os::File::Open(jet3.string(), os::OpenMode::kReadWrite), 2048, 0);
  try {
    Change change(pager, jet3.string());
    FAIL() << "a Jet 3 file was opened for a change";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kReadOnly);
  }
}

}  // namespace
}  // namespace jet
