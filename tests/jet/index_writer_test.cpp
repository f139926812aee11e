#include "jet/index/index_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/index/index_bulk_build.h"
#include "jet/index/index_page_builder.h"
#include "jet/index/index_pages.h"
#include "jet/index/index_tree.h"
#include "jet/os/env.h"
#include "jet/page/data_page.h"
#include "jet/page/usage_map_edit.h"
#include "jet/storage/pager.h"
#include "tests/jet/db_test_util.h"
#include "tests/jet/fake_page_space.h"
#include "tests/jet/owned_map.h"

namespace jet {
namespace {

using namespace index_page;
using testing::AddOwnedMap;
using testing::FakePageSpace;

constexpr uint32_t kTdef = 15;

std::set<uint32_t> Owned(FakePageSpace& space, const RealIndex& index) {
  auto pages = PagesInMap(space, index.usage_map);
  return {pages.begin(), pages.end()};
}

struct EntryOrder {
  bool operator()(const IndexEntry& a, const IndexEntry& b) const { return EntryLess(a, b); }
};
using Model = std::set<IndexEntry, EntryOrder>;

std::string Describe(const IndexEntry& e) {
  std::string s;
  for (uint8_t b : e.key) s += "0123456789ABCDEF"[b >> 4], s += "0123456789ABCDEF"[b & 15];
  return s + "@" + std::to_string(e.row.page) + ":" + std::to_string(e.row.row);
}

struct TreeFacts {
  std::string problem;  // empty when every invariant holds
  size_t levels = 0;
  size_t prefixed_pages = 0;  // pages whose entries share a stored prefix
};

// Walks the tree from the root independently of the writer and checks what a
// reader relies on: every page's header, bitmap, prefix and free space are
// what the builder makes of its entries (the stored bytes past the entries
// are not looked at); entries are in order; each node entry is its child's
// last entry; all leaves are on one level; each level is one prev/next chain
// in tree order; the leaves hold exactly the model's entries; the owned map
// lists exactly the tree's pages.
TreeFacts CheckTree(FakePageSpace& space, uint32_t root, const std::set<uint32_t>& owned,
                    const Model& model) {
  TreeFacts facts;
  std::vector<std::vector<uint32_t>> levels;
  std::vector<IndexEntry> leaves;
  std::set<uint32_t> seen;
  std::string& problem = facts.problem;
  auto fail = [&](uint32_t page, const std::string& what) {
    if (problem.empty()) problem = "page " + std::to_string(page) + ": " + what;
  };
  auto visit = [&](auto& self, uint32_t page, size_t depth) -> IndexPageContent {
    if (!seen.insert(page).second) fail(page, "reached twice");
    if (!owned.count(page)) fail(page, "not in the owned map");
    if (space.IsFree(page)) fail(page, "is free");
    PageRef bytes = space.Read(page);
    IndexPageContent c = DecodeIndexPage(*bytes, JetVersion::kJet4, page, 0);
    if (c.tdef_page != kTdef) fail(page, "wrong TDEF page");
    facts.prefixed_pages += c.prefix_length > 0;
    if (c.prefix_length != ChoosePrefixLength(c.entries, c.leaf))
      fail(page, "prefix not as Access chooses");
    PageBuffer rebuilt = BuildIndexPage(c);
    size_t used = kEntriesOffset + StoredEntriesSize(c.entries, c.leaf, c.prefix_length);
    if (!std::equal(rebuilt.begin(), rebuilt.begin() + static_cast<ptrdiff_t>(used),
                    bytes->begin()))
      fail(page, "header, bitmap or entries differ from the built page");
    if (levels.size() <= depth) levels.resize(depth + 1);
    levels[depth].push_back(page);
    if (c.leaf) {
      leaves.insert(leaves.end(), c.entries.begin(), c.entries.end());
      return c;
    }
    if (c.entries.empty() && c.tail == 0) fail(page, "node without children");
    for (const IndexEntry& e : c.entries) {
      IndexPageContent child = self(self, e.child, depth + 1);
      if (child.entries.empty())
        fail(e.child, "empty child");
      else if (child.entries.back().key != e.key || child.entries.back().row != e.row)
        fail(page, "entry " + Describe(e) + " is not the last entry of its child " +
                       std::to_string(e.child));
    }
    if (c.tail != 0) self(self, c.tail, depth + 1);
    return c;
  };
  visit(visit, root, 0);
  facts.levels = levels.size();
  // Leaves must all be on the last level: the last level holds only leaves
  // and no other level holds one.
  for (size_t d = 0; d < levels.size(); ++d)
    for (uint32_t page : levels[d]) {
      bool leaf = space.Read(page)->at(0) == 0x04;
      if (leaf != (d + 1 == levels.size())) fail(page, "leaf and node levels mixed");
    }
  for (const auto& level : levels)
    for (size_t i = 0; i < level.size(); ++i) {
      IndexPageContent c = DecodeIndexPage(*space.Read(level[i]), JetVersion::kJet4, level[i], 0);
      uint32_t prev = i == 0 ? 0 : level[i - 1];
      uint32_t next = i + 1 == level.size() ? 0 : level[i + 1];
      if (c.prev != prev || c.next != next)
        fail(level[i], "links " + std::to_string(c.prev) + "/" + std::to_string(c.next) +
                           ", expected " + std::to_string(prev) + "/" + std::to_string(next));
    }
  if (seen != owned) fail(root, "owned map holds pages outside the tree");
  std::vector<IndexEntry> expected(model.begin(), model.end());
  if (leaves != expected)
    fail(root, "leaves hold " + std::to_string(leaves.size()) + " entries, the model " +
                   std::to_string(expected.size()));
  return facts;
}

// A fresh index: an empty leaf root on a page of its own.
struct Fixture {
  explicit Fixture(bool unique) {
    index.root_page = space.Allocate();
    index.flags = unique ? index_flags::kUnique : 0;
    index.usage_map = AddOwnedMap(space, {index.root_page});
    space.Edit(index.root_page) = BuildIndexPage({.tdef_page = kTdef});
  }
  IndexWriter Writer() { return IndexWriter(space, kTdef, index); }
  IndexTree Tree() { return IndexTree(space, kTdef, index); }
  void Rebuild(std::vector<IndexEntry> entries) {
    RebuildIndex(space, kTdef, index, std::move(entries));
  }
  TreeFacts Check(const Model& model) {
    return CheckTree(space, index.root_page, Owned(space, index), model);
  }

