// The index writer searches pages in place and decodes only the pages it
// changes; the writer it replaced decoded every page on the way. Both must
// write the very same bytes for the same edits, so each case runs one
// sequence of inserts and removes through both and compares every page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "jet/error.h"
#include "jet/index_writer.h"
#include "jet/usage_map_edit.h"
#include "jet/data_page.h"
#include "tests/jet/fake_page_space.h"
#include "tests/jet/reference_index_writer.h"

namespace jet {
namespace {

using namespace index_page;
using testing::FakePageSpace;
using testing::ReferenceIndexWriter;

constexpr uint32_t kTdef = 15;

struct Op {
  bool insert = true;
  IndexEntry entry;
  bool all_null = false;
};

// Runs `ops` through a writer on `space` and returns, for each op, what it
// returned or the kind of error it threw.
template <typename Writer>
std::vector<std::string> RunOps(Writer& writer, const std::vector<Op>& ops) {
  std::vector<std::string> outcomes;
  for (const Op& op : ops) {
    try {
      if (op.insert)
        outcomes.push_back(writer.Insert(op.entry.key, op.entry.row, op.all_null).new_key ? "new" : "old");
      else
        outcomes.push_back(writer.Remove(op.entry.key, op.entry.row) ? "removed" : "absent");
    } catch (const Error& e) {
      outcomes.push_back("error " + std::to_string(static_cast<int>(e.kind())));
    }
  }
  return outcomes;
}

std::vector<PageBuffer> Snapshot(FakePageSpace& space) {
  std::vector<PageBuffer> pages;
  for (uint32_t p = 0;; ++p) {
    try {
      pages.push_back(*space.Read(p));
    } catch (const Error&) {
      return pages;
    }
  }
}

RowPointer AddOwnedMap(FakePageSpace& space, std::initializer_list<uint32_t> pages) {
  uint32_t page = space.Allocate();
  InitDataPage(space.Edit(page), 0);
  Bytes row(5 + 64, 0);
  RowPointer map{page, static_cast<uint8_t>(InsertRow(space.Edit(page), page, row))};
  for (uint32_t p : pages) SetMapBit(space, map, p, true);
  return map;
}

// A fresh empty tree, or the Access file's tree with a tail page.
struct Tree {
  FakePageSpace space{kPageSize, 0};
  RealIndex index;
};

Tree EmptyTree(bool unique) {
  Tree tree;
  tree.space = FakePageSpace();
  tree.index.root_page = tree.space.Allocate();
  tree.index.flags = unique ? index_flags::kUnique : 0;
  tree.index.usage_map = AddOwnedMap(tree.space, {tree.index.root_page});
  tree.space.Edit(tree.index.root_page) = BuildIndexPage({.tdef_page = kTdef});
  return tree;
}

Tree AccessTree() {
  std::ifstream in(std::filesystem::path(TAVI_TEST_DATA_DIR) / "access" / "V2000/compIndexTestV2000.mdb",
                   std::ios::binary);
  std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  Tree tree;
  for (uint32_t p = 0; p < file.size() / kPageSize; ++p)
    tree.space.Put(p, PageBuffer(file.begin() + static_cast<ptrdiff_t>(p) * kPageSize,
                                 file.begin() + static_cast<ptrdiff_t>(p + 1) * kPageSize));
  tree.index.root_page = 29;
  tree.index.usage_map = AddOwnedMap(tree.space, {29, 32, 33});
  return tree;
}

// A root leaf as another writer may leave it, not as BuildIndexPage would:
// with a shared prefix stored although every entry fits in full, or with
// stray bytes in the header's unused field and past the entries.
Tree HandMadeRoot(uint16_t prefix, bool stray_bytes) {
  Tree tree = EmptyTree(false);
  IndexPageContent content{.tdef_page = kTdef, .prefix_length = prefix};
  for (uint32_t i = 0; i < 30; ++i) {
    Bytes key(11, 0x41);
    key[0] = 0x7F;
    key.push_back(static_cast<uint8_t>(0x40 + i * 4));
    content.entries.push_back({key, {7, static_cast<uint8_t>(i)}, 0});
  }
  PageBuffer page = BuildIndexPage(content);
  if (stray_bytes) {
    page[0x08] = 0x01;
    page.back() = 0xAB;
  }
  tree.space.Edit(tree.index.root_page) = page;
  return tree;
}

// Keys sharing a long prefix in key order, so that pages store it once, then
// keys past them that share less, so that the last pages' prefix shrinks.
std::vector<Op> ShrinkingPrefixOps(size_t count) {
  std::vector<Op> ops;
  for (uint32_t i = 0; i < count; ++i) {
    Bytes key(60, 0x41);
    key[0] = 0x7F;
    key.push_back(static_cast<uint8_t>(i >> 8));
    key.push_back(static_cast<uint8_t>(i));
    ops.push_back({true, {key, {3, static_cast<uint8_t>(i)}, 0}, false});
    if (i % 40 == 39) {
      Bytes apart = {0x7F, static_cast<uint8_t>(0x42 + i / 40)};
      ops.push_back({true, {apart, {4, static_cast<uint8_t>(i)}, 0}, false});
    }
  }
  return ops;
}

// Keys among and past those of HandMadeRoot.
std::vector<Op> AmongHandMadeOps(uint32_t seed, size_t count) {
  std::mt19937 rng(seed);
  std::vector<Op> ops;
  for (size_t i = 0; i < count; ++i) {
    Bytes key(11, 0x41);
    key[0] = 0x7F;
    key.push_back(static_cast<uint8_t>(0x40 + rng() % 160));
    ops.push_back({true, {key, {8, static_cast<uint8_t>(i)}, 0}, false});
  }
  return ops;
}

// Keys in key order sharing a long prefix, long and short by turns: a node's
// last entry then grows and shrinks, and with it whether the node's entries
// fit in full or only with the prefix stored once.
std::vector<Op> AlternatingLengthOps(size_t count) {
  std::vector<Op> ops;
  for (uint32_t i = 0; i < count; ++i) {
    Bytes key(150, 0x41);
    key[0] = 0x7F;
    key.push_back(static_cast<uint8_t>(i >> 8));
    key.push_back(static_cast<uint8_t>(i));
    if (i % 2 == 0) key.insert(key.end(), 100, 0x41);
    ops.push_back({true, {key, {5, static_cast<uint8_t>(i)}, 0}, false});
  }
  return ops;
}

// Keys of very different lengths, one family sharing a long prefix (so its
// pages need the prefix stored once), from a small alphabet so that equal
// keys with different rows, duplicates and exact repeats are common.
IndexEntry RandomEntry(std::mt19937& rng, uint8_t lead) {
  IndexEntry e;
  int family = static_cast<int>(rng() % 3);
  e.key.push_back(lead);
  if (family == 0) e.key.insert(e.key.end(), 60, 0x41);
  size_t length = family == 2 ? rng() % 300 : rng() % 12;
  for (size_t i = 0; i < length; ++i) e.key.push_back(static_cast<uint8_t>(0x40 + rng() % 4));
  e.row = {1 + static_cast<uint32_t>(rng() % 3), static_cast<uint8_t>(rng() % 4)};
  return e;
}

std::vector<Op> RandomOps(uint32_t seed, size_t count, uint8_t lead) {
  std::mt19937 rng(seed);
  std::vector<Op> ops;
  std::vector<IndexEntry> added;
  for (size_t i = 0; i < count; ++i) {
    Op op;
    op.insert = added.empty() || rng() % 4 != 0;
    op.entry = op.insert || rng() % 5 == 0 ? RandomEntry(rng, lead) : added[rng() % added.size()];
    op.all_null = rng() % 10 == 0;
    if (op.insert) added.push_back(op.entry);
    ops.push_back(std::move(op));
  }
  return ops;
}

// Inserts in key order (as an AutoNumber key grows), then every third removed.
std::vector<Op> AscendingOps(size_t count, uint8_t lead) {
  std::vector<Op> ops;
  for (uint32_t i = 0; i < count; ++i) {
    Bytes key = {lead, static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
    ops.push_back({true, {key, {100 + i / 50, static_cast<uint8_t>(i % 50)}, 0}, false});
  }
  for (size_t i = 0; i < count; i += 3) ops.push_back({false, ops[i].entry, false});
  return ops;
}

struct Case {
  const char* name;
  std::function<Tree()> tree;
  std::vector<Op> ops;
  // Pages are compared after this many ops: often enough that a difference
  // shows before a later edit of the same page hides it.
  size_t step = 100;
};

TEST(IndexWriterEquivalence, WritesTheSamePagesAsTheWriterItReplaced) {
  const std::vector<Case> cases = {
      {"random, not unique", [] { return EmptyTree(false); }, RandomOps(1, 3000, 0x7F)},
      {"random, unique", [] { return EmptyTree(true); }, RandomOps(2, 3000, 0x7F)},
      {"ascending", [] { return EmptyTree(true); }, AscendingOps(6000, 0x7F)},
      {"shrinking prefix", [] { return EmptyTree(false); }, ShrinkingPrefixOps(300), 1},
      {"alternating key lengths", [] { return EmptyTree(false); }, AlternatingLengthOps(1500), 1},
      {"root with a needless prefix", [] { return HandMadeRoot(11, false); }, AmongHandMadeOps(4, 200), 1},
      {"root with stray bytes", [] { return HandMadeRoot(0, true); }, AmongHandMadeOps(5, 200), 1},
      // Keys in front of, inside and past the Access tree's tail.
      {"Access tree, random", AccessTree, RandomOps(3, 2000, 0x80)},
      {"Access tree, ascending", AccessTree, AscendingOps(3000, 0xFF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree now = c.tree();
    Tree before = c.tree();
    ASSERT_EQ(Snapshot(now.space), Snapshot(before.space));
    IndexWriter writer(now.space, kTdef, now.index);
    ReferenceIndexWriter reference(before.space, kTdef, before.index);
    const size_t step = c.step;
    for (size_t from = 0; from < c.ops.size(); from += step) {
      std::vector<Op> slice(c.ops.begin() + static_cast<ptrdiff_t>(from),
                            c.ops.begin() + static_cast<ptrdiff_t>(std::min(from + step, c.ops.size())));
      ASSERT_EQ(RunOps(writer, slice), RunOps(reference, slice)) << "ops from " << from;
      ASSERT_EQ(Snapshot(now.space), Snapshot(before.space)) << "ops from " << from;
    }
    for (const Op& op : c.ops) ASSERT_EQ(writer.ContainsKey(op.entry.key), reference.ContainsKey(op.entry.key));
  }
}

}  // namespace
}  // namespace jet
