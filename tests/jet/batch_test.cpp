// Several operations as one change: each failing operation goes back alone,
// the batch keeps the others, and nothing reaches the file before the commit.
#include "jet/table/batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/sql/sql_execute.h"
#include "jet/table/schema_ops.h"
#include "tests/jet/db_test_util.h"
#include "tests/support/fault_env.h"

namespace jet {
namespace {

using testing::ReadFileBytes;

std::string Copy(const std::string& name) {
  return testing::MutatedCopy("tavi/tavi-v5.mdb", "batch_" + name + ".mdb",
                              [](std::vector<uint8_t>&) {});
}

std::vector<std::u16string> ColumnNames(Database& db, std::u16string_view table) {
  std::vector<std::u16string> names;
  for (const Column& c : db.ReadTableDef(db.FindTable(table)->id).columns) names.push_back(c.name);
  return names;
}

NewColumn Text(std::u16string name, uint16_t length) {
  NewColumn column;
  column.name = std::move(name);
  column.text_length = length;
  return column;
}

// The type change stages the table's definition before it finds the value
// that does not fit: the savepoint undoes that, and the operations around
// it stay in the batch.
TEST(BatchTest, AFailingOperationGoesBackAloneAndTheBatchKeepsTheOthers) {
  const std::string path = Copy("keeps");
  {
    auto db = Database::Open(
        path, {.password = u"", .writable = true, .env = &testing::FaultInjectingEnv()});
    Batch batch(*db);
    CreateTable(*db, u"Scratch");
    AddColumn(*db, u"Scratch", Text(u"a", 50));
    sql::Execute(*db, u"INSERT INTO Scratch (a) VALUES ('abcdef')");
    EXPECT_THROW(sql::Execute(*db, u"ALTER TABLE Scratch ALTER COLUMN a Text(2)"), Error);
    EXPECT_THROW(AddColumn(*db, u"Scratch", Text(u"a", 10)), Error);
    AddColumn(*db, u"Scratch", Text(u"b", 10));
    // Within the batch, its own changes read back.
    EXPECT_EQ(ColumnNames(*db, u"Scratch"), (std::vector<std::u16string>{u"a", u"b"}));
    batch.Commit();
  }
  auto db = Database::Open(path, {.password = u"", .env = &testing::FaultInjectingEnv()});
  ASSERT_NE(db->FindTable(u"Scratch"), nullptr);
  const TableDef def = db->ReadTableDef(db->FindTable(u"Scratch")->id);
  ASSERT_EQ(def.columns.size(), 2u);
  EXPECT_EQ(def.columns[0].length, 100);  // 50 characters, two bytes each: unchanged
  int rows = 0;
  db->ScanRows(def, [&](const Row& row) {
    ++rows;
    EXPECT_EQ(row.values[0], Value(std::u16string(u"abcdef")));
    return true;
  });
  EXPECT_EQ(rows, 1);
}

// A batch ended without its commit (by a failure of the run, or a crash
// before it) leaves the file exactly as it was, and the catalog as well.
TEST(BatchTest, ABatchLeftWithoutItsCommitLeavesTheFileAsItWas) {
  const std::string path = Copy("abandoned");
  const std::vector<uint8_t> before = ReadFileBytes(path);
  auto db = Database::Open(
      path, {.password = u"", .writable = true, .env = &testing::FaultInjectingEnv()});
  {
    Batch batch(*db);
    CreateTable(*db, u"Scratch");
    AddColumn(*db, u"Main", Text(u"Extra", 10));
    EXPECT_NE(db->FindTable(u"Scratch"), nullptr);
  }
  EXPECT_EQ(db->FindTable(u"Scratch"), nullptr);
  EXPECT_EQ(ReadFileBytes(path), before);
  // Without a batch each operation is its own change again.
  AddColumn(*db, u"Main", Text(u"Extra", 10));
  db.reset();
  EXPECT_NE(ReadFileBytes(path), before);
}

// Each database knows its own batch: an operation on another database is a
// change of that one alone, in its file at once, and the first database's
// batch takes no part of it.
TEST(BatchTest, ABatchBelongsToItsDatabaseAlone) {
  const std::string batched_path = Copy("batched");
  const std::string other_path = Copy("other");
  const std::vector<uint8_t> batched_before = ReadFileBytes(batched_path);
  const std::vector<uint8_t> other_before = ReadFileBytes(other_path);
  auto batched = Database::Open(
      batched_path, {.password = u"", .writable = true, .env = &testing::FaultInjectingEnv()});
  auto other = Database::Open(
      other_path, {.password = u"", .writable = true, .env = &testing::FaultInjectingEnv()});
  {
    Batch batch(*batched);
    AddColumn(*other, u"Main", Text(u"Extra", 10));
    EXPECT_NE(ReadFileBytes(other_path), other_before);
    EXPECT_EQ(ReadFileBytes(batched_path), batched_before);
  }
  EXPECT_EQ(ReadFileBytes(batched_path), batched_before);
  EXPECT_EQ(ColumnNames(*other, u"Main").back(), u"Extra");
}

// A change that spilled cannot go back to a savepoint before the spill: an
// operation that fails after writing ahead loses the whole batch, the file
// is as before it, and later operations of the batch refuse.
TEST(BatchTest, AFailureAfterASpillLosesTheWholeBatch) {
  const std::string path = Copy("lost");
  const std::vector<uint8_t> before = ReadFileBytes(path);
  {
    auto db = Database::Open(path, {.password = u"",
                                    .writable = true,
                                    .spill_budget_pages = 17,
                                    .env = &testing::FaultInjectingEnv()});
    Batch batch(*db);
    AddColumn(*db, u"Main", Text(u"Extra", 10));
    // Each new table takes three pages: the batch soon holds more than its
    // budget and writes ahead, and that write fails as on a dying disk.
    testing::ArmFaults({.fail_write_at = 1});
    int made = 0;
    for (; made < 20; ++made) {
      try {
        CreateTable(*db, u"Scratch" + std::u16string(1, static_cast<char16_t>(u'A' + made)));
      } catch (const Error&) {
        break;
      }
    }
    const int writes = testing::FaultCountersSinceArm().writes;
    testing::DisarmFaults();
    ASSERT_LT(made, 20) << "the batch never wrote ahead";
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(batch.lost());
    EXPECT_EQ(db->FindTable(u"ScratchA"), nullptr);
    EXPECT_THROW(AddColumn(*db, u"Main", Text(u"Later", 10)), Error);
    EXPECT_THROW(batch.Commit(), Error);
  }
  EXPECT_EQ(ReadFileBytes(path), before);
}

}  // namespace
}  // namespace jet