  FakePageSpace space;
  RealIndex index;
};

// The tree as the engine's index reader sees it in a file: the fake's pages
// written out, then walked from the root with its own checks.
IndexScan ScanThroughAFile(FakePageSpace& space, uint32_t root) {
  std::string path = jet::testing::ScratchDir() + "/index_writer_scan.mdb";
  {
    os::DefaultEnv().Remove(path);
    auto file = os::DefaultEnv().CreateNew(path, "");
    auto pages = space.Pages();
    for (size_t p = 0; p < pages.size(); ++p) file->WriteAt(p * kPageSize, pages[p]);
  }
  IndexScan scan;
  {
    Pager pager(os::DefaultEnv().Open(path, os::OpenMode::kReadOnly), kPageSize, 0);
    scan = ScanIndex(pager, JetVersion::kJet4, root, kTdef);
  }
  std::filesystem::remove(path);  // closed first: Windows removes no open file
  return scan;
}

std::vector<IndexEntry> EntriesOf(const IndexScan& scan) {
  std::vector<IndexEntry> entries;
  for (const LeafEntry& e : scan.entries) entries.push_back({e.key, e.row, 0});
  return entries;
}

// Keys of very different lengths; one family shares a long prefix, so pages
// of it only fit with the prefix stored once; a small alphabet makes equal
// keys with different rows common.
IndexEntry RandomEntry(std::mt19937& rng) {
  IndexEntry e;
  int family = static_cast<int>(rng() % 3);
  e.key.push_back(0x7F);
  if (family == 0) e.key.insert(e.key.end(), 60, 0x41);
  size_t length = family == 2 ? rng() % 400 : rng() % 40;
  for (size_t i = 0; i < length; ++i) e.key.push_back(static_cast<uint8_t>(0x40 + rng() % 4));
  e.row = {1 + static_cast<uint32_t>(rng() % 3), static_cast<uint8_t>(rng() % 4)};
  return e;
}

TEST(IndexWriter, RandomInsertsAndRemovesKeepEveryInvariant) {
  Fixture f(false);
  IndexWriter writer = f.Writer();
  std::mt19937 rng(20240611);
  Model model;
  std::vector<IndexEntry> present;
  size_t deepest = 0, prefixed = 0;
  for (int step = 0; step < 5000; ++step) {
    bool insert = present.empty() || rng() % 100 < 62;
    if (insert) {
      IndexEntry e = RandomEntry(rng);
      if (model.count(e)) continue;
      bool key_known = std::any_of(model.begin(), model.end(),
                                   [&](const IndexEntry& m) { return m.key == e.key; });
      EXPECT_EQ(writer.Insert(e.key, e.row, false).new_key, !key_known);
      model.insert(e);
      present.push_back(e);
    } else {
      size_t i = rng() % present.size();
      ASSERT_TRUE(writer.Remove(present[i].key, present[i].row)) << Describe(present[i]);
      model.erase(present[i]);
      present[i] = present.back();
      present.pop_back();
    }
    TreeFacts facts = f.Check(model);
    ASSERT_EQ(facts.problem, "") << "after step " << step;
    deepest = std::max(deepest, facts.levels);
    prefixed = std::max(prefixed, facts.prefixed_pages);
  }
  EXPECT_GE(deepest, 3u);
  EXPECT_GT(prefixed, 0u);
  EXPECT_EQ(f.Tree().LeafEntries(), std::vector<IndexEntry>(model.begin(), model.end()));
  IndexScan scan = ScanThroughAFile(f.space, f.index.root_page);
  EXPECT_EQ(scan.problems, std::vector<std::string>{});
  EXPECT_EQ(EntriesOf(scan), std::vector<IndexEntry>(model.begin(), model.end()));

  // A missing entry is reported and changes nothing.
  auto before = f.space.Pages();
  EXPECT_FALSE(writer.Remove(Bytes{0x7F, 0x99}, {1, 0}));
  EXPECT_EQ(f.space.Pages(), before);

  // Emptied, the tree is one empty leaf again and every other page is free.
  std::shuffle(present.begin(), present.end(), rng);
  for (const IndexEntry& e : present) ASSERT_TRUE(writer.Remove(e.key, e.row));
  model.clear();
  EXPECT_EQ(f.Check(model).problem, "");
  EXPECT_EQ(Owned(f.space, f.index), std::set<uint32_t>{f.index.root_page});
  EXPECT_EQ(*f.space.Read(f.index.root_page), BuildIndexPage({.tdef_page = kTdef}));
  for (uint32_t page : f.space.allocated())
    EXPECT_TRUE(page == f.index.root_page || page == f.index.usage_map.page || f.space.IsFree(page))
        << page;
}

// Ascending keys, as an AutoNumber column produces them, and descending ones.
TEST(IndexWriter, SequentialInsertsGrowTheTreeAtOneEnd) {
  for (bool ascending : {true, false}) {
    SCOPED_TRACE(ascending ? "ascending" : "descending");
    Fixture f(true);
    IndexWriter writer = f.Writer();
    Model model;
    for (uint32_t i = 0; i < 3000; ++i) {
      uint32_t v = ascending ? i : 100000 - i;
      IndexEntry e{Bytes{0x7F, 0x80, 0, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)},
                   {v / 200 + 1, static_cast<uint8_t>(v % 200)},
                   0};
      e.key.insert(e.key.end(), 120, 0x55);  // long keys: more levels
      ASSERT_TRUE(writer.Insert(e.key, e.row, false).new_key);
      model.insert(e);
    }
    TreeFacts facts = f.Check(model);
    EXPECT_EQ(facts.problem, "");
    EXPECT_GE(facts.levels, 3u);
  }
}

TEST(IndexWriter, UniqueIndexRefusesADuplicateKeyAndChangesNothing) {
  Fixture f(true);
  IndexWriter writer = f.Writer();
  std::mt19937 rng(7);
  Model model;
  std::vector<IndexEntry> entries;
  for (uint32_t i = 0; i < 2500; ++i) {
    IndexEntry e{{0x7F, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)}, {i + 1, 0}, 0};
    for (size_t n = rng() % 300; n > 0; --n) e.key.push_back(static_cast<uint8_t>(rng()));
    entries.push_back(e);
    model.insert(e);
  }
  f.Rebuild(entries);
  ASSERT_GE(f.Check(model).levels, 3u);

