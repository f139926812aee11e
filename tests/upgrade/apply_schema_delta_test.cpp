// The walk over the real operations, on the fake platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/schema/fake_access.h"
#include "tests/upgrade/old_database.h"
#include "upgrade/schema_delta.h"

namespace upgrade {
namespace {

using schema::AccessRefusal;
using schema::fake::FakeTable;
using schema::testing::FakeAccess;

// The walk as the run makes it: under a hold of the fake's file, the calls
// and password reads of taking the hold left out of what the test sees.
RunReport ApplyUnderHold(FakeAccess& f, const ProbeFlags& flags) {
  const std::unique_ptr<schema::DatabaseHold> hold =
      f.provider.HoldDatabase(f.access.PasswordForm(u"TAVIServer.mdb"));
  f.provider.ClearCalls();
  f.password_reads = 0;
  return ApplySchemaDelta(f.access, flags, *hold);
}

std::vector<int> StepsNotMade(const RunReport& report) {
  std::vector<int> steps;
  for (const ChangeNotMade& change : report.not_made)
    steps.push_back(change.step ? change.step->number : 0);
  return steps;
}

std::vector<std::u16string> ColumnNames(schema::fake::FakeDatabase& db, std::u16string_view table) {
  std::vector<std::u16string> names;
  for (const auto& column : db.FindTable(table)->columns) names.push_back(column.name);
  return names;
}

TEST(ApplySchemaDeltaTest, AllBatchesOnAnOldDatabaseAddEveryColumnAndTable) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  const RunReport report = ApplyUnderHold(f, ProbeFlags{});
  EXPECT_TRUE(report.complete());
  EXPECT_EQ(report.batches_committed, 11);

  size_t added = 0;
  for (const auto& table : f.db().tables) added += table.columns.size();
  // The old tables held 19 columns; each of the 96 additions succeeded.
  EXPECT_EQ(added, 19u + 96u);
  EXPECT_EQ(ColumnNames(f.db(), u"HDS_TimeDefinition"),
            (std::vector<std::u16string>{u"ID", u"HDS_ID", u"TimeText", u"TimeCode"}));
  EXPECT_EQ(ColumnNames(f.db(), u"Main"),
            (std::vector<std::u16string>{u"ID", u"O_郵便番号", u"O_都道府県", u"O_市区郡",
                                         u"O_町村域", u"O_丁目", u"O_番地号", u"顧客ID",
                                         u"TargetMark", u"ランク", u"ProxyEmail"}));
  EXPECT_EQ(f.db().FindTable(u"OrderSub1")->FindColumn(u"ラッピング")->altered_to, u"MEMO");
  EXPECT_EQ(f.db().FindTable(u"OrderSub2")->FindColumn(u"オプション")->altered_to, u"Text(255)");

  // 101 steps and the fix-ups: one access each, one after another, and the
  // password read afresh for every one.
  EXPECT_EQ(f.password_reads, 102);
  EXPECT_EQ(f.provider.most_open_accesses(), 1);
  EXPECT_EQ(f.provider.open_accesses(), 0);
  EXPECT_EQ(f.provider.Trace("Catalog.ActiveConnection").size(), 99u);
  EXPECT_EQ(f.provider.Trace("Connection.Open").size(), 3u);
  // The whole file is checked once, before the first change.
  EXPECT_EQ(f.provider.Trace().front(), "Hold.CheckWholeFile");
  EXPECT_EQ(f.provider.Trace("Hold.CheckWholeFile").size(), 1u);
}

// Presence, not the probe flags, decides: a file that holds every change is
// not touched even when no probe saw a marker (a password the probes lack),
// and a file whose markers are all there still gets a change it lacks.
TEST(ApplySchemaDeltaTest, EveryChangeThatIsMissingIsMadeAndNoOther) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  ApplyUnderHold(f, ProbeFlags{});
  const RunReport again = ApplyUnderHold(f, ProbeFlags{});
  EXPECT_TRUE(again.complete());
  EXPECT_EQ(again.batches_committed, 0);
  EXPECT_EQ(f.provider.Trace(), std::vector<std::string>{"Hold.Release"});
  EXPECT_EQ(f.password_reads, 0);

  FakeTable& sub2 = *f.db().FindTable(u"OrderSub2");
  sub2.FindColumn(u"オプション")->altered_to.clear();  // the type change of batch 6 not made
  std::erase_if(f.db().FindTable(u"Main")->columns,
                [](const auto& c) { return c.name == u"ランク"; });  // nor a column of batch 1
  ProbeFlags all_markers;
  for (const DeltaBatch& batch : DeltaBatches()) all_markers.*batch.gate = true;
  const RunReport completed = ApplyUnderHold(f, all_markers);
  EXPECT_TRUE(completed.complete());
  EXPECT_EQ(sub2.FindColumn(u"オプション")->altered_to, u"Text(255)");
  EXPECT_NE(f.db().FindTable(u"Main")->FindColumn(u"ランク"), nullptr);
  EXPECT_EQ(f.provider.Trace("Hold.BeginBatch").size(), 2u);
  EXPECT_EQ(f.provider.Trace("Table.Columns.Append").size(), 1u);
}

