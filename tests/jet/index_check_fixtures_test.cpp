// Re-encodes the key of every leaf entry of every index in the real fixtures
// from the row it points at, and checks each table's indexes against its
// rows. Keys the encoder refuses are listed with their reasons; no key may
// differ.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/database/database.h"
#include "jet/database/index_check.h"

namespace jet {
namespace {

namespace fs = std::filesystem;

// Sums over the tables of all fixtures in one directory. The reasons are a set, so one that many
// tables share is printed once, while each problem is kept with its file and table.
struct GroupTotals {
  size_t entries = 0, equal = 0, refused = 0;
  std::set<std::string> reasons;
  std::vector<std::string> problems;
};

// Chooses the password by file name alone; a file that matches neither test is opened with the
// default options.
OpenOptions OptionsFor(const fs::path& path) {
  OpenOptions options;
  std::string name = path.filename().string();
  if (name.find("with-password") != std::string::npos) options.password = u"password";
  if (name == "tavi-v5-password.mdb") options.password = u"pass;word\"1";
  return options;
}

// The directory below the test data, so access/ja/sort1041-sample.mdb counts towards the group
// access/ja.
std::string GroupOf(const fs::path& path) {
  fs::path rel = fs::relative(path, TAVI_TEST_DATA_DIR);
  return rel.parent_path().string();
}

std::map<std::string, GroupTotals> CheckAllFixtures() {
  std::map<std::string, GroupTotals> groups;
  for (const char* dir : {"access", "tavi"}) {
    for (const auto& f : fs::recursive_directory_iterator(fs::path(TAVI_TEST_DATA_DIR) / dir)) {
      // The comparison is exact, so a fixture must have the extension in lower case to be checked.
      if (f.path().extension() != ".mdb") continue;
      GroupTotals& g = groups[GroupOf(f.path())];
      auto db = Database::Open(f.path().string(), OptionsFor(f.path()));
      for (const CatalogEntry& t : db->Tables()) {
        TableDef def = db->ReadTableDef(t.id);
        IndexCheckReport report = CheckTableIndexes(*db, def);
        std::string where = f.path().filename().string() + " table " + std::to_string(t.id) + ": ";
        for (const auto& p : report.problems) g.problems.push_back(where + p);
        for (const auto& r : report.not_checked) g.reasons.insert(r);
        for (const auto& c : report.counts) {
          g.entries += c.entries;
          g.equal += c.keys_equal;
          g.refused += c.keys_refused;
        }
      }
    }
  }
  return groups;
}

TEST(IndexCheckFixtures, EveryStoredKeyIsReproducedOrRefused) {
  auto groups = CheckAllFixtures();
  // With no fixture found, the loop below would check nothing and still pass.
  ASSERT_FALSE(groups.empty());
  for (const auto& [name, g] : groups) {
    std::cout << name << ": " << g.entries << " entries, " << g.equal << " keys equal, "
              << g.refused << " refused\n";
    for (const auto& r : g.reasons) std::cout << "  refused: " << r << "\n";
    // An entry counted neither as equal nor as refused breaks this sum, even if no problem was
    // reported for it.
    EXPECT_EQ(g.entries, g.equal + g.refused) << name;
    // ADD_FAILURE does not end the test, so one run lists the problems of all groups.
    for (const auto& p : g.problems) ADD_FAILURE() << name << ": " << p;
  }
}

}  // namespace
}  // namespace jet