  auto before = f.space.Pages();
  auto owned = Owned(f.space, f.index);
  size_t allocated = f.space.allocated().size();
  for (size_t pick : {size_t{0}, size_t{1234}, entries.size() - 1}) {
    const IndexEntry& existing = *std::next(model.begin(), static_cast<ptrdiff_t>(pick));
    try {
      writer.Insert(existing.key, {999999, 1}, false);
      ADD_FAILURE() << "duplicate accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kConstraint);
      EXPECT_NE(std::string(e.what()).find("duplicate key"), std::string::npos);
    }
    // The same key and row on any index is a caller's mistake.
    EXPECT_THROW(writer.Insert(existing.key, existing.row, true), Error);
  }
  EXPECT_EQ(f.space.Pages(), before);
  EXPECT_EQ(Owned(f.space, f.index), owned);
  EXPECT_EQ(f.space.allocated().size(), allocated);

  // Keys whose columns are all null may repeat; the unique count does not grow.
  Bytes null_key = {0x00};
  EXPECT_TRUE(writer.Insert(null_key, {5, 1}, true).new_key);
  EXPECT_FALSE(writer.Insert(null_key, {5, 2}, true).new_key);
  model.insert({null_key, {5, 1}, 0});
  model.insert({null_key, {5, 2}, 0});
  EXPECT_EQ(f.Check(model).problem, "");
}

