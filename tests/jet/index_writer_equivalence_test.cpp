// The pages the index writer leaves after each stretch of a sequence of
// inserts and removes, against stored images of them: the CRC-32 of every
// page a stretch changed, what each edit returned, and which keys the tree
// holds at the end. The stored files, in tests/data/index-writer/, were
// written once by this writer, when its pages were checked byte for byte
// against an independent writer that decoded every page on the way;
// TAVI_WRITE_GOLDEN=1 writes them again after a deliberate change of the
// page layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/index/index_page_builder.h"
#include "jet/index/index_tree.h"
#include "jet/index/index_writer.h"
#include "jet/page/data_page.h"
#include "jet/page/usage_map_edit.h"
#include "tests/jet/fake_page_space.h"
#include "tests/jet/owned_map.h"
#include "util/crc32.h"
#include "util/hex.h"
#include "util/little_endian.h"

namespace jet {
namespace {

using namespace index_page;
using testing::AddOwnedMap;
using testing::FakePageSpace;

constexpr uint32_t kTdef = 15;

struct Op {
  bool insert = true;
  IndexEntry entry;
  bool all_null = false;
};

// Runs `ops` through the writer and returns what each returned, one letter
// an op: a new key (n) or an old one (o), removed (r) or absent (a), or the
// kind of the error it threw as a capital letter (A for the first kind).
std::string RunOps(IndexWriter& writer, const std::vector<Op>& ops) {
  std::string outcomes;
  for (const Op& op : ops) {
    try {
      if (op.insert)
        outcomes += writer.Insert(op.entry.key, op.entry.row, op.all_null).new_key ? 'n' : 'o';
      else
        outcomes += writer.Remove(op.entry.key, op.entry.row) ? 'r' : 'a';
    } catch (const Error& e) {
      outcomes += static_cast<char>('A' + static_cast<int>(e.kind()));
    }
  }
  return outcomes;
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
  std::ifstream in(
      std::filesystem::path(TAVI_TEST_DATA_DIR) / "access" / "V2000/compIndexTestV2000.mdb",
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
    Bytes key = {lead, static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8),
                 static_cast<uint8_t>(i)};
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

// The pages that differ from `before` (or are new), each as its number and
// the CRC-32 of its bytes.
std::string ChangedPages(const std::vector<PageBuffer>& before,
                         const std::vector<PageBuffer>& after) {
  std::string out;
  for (uint32_t p = 0; p < after.size(); ++p) {
    if (p < before.size() && before[p] == after[p]) continue;
    uint8_t crc[4];
    util::StoreU32(crc, util::Crc32(after[p]));
    out += " " + std::to_string(p) + ":" + util::ToHex(crc);
  }
  if (after.size() < before.size()) out += " end:" + std::to_string(after.size());
  return out;
}

// What a run leaves, one line a stretch of ops: where the stretch starts, what
// its ops returned and the pages it changed; last, one letter an op for
// whether the tree then holds its key (1) or not (0).
std::string RunCase(const Case& c) {
  Tree tree = c.tree();
  IndexWriter writer(tree.space, kTdef, tree.index);
  std::ostringstream out;
  std::vector<PageBuffer> pages = tree.space.Pages();
  for (size_t from = 0; from < c.ops.size(); from += c.step) {
    const std::vector<Op> slice(
        c.ops.begin() + static_cast<ptrdiff_t>(from),
        c.ops.begin() + static_cast<ptrdiff_t>(std::min(from + c.step, c.ops.size())));
    const std::string outcomes = RunOps(writer, slice);
    std::vector<PageBuffer> now = tree.space.Pages();
    out << from << " " << outcomes << ChangedPages(pages, now) << "\n";
    pages = std::move(now);
  }
  out << "holds ";
  IndexTree reader(tree.space, kTdef, tree.index);
  for (const Op& op : c.ops) out << (reader.ContainsKey(op.entry.key) ? '1' : '0');
  out << "\n";
  return out.str();
}

std::filesystem::path GoldenPath(const char* name) {
  return std::filesystem::path(TAVI_TEST_DATA_DIR) / "index-writer" / (std::string(name) + ".txt");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(IndexWriterEquivalence, WritesThePagesStoredForEachSequenceOfEdits) {
  const std::vector<Case> cases = {
      {"random-not-unique", [] { return EmptyTree(false); }, RandomOps(1, 3000, 0x7F)},
      {"random-unique", [] { return EmptyTree(true); }, RandomOps(2, 3000, 0x7F)},
      {"ascending", [] { return EmptyTree(true); }, AscendingOps(6000, 0x7F)},
      {"shrinking-prefix", [] { return EmptyTree(false); }, ShrinkingPrefixOps(300), 1},
      {"alternating-key-lengths", [] { return EmptyTree(false); }, AlternatingLengthOps(1500), 1},
      {"root-with-a-needless-prefix", [] { return HandMadeRoot(11, false); },
       AmongHandMadeOps(4, 200), 1},
      {"root-with-stray-bytes", [] { return HandMadeRoot(0, true); }, AmongHandMadeOps(5, 200), 1},
      // Keys in front of, inside and past the Access tree's tail.
      {"access-tree-random", AccessTree, RandomOps(3, 2000, 0x80)},
      {"access-tree-ascending", AccessTree, AscendingOps(3000, 0xFF)},
  };
  const bool write = std::getenv("TAVI_WRITE_GOLDEN") != nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = RunCase(c);
    if (write) {
      std::ofstream(GoldenPath(c.name), std::ios::binary) << got;
      continue;
    }
    std::ifstream in(GoldenPath(c.name), std::ios::binary);
    ASSERT_TRUE(in) << "no stored pages at " << GoldenPath(c.name);
    const std::vector<std::string> want =
        Lines(std::string(std::istreambuf_iterator<char>(in), {}));
    const std::vector<std::string> have = Lines(got);
    // The first stretch that differs says where the writer went another way.
    for (size_t i = 0; i < std::min(want.size(), have.size()); ++i)
      ASSERT_EQ(have[i], want[i]) << "line " << i + 1 << " of " << GoldenPath(c.name);
    ASSERT_EQ(have.size(), want.size());
  }
}

}  // namespace
}  // namespace jet