TEST(ApplySchemaDeltaTest, AFailedStepIsAbandonedAndTheWalkGoesOn) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  std::erase_if(f.db().tables, [](const auto& t) { return t.name == u"RFM分析結果"; });
  f.db().FindTable(u"OrderSub2")->columns.pop_back();  // no "オプション" for step 83 to alter
  const RunReport report = ApplyUnderHold(f, ProbeFlags{});

  // Step 47 failed inside AddColumn; batch 2 still ran.
  EXPECT_NE(f.db().FindTable(u"OrderSub2")->FindColumn(u"同梱フラグ"), nullptr);
  // Step 83 failed and passed up; steps 84, 85 and the fix-ups still ran.
  EXPECT_NE(f.db().FindTable(u"OrderMain")->FindColumn(u"入金額"), nullptr);
  EXPECT_NE(f.db().FindTable(u"OrderMain")->FindColumn(u"入金説明"), nullptr);
  EXPECT_EQ(f.db().statements.size(), 1u + 5u);  // step 63, then the five fix-up texts
  EXPECT_EQ(f.provider.open_accesses(), 0);
  // What the file lacks at the end, each with its own failure; every batch
  // still reached the file.
  EXPECT_EQ(StepsNotMade(report), (std::vector<int>{47, 83}));
  EXPECT_EQ(report.stopped_by, AccessRefusal::kNone);
  EXPECT_EQ(report.batches_committed, 11);
  EXPECT_FALSE(report.complete());
}

// A failure every later step would share ends the walk: the batch it hit is
// abandoned whole, the batches before it stay, and nothing after is tried.
TEST(ApplySchemaDeltaTest, AFullDiskStopsTheRunAtTheBatchItHit) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  f.provider.FailCall("Hold.CommitBatch", 3, AccessRefusal::kDiskFull);
  const RunReport report = ApplyUnderHold(f, ProbeFlags{});
  EXPECT_EQ(report.stopped_by, AccessRefusal::kDiskFull);
  EXPECT_EQ(report.batches_committed, 2);
  EXPECT_EQ(f.provider.Trace("Hold.BeginBatch").size(), 3u);
  EXPECT_EQ(f.provider.Trace("Hold.AbandonBatch").size(), 0u);  // the commit itself ended it

  FakeAccess g;
  testing::MakeOldDatabase(g.db());
  g.provider.FailCall("Table.Columns.Append", 30, AccessRefusal::kInUse);
  const RunReport stopped = ApplyUnderHold(g, ProbeFlags{});
  EXPECT_EQ(stopped.stopped_by, AccessRefusal::kInUse);
  EXPECT_EQ(g.provider.Trace("Hold.AbandonBatch").size(), 1u);
  EXPECT_EQ(g.provider.Trace("Table.Columns.Append").size(), 30u);
  EXPECT_FALSE(stopped.not_made.empty());

  // The disk fills at the commit of the batch that holds the fix-ups: they
  // ran, but are lost with their batch, and are named as not made.
  FakeAccess h;
  testing::MakeOldDatabase(h.db());
  h.provider.FailCall("Hold.CommitBatch", 7, AccessRefusal::kDiskFull);
  const RunReport lost = ApplyUnderHold(h, ProbeFlags{});
  EXPECT_EQ(lost.batches_committed, 6);
  const std::vector<int> steps = StepsNotMade(lost);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), 0), 1) << "one entry for the fix-ups";
}

// A damaged file is found before the first change, and nothing is tried.
TEST(ApplySchemaDeltaTest, ADamagedFileIsNotChanged) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  f.provider.FailCall("Hold.CheckWholeFile", 0, AccessRefusal::kDamaged);
  const RunReport report = ApplyUnderHold(f, ProbeFlags{});
  EXPECT_TRUE(report.nothing_changed());
  EXPECT_EQ(report.stopped_by, AccessRefusal::kDamaged);
  EXPECT_EQ(report.not_made.size(), 101u + 1u);  // every step and the fix-ups
  EXPECT_TRUE(f.provider.Trace("Hold.BeginBatch").empty());
  EXPECT_TRUE(f.provider.Trace("Table.Columns.Append").empty());
}

TEST(ApplySchemaDeltaTest, ExistingColumnsOfARunningBatchAreLeftAndTheRestAreAdded) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  f.db().FindTable(u"Master")->columns.push_back(
      {u"i_Rakuten", schema::DataType::kBoolean, 0, schema::fake::DefaultProperties(), u""});
  ApplyUnderHold(f, ProbeFlags{});
  const std::vector<std::u16string> master = ColumnNames(f.db(), u"Master");
  EXPECT_EQ(std::count(master.begin(), master.end(), u"i_Rakuten"), 1);
  EXPECT_EQ(std::vector<std::u16string>(master.end() - 10, master.end()),
            (std::vector<std::u16string>{u"i_Standard", u"i_Yahoo", u"i_Bidders", u"i_Shopserve",
                                         u"i_ColorMeShop", u"i_JoyCart", u"i_ShopManager",
                                         u"i_FutureShop", u"i_ShopMaker", u"i_ShopGear"}));
  EXPECT_TRUE(f.provider.Trace("Table.Columns.Append(i_Rakuten)").empty());
}

}  // namespace
}  // namespace upgrade