TEST(IndexWriter, RefusesKeysTooLongForAPage) {
  Fixture f(false);
  IndexWriter writer = f.Writer();
  EXPECT_NO_THROW(writer.Insert(Bytes(kMaxKeyLength, 0x7F), {1, 0}, false));
  try {
    writer.Insert(Bytes(kMaxKeyLength + 1, 0x7F), {1, 1}, false);
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kInvalidArgument);
  }
}

TEST(RebuildIndex, ReusesTheRootAndFreesTheOldPages) {
  Fixture f(false);
  IndexWriter writer = f.Writer();
  std::mt19937 rng(99);
  Model model;
  for (int i = 0; i < 1500; ++i) {
    IndexEntry e = RandomEntry(rng);
    if (model.insert(e).second) writer.Insert(e.key, e.row, false);
  }
  std::set<uint32_t> old_pages = Owned(f.space, f.index);
  ASSERT_GT(old_pages.size(), 20u);

  // The table was rewritten: same keys, new rows, given in no order.
  std::vector<IndexEntry> moved;
  uint32_t slot = 0;
  for (const IndexEntry& e : model)
    moved.push_back({e.key, {500 + slot / 100, static_cast<uint8_t>(slot % 100)}, 0}), ++slot;
  std::shuffle(moved.begin(), moved.end(), rng);
  size_t freed_before = f.space.freed().size();
  f.Rebuild(moved);

  Model rebuilt(moved.begin(), moved.end());
  TreeFacts facts = f.Check(rebuilt);
  EXPECT_EQ(facts.problem, "");
  EXPECT_GE(facts.levels, 2u);
  IndexScan scan = ScanThroughAFile(f.space, f.index.root_page);
  EXPECT_EQ(scan.problems, std::vector<std::string>{});
  EXPECT_EQ(EntriesOf(scan), std::vector<IndexEntry>(rebuilt.begin(), rebuilt.end()));
  std::vector<uint32_t> freed(f.space.freed().begin() + static_cast<ptrdiff_t>(freed_before),
                              f.space.freed().end());
  std::set<uint32_t> freed_set(freed.begin(), freed.end());
  old_pages.erase(f.index.root_page);
  EXPECT_EQ(freed_set, old_pages);
  // Filled pages: the leaves need barely more pages than their bytes.
  size_t bytes = 0;
  for (const IndexEntry& e : moved) bytes += StoredEntrySize(e, true);
  size_t leaves = 0;
  for (uint32_t page : Owned(f.space, f.index)) leaves += f.space.Read(page)->at(0) == 0x04;
  EXPECT_LE(leaves, bytes / kEntryCapacity + 2);

  // Rebuilt with nothing, the index is the empty leaf a new table has.
  f.Rebuild({});
  EXPECT_EQ(*f.space.Read(f.index.root_page), BuildIndexPage({.tdef_page = kTdef}));
  EXPECT_EQ(Owned(f.space, f.index), std::set<uint32_t>{f.index.root_page});

  Bytes key = {0x7F, 0x01};
  EXPECT_THROW(f.Rebuild({{key, {1, 1}, 0}, {key, {1, 1}, 0}}), Error);
}

std::vector<uint8_t> ReadFixture(const char* name) {
  return testing::ReadFileBytes(std::filesystem::path(TAVI_TEST_DATA_DIR) / "access" / name);
}

