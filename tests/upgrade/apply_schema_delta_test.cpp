// The walk over the real operations, on the fake platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/schema/fake_access.h"
#include "tests/upgrade/old_database.h"
#include "upgrade/schema_delta.h"

namespace upgrade {
namespace {

using schema::testing::FakeAccess;

std::vector<std::u16string> ColumnNames(schema::fake::FakeDatabase& db, std::u16string_view table) {
  std::vector<std::u16string> names;
  for (const auto& column : db.FindTable(table)->columns) names.push_back(column.name);
  return names;
}

TEST(ApplySchemaDeltaTest, AllBatchesOnAnOldDatabaseAddEveryColumnAndTable) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  ApplySchemaDelta(f.access, ProbeFlags{});

  size_t added = 0;
  for (const auto& table : f.db().tables) added += table.columns.size();
  // The old tables held 19 columns; each of the 96 additions succeeded.
  EXPECT_EQ(added, 19u + 96u);
  EXPECT_EQ(ColumnNames(f.db(), u"HDS_TimeDefinition"),
            (std::vector<std::u16string>{u"ID", u"HDS_ID", u"TimeText", u"TimeCode"}));
  EXPECT_EQ(ColumnNames(f.db(), u"Main"), (std::vector<std::u16string>{
      u"ID", u"O_郵便番号", u"O_都道府県", u"O_市区郡", u"O_町村域", u"O_丁目", u"O_番地号",
      u"顧客ID", u"TargetMark", u"ランク", u"ProxyEmail"}));
  EXPECT_EQ(f.db().FindTable(u"OrderSub1")->FindColumn(u"ラッピング")->altered_to, u"MEMO");
  EXPECT_EQ(f.db().FindTable(u"OrderSub2")->FindColumn(u"オプション")->altered_to, u"Text(255)");

  // 101 steps and the fix-ups: one access each, one after another, and the
  // password read afresh for every one.
  EXPECT_EQ(f.password_reads, 102);
  EXPECT_EQ(f.provider.most_open_accesses(), 1);
  EXPECT_EQ(f.provider.open_accesses(), 0);
  EXPECT_EQ(f.provider.Trace("Catalog.ActiveConnection").size(), 99u);
  EXPECT_EQ(f.provider.Trace("Connection.Open").size(), 3u);
}

TEST(ApplySchemaDeltaTest, AllFlagsTrueTouchesNothing) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  ProbeFlags flags;
  for (const DeltaBatch& batch : DeltaBatches()) flags.*batch.gate = true;
  ApplySchemaDelta(f.access, flags);
  EXPECT_TRUE(f.provider.calls().empty());
  EXPECT_EQ(f.password_reads, 0);
}

TEST(ApplySchemaDeltaTest, AFailedStepIsAbandonedAndTheWalkGoesOn) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  std::erase_if(f.db().tables, [](const auto& t) { return t.name == u"RFM分析結果"; });
  f.db().FindTable(u"OrderSub2")->columns.pop_back();  // no "オプション" for step 83 to alter
  ApplySchemaDelta(f.access, ProbeFlags{});

  // Step 47 failed inside AddColumn; batch 2 still ran.
  EXPECT_NE(f.db().FindTable(u"OrderSub2")->FindColumn(u"同梱フラグ"), nullptr);
  // Step 83 failed and passed up; steps 84, 85 and the fix-ups still ran.
  EXPECT_NE(f.db().FindTable(u"OrderMain")->FindColumn(u"入金額"), nullptr);
  EXPECT_NE(f.db().FindTable(u"OrderMain")->FindColumn(u"入金説明"), nullptr);
  EXPECT_EQ(f.db().statements.size(), 1u + 5u);  // step 63, then the five fix-up texts
  EXPECT_EQ(f.provider.open_accesses(), 0);
}

TEST(ApplySchemaDeltaTest, ExistingColumnsOfARunningBatchFailOneByOneAndTheRestAreAdded) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  f.db().FindTable(u"Master")->columns.push_back({u"i_Rakuten", schema::DataType::kBoolean, 0,
                                                   schema::fake::DefaultProperties(), u""});
  ProbeFlags only_batch9;
  for (const DeltaBatch& batch : DeltaBatches()) only_batch9.*batch.gate = batch.number != 9;
  ApplySchemaDelta(f.access, only_batch9);
  EXPECT_EQ(ColumnNames(f.db(), u"Master"), (std::vector<std::u16string>{
      u"ID", u"i_Rakuten", u"i_Standard", u"i_Yahoo", u"i_Bidders", u"i_Shopserve",
      u"i_ColorMeShop", u"i_JoyCart", u"i_ShopManager", u"i_FutureShop", u"i_ShopMaker",
      u"i_ShopGear"}));
  EXPECT_EQ(f.provider.Trace("Table.Columns.Append(i_Rakuten)"),
            std::vector<std::string>{"Table.Columns.Append(i_Rakuten) !"});
}

}  // namespace
}  // namespace upgrade
