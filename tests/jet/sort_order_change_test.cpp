// Changing a database's sort order against keys Access wrote: a real 1041
// database taken to General and back has again every index entry Access
// wrote, and the old-release database (whose keys are Access's under 1033)
// likewise through 1041. A key the new order has no rule for stops the change
// with the file as it was.
#include "jet/table/sort_order_change.h"
#include "jet/database/database_internal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/index/index_pages.h"
#include "jet/sql/sql_execute.h"
#include "tests/jet/db_test_util.h"

namespace jet {
namespace {

using testing::Fixture;
using testing::ReadFileBytes;
using testing::ScratchDir;

std::string Copy(const std::string& fixture, const std::string& name) {
  const std::string path = ScratchDir() + "/" + name;
  std::filesystem::copy_file(Fixture(fixture), path,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return path;
}

std::unique_ptr<Database> OpenWritable(const std::string& path) {
  OpenOptions options;
  options.writable = true;
  return Database::Open(path, options);
}

// Every leaf entry of every text index, by table and index number.
using TextIndexEntries = std::map<std::string, std::vector<LeafEntry>>;

TextIndexEntries TextIndexes(const std::string& path, SortOrder expected_order) {
  auto db = Database::Open(path);
  EXPECT_EQ(db->header().sort_order, expected_order);
  TextIndexEntries out;
  for (const CatalogEntry& entry : db->Tables()) {
    const TableDef table = db->ReadTableDef(entry.id);
    for (const Column& c : table.columns)
      if (IsTextType(c.type)) {
        EXPECT_EQ(c.sort_order, expected_order) << ToUtf8(entry.name);
      }
    for (const RealIndex& index : table.real_indexes) {
      bool text = false;
      for (const IndexColumn& part : index.columns)
        for (const Column& c : table.columns)
          if (c.number == part.column_number && IsTextType(c.type)) text = true;
      if (!text) continue;
      IndexScan scan = ScanIndex(PagerOf(*db), JetVersion::kJet4, index.root_page, table.tdef_page);
      EXPECT_TRUE(scan.problems.empty()) << ToUtf8(entry.name);
      for (LeafEntry& e : scan.entries) e.page = 0;  // the leaf a key lands on may differ
      out[ToUtf8(entry.name) + " " + std::to_string(index.number)] = std::move(scan.entries);
    }
  }
  return out;
}

void Change(const std::string& path, SortOrder order) {
  auto db = OpenWritable(path);
  ChangeSortOrder(*db, order);
}

TEST(SortOrderChange, AnAccessDatabaseTakenToAnotherOrderAndBackHasAccesssKeysAgain) {
  const struct {
    const char* fixture;
    SortOrder own, other;
  } cases[] = {
      {"access/ja/sort1041-sample.mdb", {1041, 0}, {1033, 0}},
      {"access/ja/sort1033-sample.mdb", {1033, 0}, {1041, 0}},
      {"tavi/tavi-v5-2003.mdb", {1033, 0}, {1041, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = Copy(c.fixture, "round_trip.mdb");
    if (std::string(c.fixture).starts_with("tavi/")) {
      // 14時～16時: no real key shows a full-width tilde under 1041.
      auto db = OpenWritable(path);
      try {
        ChangeSortOrder(*db, c.other);
        ADD_FAILURE() << "the full-width tilde was encoded under 1041";
      } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::kUnsupported);
        EXPECT_NE(std::string(e.what()).find("\"HDS_Time\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("U+FF5E"), std::string::npos) << e.what();
      }
      db.reset();
      EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(Fixture(c.fixture)));
      continue;
    }
    const TextIndexEntries written = TextIndexes(path, c.own);
    ASSERT_FALSE(written.empty());
    Change(path, c.other);
    const TextIndexEntries other = TextIndexes(path, c.other);
    EXPECT_EQ(other.size(), written.size());
    Change(path, c.own);
    EXPECT_EQ(TextIndexes(path, c.own), written);
  }
}

// The old-release database, whose keys are those Access writes under 1033
// (its notes say so), with kanji and kana in its text keys: through 1041 and
// back they are again the stored ones, and under 1041 the kanji keys differ.
// Its one full-width text, which no 1041 key shows, is made ASCII first.
TEST(SortOrderChange, TheOldReleaseDatabaseThroughJapaneseAndBack) {
  const std::string path = Copy("tavi/tavi-v5.mdb", "old_release.mdb");
  {
    auto db = OpenWritable(path);
    sql::Execute(*db, u"UPDATE HDS_Time SET time_zone='14時~16時' WHERE time_zone='14時～16時'");
  }
  const TextIndexEntries stored = TextIndexes(path, {1033, 0});
  Change(path, {1041, 0});
  const TextIndexEntries japanese = TextIndexes(path, {1041, 0});
  ASSERT_EQ(japanese.size(), stored.size());
  EXPECT_NE(japanese.at("HDS_Invoice 0"), stored.at("HDS_Invoice 0"));
  Change(path, {1033, 0});
  EXPECT_EQ(TextIndexes(path, {1033, 0}), stored);
}

TEST(SortOrderChange, AJet3DatabaseIsRefused) {
  const std::string path = Copy("access/V1997/testV1997.mdb", "jet3.mdb");
  auto db = Database::Open(path);
  try {
    ChangeSortOrder(*db, {1041, 0});
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kReadOnly);
  }
}

}  // namespace
}  // namespace jet