// compIndexTest's index at root 29 is a node with one entry (leaf 32, whose
// 510 entries share a prefix) and a tail (leaf 33, no entry in the node).
TEST(IndexWriter, EditsAnAccessTreeWithATailPage) {
  auto file = ReadFixture("V2000/compIndexTestV2000.mdb");
  uint32_t page_count = static_cast<uint32_t>(file.size() / kPageSize);
  FakePageSpace space(kPageSize, 0);
  for (uint32_t p = 0; p < page_count; ++p)
    space.Put(p, PageBuffer(file.begin() + static_cast<ptrdiff_t>(p) * kPageSize,
                            file.begin() + static_cast<ptrdiff_t>(p + 1) * kPageSize));
  RealIndex index;
  index.root_page = 29;
  index.usage_map = AddOwnedMap(space, {29, 32, 33});
  Model model;
  for (uint32_t leaf : {32u, 33u})
    for (const IndexEntry& e :
         DecodeIndexPage(*space.Read(leaf), JetVersion::kJet4, leaf, 0).entries)
      model.insert(e);
  ASSERT_EQ(model.size(), 512u);
  ASSERT_EQ(CheckTree(space, 29, Owned(space, index), model).problem, "");

  IndexWriter writer(space, kTdef, index);
  EXPECT_EQ(IndexTree(space, kTdef, index).LeafEntries(),
            std::vector<IndexEntry>(model.begin(), model.end()));
  // The tail holds the two null keys (FF); a key sorting before FF but past
  // the node's last entry also goes to the tail.
  IndexEntry into_tail{{0x80, 0x7F, 0xFF, 0xFF, 0xF0}, {0x14, 0x50}, 0};
  IndexEntry past_all{{0xFF}, {0x15, 0x01}, 0};
  IndexEntry middle{{0x80, 0x7F, 0xFF, 0xF0, 0x00}, {0x14, 0x51}, 0};
  for (const IndexEntry& e : {into_tail, past_all, middle}) {
    writer.Insert(e.key, e.row, true);
    model.insert(e);
    ASSERT_EQ(CheckTree(space, 29, Owned(space, index), model).problem, "") << Describe(e);
  }
  // Enough entries to split the big leaf, then take every entry out again.
  std::mt19937 rng(3);
  for (int i = 0; i < 800; ++i) {
    IndexEntry e{
        {0x80, 0x7F, 0xFF, static_cast<uint8_t>(0xE0 + rng() % 16), static_cast<uint8_t>(rng())},
        {0x20 + static_cast<uint32_t>(rng() % 8), static_cast<uint8_t>(rng())},
        0};
    if (!model.insert(e).second) continue;
    writer.Insert(e.key, e.row, false);
  }
  TreeFacts facts = CheckTree(space, 29, Owned(space, index), model);
  ASSERT_EQ(facts.problem, "");
  std::vector<IndexEntry> all(model.begin(), model.end());
  std::shuffle(all.begin(), all.end(), rng);
  for (const IndexEntry& e : all) {
    ASSERT_TRUE(writer.Remove(e.key, e.row)) << Describe(e);
    model.erase(e);
    ASSERT_EQ(CheckTree(space, 29, Owned(space, index), model).problem, "") << Describe(e);
  }
  EXPECT_EQ(Owned(space, index), std::set<uint32_t>{29});
  EXPECT_TRUE(space.IsFree(32));
  EXPECT_TRUE(space.IsFree(33));
}

TEST(IndexWriter, DamagedTreesGiveDamagedErrors) {
  struct Case {
    const char* what;
    IndexPageContent root;
  };
  std::vector<Case> cases = {
      {"node entry pointing at the root",
       {.leaf = false, .tdef_page = kTdef, .entries = {{{0x7F}, {1, 0}, 3}}}},
      {"child that is not an index page",
       {.leaf = false, .tdef_page = kTdef, .entries = {{{0x7F}, {1, 0}, 1}}}},
      {"page of another table", {.tdef_page = kTdef + 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePageSpace space;  // pages 0..2 exist, zero-filled
    RealIndex index;
    index.root_page = space.Allocate();
    ASSERT_EQ(index.root_page, 3u);
    space.Edit(index.root_page) = BuildIndexPage(c.root);
    index.usage_map = AddOwnedMap(space, {index.root_page});
    IndexWriter writer(space, kTdef, index);
    try {
      writer.Insert(Bytes{0x7F, 0x01}, {1, 1}, false);
      ADD_FAILURE() << "inserted";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kDamaged) << e.what();
    }
    EXPECT_THROW(IndexTree(space, kTdef, index).LeafEntries(), Error);
  }
}

}  // namespace
}  // namespace jet
