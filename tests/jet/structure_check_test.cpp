// The first change of a writable open refuses a file whose structure a
// change would make worse, names the page, and leaves the file as it was;
// the open itself, which may change nothing, does not refuse it. Every
// intact fixture is still accepted.
#include "jet/database/structure_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/database/database_internal.h"
#include "jet/page/format.h"
#include "jet/page/page_rows.h"
#include "tests/jet/db_test_util.h"

namespace jet {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kPageSize = 4096;

uint32_t TdefOf(const std::string& fixture, std::u16string_view table) {
  return Database::Open(testing::Fixture(fixture))->FindTable(table)->id;
}

struct DamageCase {
  const char* name;
  std::function<void(Bytes&)> damage;
  std::string page;  // the page the error must name
};

std::vector<DamageCase> Cases() {
  const std::string fixture = "tavi/tavi-v5.mdb";
  // The highest definition page of a table: cut there, the catalog names a
  // page past the end, where a change would put its first new page.
  uint32_t highest = 0;
  const auto db = Database::Open(testing::Fixture(fixture));
  for (const CatalogEntry& t : db->Tables()) highest = std::max(highest, t.id);
  const uint32_t order_main = TdefOf(fixture, u"OrderMain");
  return {
      {"truncated", [=](Bytes& b) { b.resize(size_t{highest} * kPageSize); },
       "page " + std::to_string(highest)},
      {"definition page type changed",
       [=](Bytes& b) { b[size_t{order_main} * kPageSize] = page_type::kData; },
       "page " + std::to_string(order_main)},
      {"used page marked free",
       [=](Bytes& b) {
         // The global map is row 0 of page 1: [0][start page][bitmap].
         std::span<const uint8_t> page1(b.data() + kPageSize, kPageSize);
         const RowSpan row = DataPageRowSpan(page1, 1, 0, JetVersion::kJet4);
         const uint8_t* map = b.data() + kPageSize + row.offset;
         ASSERT_EQ(map[0], 0) << "an inline map";
         const uint32_t start = map[1] | map[2] << 8 | map[3] << 16 | uint32_t{map[4]} << 24;
         const uint32_t bit = order_main - start;
         b[kPageSize + row.offset + 5 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
       },
       "page " + std::to_string(order_main)},
  };
}

TEST(StructureCheckTest, ADamagedFileIsRefusedForWritingAndLeftUnchanged) {
  for (const DamageCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = testing::MutatedCopy("tavi/tavi-v5.mdb", "damaged.mdb", c.damage);
    const Bytes before = testing::ReadFileBytes(path);
    auto db = Database::Open(path, {.writable = true});
    try {
      BeginChange(*db);
      ADD_FAILURE() << "a change began";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kDamaged) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.page + " "), std::string::npos) << e.what();
    }
    // Refused each time, not only the first.
    EXPECT_THROW(BeginChange(*db), Error);
    db.reset();
    EXPECT_TRUE(testing::ReadFileBytes(path) == before);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  }
}

// Every fixture the engine opens for writing passes (those it cannot open,
// for a password or their version, are left out).
TEST(StructureCheckTest, EveryIntactFixtureIsAccepted) {
  int accepted = 0;
  for (const char* folder : {"access", "tavi"}) {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(testing::Fixture(folder))) {
      if (entry.path().extension() != ".mdb" && entry.path().extension() != ".accdb") continue;
      SCOPED_TRACE(entry.path().string());
      const std::string path = testing::MutatedCopy(
          std::filesystem::relative(entry.path(), testing::Fixture("")).string(), "intact.mdb",
          [](Bytes&) {});
      try {
        auto db = Database::Open(path, {.writable = true});
        EXPECT_TRUE(CheckStructure(*db).empty());
        BeginChange(*db);
        ++accepted;
      } catch (const Error& e) {
        EXPECT_NE(e.kind(), ErrorKind::kDamaged) << e.what();
      }
    }
  }
  EXPECT_GT(accepted, 20);
}

}  // namespace
}  // namespace jet
