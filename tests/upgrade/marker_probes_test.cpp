/*
 * Checks the marker probes against a fake database: which columns set which flags, and which
 * provider calls are made on the way. The tests build the old layout or a few tables of their own,
 * add marker columns, run ProbeMarkerColumns, and then compare the flags or the fake's call trace.
 * Failures are injected or arranged in the fake, to show how far each one reaches.
 */
#include "upgrade/marker_probes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/schema/fake_access.h"
#include "tests/upgrade/old_database.h"

namespace upgrade {
namespace {

using schema::testing::FakeAccess;

// The table must exist already, as the result of FindTable is used unchecked. Tests that drop a
// table therefore add their columns first.
void AddColumnTo(schema::fake::FakeDatabase& db, std::u16string_view table, std::u16string name) {
  db.FindTable(table)->columns.push_back(
      {std::move(name), schema::DataType::kBoolean, 0, schema::fake::DefaultProperties(), u""});
}

// Every flag, by name, for messages and comparisons.
std::vector<std::string> TrueFlags(const ProbeFlags& flags) {
  // The order here is the order of the names returned, and the comparisons are between whole
  // vectors, so expected lists must follow it. A flag left out of this table would go unnoticed by
  // the tests that use it.
  const std::pair<const char*, bool ProbeFlags::*> all[] = {
      {"hasNoshiFee", &ProbeFlags::hasNoshiFee},
      {"hasReceiptMail", &ProbeFlags::hasReceiptMail},
      {"hasVoidFlag", &ProbeFlags::hasVoidFlag},
      {"hasSpareAddress1", &ProbeFlags::hasSpareAddress1},
      {"hasBundleFlag", &ProbeFlags::hasBundleFlag},
      {"hasSubCode", &ProbeFlags::hasSubCode},
      {"hasPaymentNote", &ProbeFlags::hasPaymentNote},
      {"hasJnbPayment", &ProbeFlags::hasJnbPayment},
      {"hasIStandard", &ProbeFlags::hasIStandard},
      {"hasExpYpp", &ProbeFlags::hasExpYpp},
      {"hasProxyEmail", &ProbeFlags::hasProxyEmail},
  };
  std::vector<std::string> names;
  for (const auto& [name, flag] : all) {
    if (flags.*flag) names.push_back(name);
  }
  return names;
}

// One column added to an otherwise old database, and the flags that must then be true; an empty
// list means the column must not count as a marker.
struct MarkerCase {
  std::u16string_view table;
  std::u16string marker;
  std::vector<std::string> found;
};

TEST(ProbeMarkerColumnsTest, EachMarkerCountsOnlyInItsOwnTableAndOnlyWhenExactlyEqual) {
  const MarkerCase cases[] = {
      {u"OrderMain", u"のし料", {"hasNoshiFee"}},
      {u"OrderMain", u"ReceiptMail", {"hasReceiptMail"}},
      {u"OrderMain", u"VoidFlag", {"hasVoidFlag"}},
      {u"OrderSub1", u"送付先住所予備1", {"hasSpareAddress1"}},
      {u"OrderSub2", u"同梱フラグ", {"hasBundleFlag"}},
      {u"HDS_Master", u"SubCode", {"hasSubCode"}},
      {u"OrderMain", u"入金説明", {"hasPaymentNote"}},
      {u"Master", u"JNB決済利用", {"hasJnbPayment"}},
      {u"Master", u"i_Standard", {"hasIStandard"}},
      {u"OrderMain", u"Exp_YPP", {"hasExpYpp"}},
      {u"Main", u"ProxyEmail", {"hasProxyEmail"}},
      // Letter case, surrounding spaces and character width all count.
      {u"OrderMain", u"receiptmail", {}},
      {u"OrderMain", u"RECEIPTMAIL", {}},
      {u"OrderMain", u"ReceiptMail ", {}},
      {u"Main", u" ProxyEmail", {}},
      {u"Master", u"i_standard", {}},
      {u"OrderSub1", u"送付先住所予備１", {}},  // full-width digit
      // A marker in another table than its probe's does not count.
      {u"Main", u"ReceiptMail", {}},
      {u"Master", u"SubCode", {}},
      {u"OrderSub2", u"送付先住所予備1", {}},
      {u"OrderMain", u"ProxyEmail", {}},
      {u"HDS_Master", u"i_Standard", {}},
  };
  for (const MarkerCase& c : cases) {
    // A fresh database for each case, so that no marker from an earlier case can set a flag in a
    // later one.
    FakeAccess f;
    testing::MakeOldDatabase(f.db());
    AddColumnTo(f.db(), c.table, c.marker);
    EXPECT_EQ(TrueFlags(ProbeMarkerColumns(f.access)), c.found)
        << ::testing::PrintToString(std::u16string(c.table)) << " "
        << ::testing::PrintToString(c.marker);
  }
}

// Ten walks serve eleven flags, because the two markers in Master are looked for in a single walk.
// Both are added here to show that one walk can set both flags.
TEST(ProbeMarkerColumnsTest, BindsOneCatalogWithTheShortFormAndWalksTenTimesInOrder) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  AddColumnTo(f.db(), u"Master", u"i_Standard");
  AddColumnTo(f.db(), u"Master", u"JNB決済利用");
  const ProbeFlags flags = ProbeMarkerColumns(f.access);
  EXPECT_TRUE(flags.hasJnbPayment);
  EXPECT_TRUE(flags.hasIStandard);

