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
