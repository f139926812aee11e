// The index B-tree walker on a real two-level tree (compIndexTestV2000.mdb:
// root node 29 with one entry for leaf 32 and the tail leaf 33), intact and
// with one structure damaged at a time.
#include "jet/index/index_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "jet/base/error.h"
#include "jet/os/env.h"
#include "tests/support/file_contents.h"

namespace jet {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kPage = 4096;
// Page numbers in the fixture; kOwner is the TDEF page that its index pages name in their headers.
constexpr uint32_t kRoot = 29, kLeaf = 32, kTail = 33, kOwner = 15;

std::vector<uint8_t> Fixture() {
  return testing::ReadFileBytes(fs::path(TAVI_TEST_DATA_DIR) /
                                "access/V2000/compIndexTestV2000.mdb");
}

// Overwrites four bytes in place, low byte first: Put32(f, 29, 0x14, 32) stores 20 00 00 00 from
// file byte 29 * 4096 + 20 = 118804. The caller keeps the range inside the file.
void Put32(std::vector<uint8_t>& f, uint32_t page, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[page * kPage + offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

IndexScan ScanCopy(const std::vector<uint8_t>& bytes, uint32_t owner = 0) {
  fs::path path =
      fs::temp_directory_path() / ("index_pages_test_" + std::to_string(::getpid()) + ".mdb");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // Removed after the pager has closed it: Windows removes no open file.
  struct Remove {
    fs::path p;
    ~Remove() { fs::remove(p); }
  } remove{path};
  Pager pager(os::DefaultEnv().Open(path.string(), os::OpenMode::kReadOnly), kPage, 0);
  return ScanIndex(pager, JetVersion::kJet4, kRoot, owner);
}

TEST(IndexPages, WalksNodeEntriesAndTheTailInKeyOrder) {
  IndexScan scan = ScanCopy(Fixture());
  EXPECT_TRUE(scan.problems.empty()) << scan.problems.front();
  EXPECT_EQ(scan.entries.size(), 512u);
  EXPECT_EQ(scan.leaf_pages, (std::vector<uint32_t>{kLeaf, kTail}));
  // Prefix compression: the first entries of leaf 32 share 80 7F FF.
  ASSERT_GE(scan.entries[0].key.size(), 3u);
  EXPECT_EQ(Bytes(scan.entries[0].key.begin(), scan.entries[0].key.begin() + 3),
            (Bytes{0x80, 0x7F, 0xFF}));
  for (size_t i = 1; i < scan.entries.size(); ++i)
    EXPECT_TRUE(EntryLess({scan.entries[i - 1].key, scan.entries[i - 1].row},
                          {scan.entries[i].key, scan.entries[i].row}));
}

struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> apply;
  const char* message;  // part of the Error(kDamaged) text
};

TEST(IndexPages, DamageThatHidesEntriesThrowsNamingThePage) {
  const Damage cases[] = {
      {"tail is the node's own child", [](auto& f) { Put32(f, kRoot, 0x14, kLeaf); }, "page 32"},
      {"tail points back at the root", [](auto& f) { Put32(f, kRoot, 0x14, kRoot); }, "twice"},
      {"leaf is not an index page", [](auto& f) { f[kLeaf * kPage] = 0x01; }, "page 32"},
      {"bitmap marks an entry past the page end", [](auto& f) { f[kLeaf * kPage + 0x1DF] = 0x80; },
       "past the end"},
      {"prefix longer than the first entry", [](auto& f) { f[kLeaf * kPage + 0x18] = 0xFF; },
       "prefix"},
      {"owned by another table", [](auto& f) { Put32(f, kTail, 4, 5); }, "TDEF page 5"},
  };
  for (const auto& c : cases) {
    auto bytes = Fixture();
    c.apply(bytes);
    try {
      ScanCopy(bytes, kOwner);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kDamaged) << c.name;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

TEST(IndexPages, BrokenLeafLinksAreReportedNotThrown) {
  auto bytes = Fixture();
  Put32(bytes, kLeaf, 0x10, 0);  // leaf 32 no longer links to its tail
  IndexScan scan = ScanCopy(bytes);
  // Nothing is lost, because leaves are reached through the node's child and tail pointers, not
  // through their sibling links.
  EXPECT_EQ(scan.entries.size(), 512u);
  ASSERT_EQ(scan.problems.size(), 1u);
  EXPECT_NE(scan.problems[0].find("index page 32 links forward to page 0"), std::string::npos)
      << scan.problems[0];
}

// The count of free bytes at 0x002 of every page Access wrote is the bytes
// its entries leave; one off by 2 on a leaf or a node is named, and the
// entries are still read.
TEST(IndexPages, AFreeSpaceCountOffByTwoIsReported) {
  const struct {
    uint32_t page;
    int delta;
  } cases[] = {{kLeaf, 2}, {kTail, -2}, {kRoot, 2}};
  for (const auto& c : cases) {
    auto bytes = Fixture();
    const size_t at = c.page * kPage + 2;
    const uint16_t stored = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    const uint16_t changed = static_cast<uint16_t>(stored + c.delta);
    bytes[at] = static_cast<uint8_t>(changed);
    bytes[at + 1] = static_cast<uint8_t>(changed >> 8);
    IndexScan scan = ScanCopy(bytes);
    EXPECT_EQ(scan.entries.size(), 512u);
    ASSERT_EQ(scan.problems.size(), 1u) << c.page;
    EXPECT_NE(scan.problems[0].find("index page " + std::to_string(c.page) + " counts " +
                                    std::to_string(changed) +
                                    " free bytes, but its entries leave " + std::to_string(stored)),
              std::string::npos)
        << scan.problems[0];
  }
}

}  // namespace
}  // namespace jet
