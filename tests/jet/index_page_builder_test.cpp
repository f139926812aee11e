#include "jet/index/index_page_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "tests/support/file_contents.h"

namespace jet {
namespace {

namespace fs = std::filesystem;
using namespace index_page;

std::span<const uint8_t> PageOf(const std::vector<uint8_t>& file, uint32_t page) {
  return std::span<const uint8_t>(file).subspan(size_t{page} * kPageSize, kPageSize);
}

// The Access-written Jet 4 databases among the fixtures (byte 0x14 of the
// header is 0 for Jet 3).
std::vector<fs::path> AccessJet4Files() {
  std::vector<fs::path> files;
  for (const auto& entry :
       fs::recursive_directory_iterator(fs::path(TAVI_TEST_DATA_DIR) / "access")) {
    if (entry.path().extension() != ".mdb") continue;
    auto bytes = testing::ReadFileBytes(entry.path());
    if (bytes.size() >= kPageSize && bytes[0x14] != 0) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool IsIndexPage(std::span<const uint8_t> page) {
  return (page[0] == 0x03 || page[0] == 0x04) && page[1] == 0x01;
}

// Header, bitmap and entries: what the page means. Access leaves the bytes of
// removed or moved entries behind the live ones; they mean nothing.
size_t MeaningfulBytes(std::span<const uint8_t> page) {
  return kPageSize - (page[2] | page[3] << 8);
}

TEST(IndexPageBuilder, ReproducesThePrefixCompressedLeafOfCompIndexTest) {
  auto file =
      testing::ReadFileBytes(fs::path(TAVI_TEST_DATA_DIR) / "access/V2000/compIndexTestV2000.mdb");
  auto stored = PageOf(file, 32);
  IndexPageContent page = DecodeIndexPage(stored, JetVersion::kJet4, 32, 0);

  ASSERT_TRUE(page.leaf);
  EXPECT_EQ(page.tdef_page, 15u);
  EXPECT_EQ(page.next, 33u);
  EXPECT_EQ(page.prefix_length, 3);
  ASSERT_EQ(page.entries.size(), 510u);
  EXPECT_EQ(page.entries[0].key, (Bytes{0x80, 0x7F, 0xFF, 0xED, 0x32}));
  EXPECT_EQ(page.entries[0].row, (RowPointer{0x14, 0x38}));
  EXPECT_EQ(page.entries[1].key, (Bytes{0x80, 0x7F, 0xFF, 0xED, 0x33}));
  EXPECT_EQ(page.entries[1].row, (RowPointer{0x14, 0x37}));
  // 510 entries of 9 bytes do not fit in full; that is why Access shared
  // the prefix here and on no other page of the fixtures.
  EXPECT_EQ(ChoosePrefixLength(page.entries, true), 3);

  PageBuffer built = BuildIndexPage(page);
  size_t n = MeaningfulBytes(stored);
  EXPECT_TRUE(
      std::equal(stored.begin(), stored.begin() + static_cast<ptrdiff_t>(n), built.begin()));
  EXPECT_TRUE(std::all_of(built.begin() + static_cast<ptrdiff_t>(n), built.end(),
                          [](uint8_t b) { return b == 0; }));
}

TEST(IndexPageBuilder, ReproducesTheNodeWithATailOfCompIndexTest) {
  auto file =
      testing::ReadFileBytes(fs::path(TAVI_TEST_DATA_DIR) / "access/V2000/compIndexTestV2000.mdb");
  IndexPageContent root = DecodeIndexPage(PageOf(file, 29), JetVersion::kJet4, 29, 0);
  IndexPageContent leaf = DecodeIndexPage(PageOf(file, 32), JetVersion::kJet4, 32, 0);
  ASSERT_FALSE(root.leaf);
  EXPECT_EQ(root.tail, 33u);
  ASSERT_EQ(root.entries.size(), 1u);
  EXPECT_EQ(root.entries[0].child, 32u);
  IndexEntry last = leaf.entries.back();
  last.child = 32;
  EXPECT_EQ(root.entries[0], last);
}

// Every index page Access wrote in the fixtures, decoded and built again,
// gives the stored header, bitmap and entries byte for byte, and the prefix
// length the builder would choose for those entries is the one Access chose.
TEST(IndexPageBuilder, RebuildsEveryAccessIndexPageByteForByte) {
  size_t pages = 0, nodes = 0;
  for (const fs::path& path : AccessJet4Files()) {
    auto file = testing::ReadFileBytes(path);
    for (uint32_t p = 1; p < file.size() / kPageSize; ++p) {
      auto stored = PageOf(file, p);
      if (!IsIndexPage(stored)) continue;
      SCOPED_TRACE(path.filename().string() + " page " + std::to_string(p));
      IndexPageContent page = DecodeIndexPage(stored, JetVersion::kJet4, p, 0);
      ++pages;
      nodes += page.leaf ? 0 : 1;
      EXPECT_EQ(page.prefix_length, ChoosePrefixLength(page.entries, page.leaf));
      PageBuffer built = BuildIndexPage(page);
      size_t n = MeaningfulBytes(stored);
      ASSERT_LE(n, kPageSize);
      auto mismatch =
          std::mismatch(stored.begin(), stored.begin() + static_cast<ptrdiff_t>(n), built.begin());
      EXPECT_EQ(mismatch.first - stored.begin(), static_cast<ptrdiff_t>(n))
          << "first differing byte";
    }
  }
  // All of V2000, V2003, mdb-reader, misc and ja: several hundred pages, two nodes.
  EXPECT_GT(pages, 500u);
  EXPECT_GE(nodes, 2u);
}

TEST(IndexPageBuilder, BuildsAnEmptyLeafAsAccessDoes) {
  IndexPageContent page;
  page.tdef_page = 0x1234;
  PageBuffer built = BuildIndexPage(page);
  PageBuffer expected(kPageSize, 0);
  Bytes head = {0x04, 0x01, 0x20, 0x0E, 0x34, 0x12};
  std::copy(head.begin(), head.end(), expected.begin());
  EXPECT_EQ(built, expected);
}

TEST(IndexPageBuilder, RefusesEntriesItCannotStore) {
  struct Case {
    const char* what;
    IndexPageContent page;
  };
  IndexEntry a{{0x7F, 0x10}, {1, 0}, 0};
  IndexEntry b{{0x7F, 0x20}, {1, 1}, 0};
  IndexEntry big{Bytes(1000, 0x7F), {1, 2}, 0};
  std::vector<Case> cases = {
      {"out of order", {.entries = {b, a}}},
      {"duplicate", {.entries = {a, a}}},
      {"prefix not shared", {.prefix_length = 2, .entries = {a, b}}},
      {"prefix longer than a key", {.prefix_length = 3, .entries = {a}}},
      {"too many bytes", {.entries = {big, big, big, big}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      BuildIndexPage(c.page);
      ADD_FAILURE() << "built";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kInvalidArgument);
    }
  }
}

// Damaged pages: a bitmap bit past the entry area, entries too short for
// their row pointer, a prefix longer than the first entry's key.
TEST(IndexPageBuilder, DecodeRejectsDamagedPages) {
  IndexEntry a{{0x7F, 0x10}, {1, 0}, 0};
  PageBuffer good = BuildIndexPage({.entries = {a}});
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  std::vector<Case> cases = {
      {"bit past the entries", kEntriesOffset - 1, 0x80},
      {"entry of 1 byte", kBitmapOffset, 0x02},
      {"prefix longer than the first key", 0x18, 3},
      {"not an index page", 0, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageBuffer bad = good;
    bad[c.offset] = c.value;
    try {
      DecodeIndexPage(bad, JetVersion::kJet4, 7, 0);
      ADD_FAILURE() << "parsed";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kDamaged);
      EXPECT_NE(std::string(e.what()).find("page 7"), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(DecodeIndexPage(std::span(good).first(100), JetVersion::kJet4, 7, 0), Error);
}

}  // namespace
}  // namespace jet