  const std::vector<std::string> trace = f.provider.Trace();
  // Stops the test before the fixed positions below are read from a trace that is too short.
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[0], "NewCatalog");
  EXPECT_EQ(trace[1], std::string("Catalog.ActiveConnection(") + schema::testing::kShortForm + ")");
  EXPECT_EQ(trace.back(), "Catalog.Release");
  // One entry for each walk, repeats included: OrderMain is fetched anew for each of its five
  // walks, and its walks are not grouped together, so a change in order shows here.
  const std::vector<std::string> walks = {
      "Catalog.Tables.Item(OrderMain)", "Catalog.Tables.Item(OrderMain)",
      "Catalog.Tables.Item(OrderMain)", "Catalog.Tables.Item(OrderSub1)",
      "Catalog.Tables.Item(OrderSub2)", "Catalog.Tables.Item(HDS_Master)",
      "Catalog.Tables.Item(OrderMain)", "Catalog.Tables.Item(Master)",
      "Catalog.Tables.Item(OrderMain)", "Catalog.Tables.Item(Main)",
  };
  EXPECT_EQ(f.provider.Trace("Catalog.Tables.Item"), walks);
  EXPECT_EQ(f.provider.Trace("Catalog.Release").size(), 1u);
  EXPECT_EQ(f.provider.open_accesses(), 0);
  EXPECT_EQ(f.password_reads, 0);  // the short form carries no password
}

// The marker is the first of three columns, so a walk that stopped at the match would read one
// name instead of three. The other probed tables do not exist here and add no reads to the count.
TEST(ProbeMarkerColumnsTest, AWalkReadsEveryColumnNameEvenAfterAMatch) {
  FakeAccess f;
  f.db().AddTable(u"Main", {u"ProxyEmail", u"A", u"B"});
  EXPECT_TRUE(ProbeMarkerColumns(f.access).hasProxyEmail);
  EXPECT_EQ(f.provider.Trace("Column.Name").size(), 3u);
}

TEST(ProbeMarkerColumnsTest, AMissingTableLeavesItsFlagsFalseAndTheOtherWalksGoOn) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  for (const MarkerProbe& probe : MarkerProbes()) {
    AddColumnTo(f.db(), probe.table, std::u16string(probe.marker));
  }
  // Removed only after the markers were added. Without it the two flags that depend on Master,
  // hasJnbPayment and hasIStandard, are missing from the expected names, and the other nine
  // remain.
  std::erase_if(f.db().tables, [](const auto& t) { return t.name == u"Master"; });
  const std::vector<std::string> expected = {
      "hasNoshiFee", "hasReceiptMail", "hasVoidFlag", "hasSpareAddress1", "hasBundleFlag",
      "hasSubCode",  "hasPaymentNote", "hasExpYpp",   "hasProxyEmail",
  };
  EXPECT_EQ(TrueFlags(ProbeMarkerColumns(f.access)), expected);
}

// The first walk fails on column X and never reaches its marker, so hasNoshiFee is false although
// the column is there. The second walk reads the same table from the start and finds ReceiptMail,
// which shows that the failure does not carry over.
TEST(ProbeMarkerColumnsTest, AColumnThatCannotBeReadEndsOnlyItsWalk) {
  FakeAccess f;
  f.db().AddTable(u"OrderMain", {u"X", u"のし料", u"ReceiptMail"});
  f.db().AddTable(u"Main", {u"ProxyEmail"});
  f.provider.FailCall("Column.Name", 1);  // the first name of the first walk
  const ProbeFlags flags = ProbeMarkerColumns(f.access);
  EXPECT_FALSE(flags.hasNoshiFee);
  EXPECT_TRUE(flags.hasReceiptMail);
  EXPECT_TRUE(flags.hasProxyEmail);
}

// All the markers are present, so the empty result can come only from the refused catalog. False
// flags thus do not prove that the columns are missing.
TEST(ProbeMarkerColumnsTest, ADatabaseWithAPasswordRefusesTheProbeCatalogSoEveryFlagStaysFalse) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  for (const MarkerProbe& probe : MarkerProbes()) {
    AddColumnTo(f.db(), probe.table, std::u16string(probe.marker));
  }
  f.db().password = u"pw";  // and the box holds it: the probes never use it
  EXPECT_TRUE(TrueFlags(ProbeMarkerColumns(f.access)).empty());
  EXPECT_EQ(f.provider.open_accesses(), 0);
  EXPECT_FALSE(f.access.AnyAccessOpened());
}

}  // namespace
}  // namespace upgrade
