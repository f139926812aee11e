/*
 * Runs AddColumn against a fake database provider and checks two things: the exact trace of
 * provider calls, and the columns the fake database holds afterwards. Each case sets up its own
 * FakeAccess, adds tables, may plant a failure, calls AddColumn once and then inspects. Together
 * the tests pin down the order of the actions, the mapping from Access type names to column
 * settings, and the rule that a failed call does not stop the later ones or leave an access open.
 */
#include "schema/add_column.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/schema/fake_access.h"

namespace schema {
namespace {

using fake::FakeColumn;
using testing::FakeAccess;

constexpr char16_t kFile[] = u"TAVIServer.mdb";
// The property AddColumn sets in a separate step after the append, for text and memo columns.
const std::u16string kAllowZeroLength = u"Jet OLEDB:Allow Zero Length";

// Matches whole lines. A failed call is traced with " !" at its end, so searching for the plain
// line finds only a call that succeeded.
bool Contains(const std::vector<std::string>& trace, const std::string& line) {
  return std::find(trace.begin(), trace.end(), line) != trace.end();
}

// After the append the table is looked up again and the stored column takes the place of the new
// object, so the zero-length property lands on the column in the database. At the end the catalog
// is released before the column.
TEST(AddColumnTest, TextColumnRunsEveryActionInOrderAndAllowsZeroLengthAfterTheAppend) {
  FakeAccess f;
  f.db().AddTable(u"Main", {u"ID"});
  AddColumn(f.access, kFile, u"Main", u"ProxyEmail", u"テキスト型", 255);

  const std::vector<std::string> expected = {
      "NewCatalog",
      std::string("Catalog.ActiveConnection(") + testing::kPasswordFormOfPw + ")",
      "NewColumn",
      "Column.Name=(ProxyEmail)",
      "Column.Type=(130)",
      "Column.DefinedSize=(255)",
      "Column.ParentCatalog=",
      "Column.Properties.Item(Nullable)",
      "Property.Value=(Nullable=true)",
      "Property.Release(Nullable)",
      "Catalog.Tables.Item(Main)",
      "Table.Columns.Append(ProxyEmail)",
      "Table.Release(Main)",
      "Column.Type",
      "Catalog.Tables.Item(Main)",
      "Column.Name",
      "Table.Columns.Item(ProxyEmail)",
      "Column.Release(ProxyEmail)",  // the new object gives way to the one found
      "Table.Release(Main)",
      "Column.Properties.Item(Jet OLEDB:Allow Zero Length)",
      "Property.Value=(Jet OLEDB:Allow Zero Length=true)",
      "Property.Release(Jet OLEDB:Allow Zero Length)",
      "Catalog.Release",
      "Column.Release(ProxyEmail)",
  };
  // Comparing the whole trace makes an extra, missing or reordered call fail the test.
  EXPECT_EQ(f.provider.Trace(), expected);
  EXPECT_EQ(f.password_reads, 1);
  EXPECT_EQ(f.provider.open_accesses(), 0);

  // The trace shows only what was asked for; this checks what the stored column ended up with.
  const FakeColumn* added = f.db().FindTable(u"Main")->FindColumn(u"ProxyEmail");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->type, DataType::kWChar);
  EXPECT_EQ(added->defined_size, 255);
  EXPECT_TRUE(added->Property(u"Nullable"));
  EXPECT_TRUE(added->Property(kAllowZeroLength));
}

// The size 7 leaves no DefinedSize call in the trace. The type is still read after the append, but
// for this type no second table lookup follows.
TEST(AddColumnTest, YesNoColumnGetsNoParentCatalogNoPropertyAndNoZeroLengthStep) {
  FakeAccess f;
  f.db().AddTable(u"Master");
  AddColumn(f.access, kFile, u"Master", u"i_Standard", u"Yes/No型", 7);

  const std::vector<std::string> expected = {
      "NewCatalog",
      std::string("Catalog.ActiveConnection(") + testing::kPasswordFormOfPw + ")",
      "NewColumn",
      "Column.Name=(i_Standard)",
      "Column.Type=(11)",
      "Catalog.Tables.Item(Master)",
      "Table.Columns.Append(i_Standard)",
      "Table.Release(Master)",
      "Column.Type",
      "Catalog.Release",
      "Column.Release(i_Standard)",
  };
  EXPECT_EQ(f.provider.Trace(), expected);
}

// One row of the type mapping: the first two fields are what AddColumn is given, the others what
// must come out.
struct TypeRowCase {
  std::u16string access_type_name;
  int16_t size;
  DataType type;
  int32_t defined_size;  // 0: left at the default
  bool autoincrement;
  bool nullable;
  // Expected in just those rows that set Autoincrement or Nullable, since the provider offers a
  // column's properties only once it has a parent catalog.
  bool parent_catalog;
  bool allow_zero_length;
};

// Covers how the size is treated: text passes it on unchanged, even -1; memo stores 128 whether
// given 13 or 0; Yes/No turns 99 into the default 0.
TEST(AddColumnTest, EachAccessTypeNameMakesItsColumn) {
  // clang-format off
  const TypeRowCase cases[] = {
      // The long vowel mark is U+30FC.
      {u"オ\u30FCトナンバ\u30FC", 0,   DataType::kInteger,         0,   true,  false, true,  false},
      {u"テキスト型",             255, DataType::kWChar,           255, false, true,  true,  true},
      {u"テキスト型",             4,   DataType::kWChar,           4,   false, true,  true,  true},
      {u"テキスト型",             -1,  DataType::kWChar,           -1,  false, true,  true,  true},
      {u"メモ型",                 13,  DataType::kLongVarWChar,    128, false, true,  true,  true},
      {u"メモ型",                 0,   DataType::kLongVarWChar,    128, false, true,  true,  true},
      {u"長整数型",               0,   DataType::kInteger,         0,   false, true,  true,  false},
      {u"単精度浮動小数点型",     0,   DataType::kSingle,          0,   false, true,  true,  false},
      {u"倍精度浮動小数点型",     0,   DataType::kDouble,          0,   false, true,  true,  false},
      {u"整数型",                 0,   DataType::kSmallInt,        0,   false, true,  true,  false},
      {u"バイト型",               0,   DataType::kUnsignedTinyInt, 0,   false, true,  true,  false},
      {u"日付\u002F時刻型",       0,   DataType::kDate,            0,   false, true,  true,  false},
      {u"通貨型",                 0,   DataType::kCurrency,        0,   false, true,  true,  false},
      {u"Yes\u002FNo型",          99,  DataType::kBoolean,         0,   false, false, false, false},
  };
  // clang-format on
  for (const TypeRowCase& c : cases) {
    // Names the row in a failure message, as the loop runs all rows in one test.
    SCOPED_TRACE(::testing::PrintToString(c.access_type_name) + " size " + std::to_string(c.size));
    FakeAccess f;
    f.db().AddTable(u"T");
    AddColumn(f.access, kFile, u"T", u"C", c.access_type_name, c.size);
    const FakeColumn* added = f.db().FindTable(u"T")->FindColumn(u"C");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->type, c.type);
    EXPECT_EQ(added->defined_size, c.defined_size);
    EXPECT_EQ(added->Property(u"Autoincrement"), c.autoincrement);
    EXPECT_EQ(added->Property(u"Nullable"), c.nullable);
    EXPECT_EQ(added->Property(kAllowZeroLength), c.allow_zero_length);
    // The stored column cannot show whether a parent catalog was set or a second lookup made, so
    // these come from the trace. The count of property writes is 2 for text (Nullable and zero
    // length), 1 for the auto-increment row and 0 for Yes/No.
    const std::vector<std::string> trace = f.provider.Trace();
    EXPECT_EQ(Contains(trace, "Column.ParentCatalog="), c.parent_catalog);
    EXPECT_EQ(Contains(trace, "Table.Columns.Item(C)"), c.allow_zero_length);
    // Only the row's own property is set; an auto-increment column is not made nullable.
    EXPECT_EQ(f.provider.Trace("Property.Value=").size(),
              (c.autoincrement || c.nullable ? 1u : 0u) + (c.allow_zero_length ? 1u : 0u));
  }
}

// The type name is compared exactly: no trimming, no case folding, no matching of half-width with
// full-width forms, and no hyphen in place of the long vowel mark.
TEST(AddColumnTest, ANameThatMatchesNoRowExactlyAddsNothing) {
  const std::u16string near_misses[] = {
      u"テキスト型 ", u" テキスト型",   u"ﾃｷｽﾄ型",       u"yes/no型", u"YES/NO型",
      u"Yes／No型",   u"Ｙｅｓ/Ｎｏ型", u"オ-トナンバ-", u"",         u"Text",
  };
  for (const std::u16string& name : near_misses) {
    FakeAccess f;
    f.db().AddTable(u"T");
    AddColumn(f.access, kFile, u"T", u"C", name, 10);
    // The catalog is opened and released all the same, but no column object is ever created.
    const std::vector<std::string> expected = {
        "NewCatalog",
        std::string("Catalog.ActiveConnection(") + testing::kPasswordFormOfPw + ")",
        "Catalog.Release",
    };
    EXPECT_EQ(f.provider.Trace(), expected) << ::testing::PrintToString(name);
    EXPECT_TRUE(f.db().FindTable(u"T")->columns.empty());
  }
}

// With no table both lookups fail, so the new object is never replaced by a stored one. The
// zero-length step still runs and sets the property on that unattached object.
TEST(AddColumnTest, MissingTableFailsTheAppendAndSetsZeroLengthOnlyOnTheNewObject) {
  FakeAccess f;
  AddColumn(f.access, kFile, u"RFM分析結果", u"ランク値", u"テキスト型", 10);
  // Only the end of the trace is compared; it starts at the failed lookup that should have led to
  // the append.
  const std::vector<std::string> tail = {
      "Catalog.Tables.Item(RFM分析結果) !",  // the append never comes
      "Column.Type",
      "Catalog.Tables.Item(RFM分析結果) !",
      "Column.Properties.Item(Jet OLEDB:Allow Zero Length)",
      "Property.Value=(Jet OLEDB:Allow Zero Length=true)",
      "Property.Release(Jet OLEDB:Allow Zero Length)",
      "Catalog.Release",
      "Column.Release(ランク値)",
  };
  const std::vector<std::string> trace = f.provider.Trace();
  // Must stop the test here, because stepping back further than the trace is long would be
  // undefined.
  ASSERT_GE(trace.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(trace.end() - static_cast<long>(tail.size()), trace.end()),
            tail);
  EXPECT_TRUE(f.db().tables.empty());
}

// The append fails on the duplicate name, yet the lookup by name that follows finds the old
// column, which then receives the property. The step is chosen by the new object's type, not by
// that of the column found.
TEST(AddColumnTest, AnExistingTextColumnIsLeftButGetsZeroLengthStringsAllowed) {
  FakeAccess f;
  FakeColumn& existing = f.db().AddTable(u"OrderSub1", {u"ラッピング"}).columns[0];
  // A type other than the requested one, so that an overwritten column would show.
  existing.type = DataType::kLongVarWChar;
  AddColumn(f.access, kFile, u"OrderSub1", u"ラッピング", u"テキスト型", 128);

  const fake::FakeTable& table = *f.db().FindTable(u"OrderSub1");
  ASSERT_EQ(table.columns.size(), 1u);
  EXPECT_EQ(table.columns[0].type, DataType::kLongVarWChar);
  // Nullable was set on the new object before the append, so the old column never sees it.
  EXPECT_FALSE(table.columns[0].Property(u"Nullable"));
  EXPECT_TRUE(table.columns[0].Property(kAllowZeroLength));
  EXPECT_TRUE(Contains(f.provider.Trace(), "Table.Columns.Append(ラッピング) !"));
}

// For Yes/No there is no step after the append, so nothing reaches the column that already has the
// name.
TEST(AddColumnTest, AnExistingColumnOfAnotherRowIsLeftAsItIs) {
  FakeAccess f;
  f.db().AddTable(u"Master", {u"JNB決済利用"});
  // A copy, not a reference, or the comparison below would hold a table against itself.
  const fake::FakeTable before = *f.db().FindTable(u"Master");
  AddColumn(f.access, kFile, u"Master", u"JNB決済利用", u"Yes/No型", 0);
  const fake::FakeTable& after = *f.db().FindTable(u"Master");
  ASSERT_EQ(after.columns.size(), 1u);
  EXPECT_EQ(after.columns[0].type, before.columns[0].type);
  EXPECT_EQ(after.columns[0].properties, before.columns[0].properties);
}

// Three ways to fail at opening: the file is missing, the password is a different one, or it
// differs only by a trailing space.
TEST(AddColumnTest, AnUnreachableDatabaseIsLeftUnchangedAndTheCallReturns) {
  for (int variant = 0; variant < 3; ++variant) {
    FakeAccess f;
    f.db().AddTable(u"Main");
    if (variant == 0) f.db().file_present = false;
    if (variant == 1) f.db().password = u"right";  // the box holds "pw"
    if (variant == 2) f.db().password = u"pw ";    // passwords are not trimmed
    AddColumn(f.access, kFile, u"Main", u"ProxyEmail", u"テキスト型", 255);
    EXPECT_TRUE(f.db().FindTable(u"Main")->columns.empty()) << variant;
    EXPECT_EQ(f.provider.open_accesses(), 0);
    // Differs from the check above: not only is nothing left open, nothing was opened at any time.
    EXPECT_FALSE(f.access.AnyAccessOpened());
  }
}

// Surrounding spaces are part of a name. A trimmed table name would not find " Main ", and a
// trimmed column name would fail the last check.
TEST(AddColumnTest, NamesReachThePlatformUnchanged) {
  FakeAccess f;
  f.db().AddTable(u" Main ");
  AddColumn(f.access, u"  TAVIServer.mdb  ", u" Main ", u" O_丁目 ", u"テキスト型", 18);
  ASSERT_EQ(f.db().FindTable(u" Main ")->columns.size(), 1u);
  EXPECT_EQ(f.db().FindTable(u" Main ")->columns[0].name, u" O_丁目 ");
}

// Continue-on-error holds for every single call: whichever call fails, the
// operation returns normally, lets go of its access and still releases the
// catalog before the column.
TEST(AddColumnTest, AFailureOfAnyOneCallEndsOnlyItsAction) {
  // A run without failures supplies the number of calls, so the loop below reaches each of them
  // even when the sequence grows.
  FakeAccess clean;
  clean.db().AddTable(u"Main");
  AddColumn(clean.access, kFile, u"Main", u"ProxyEmail", u"テキスト型", 255);
  const size_t calls = clean.provider.calls().size();

  for (size_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    FakeAccess f;
    f.db().AddTable(u"Main");
    f.provider.FailCallNumber(n);
    EXPECT_NO_THROW(AddColumn(f.access, kFile, u"Main", u"ProxyEmail", u"テキスト型", 255));
    EXPECT_EQ(f.provider.open_accesses(), 0);
    const std::vector<std::string> trace = f.provider.Trace();
    const auto catalog_release = std::find(trace.begin(), trace.end(), "Catalog.Release");
    // Call 1 is NewCatalog; when it fails there is no catalog to release.
    if (n > 1) {
      EXPECT_NE(catalog_release, trace.end());
    }
    ASSERT_FALSE(trace.empty());
    // Only a column object that was really created has to be released, and that release must be
    // the last call, after the catalog's.
    if (Contains(trace, "NewColumn")) {
      EXPECT_TRUE(trace.back().starts_with("Column.Release")) << trace.back();
    }
  }
}

// A planted failure and the column expected in spite of it. nth picks one of several calls to the
// same op: for Column.Properties.Item, 1 is the Nullable lookup and 2 the zero-length one.
struct FaultCase {
  const char* op;
  int nth;
  bool appended;
  int32_t defined_size;
  bool nullable;
  bool allow_zero_length;
};

// Each failure costs only what depends on it. A failed DefinedSize leaves the size at 0 but both
// properties set; a failed second table lookup leaves Nullable in place and loses only the
// zero-length setting on the stored column.
TEST(AddColumnTest, TheActionsAfterAFailedOneStillRun) {
  // clang-format off
  const FaultCase cases[] = {
      {"Column.DefinedSize=",      0, true,  0,   true,  true},
      {"Column.ParentCatalog=",    0, true,  255, false, true},   // no properties offered then
      {"Column.Properties.Item",   1, true,  255, false, true},
      {"Property.Value=",          1, true,  255, false, true},
      {"Table.Columns.Append",     0, false, 0,   false, false},
      {"Catalog.Tables.Item",      2, true,  255, true,  false},  // the second lookup
      {"Column.Type",              0, true,  255, true,  false},  // type unread: no zero-length step
      {"Column.Properties.Item",   2, true,  255, true,  false},
  };
  // clang-format on
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " #" + std::to_string(c.nth));
    FakeAccess f;
    f.db().AddTable(u"Main");
    f.provider.FailCall(c.op, c.nth);
    AddColumn(f.access, kFile, u"Main", u"ProxyEmail", u"テキスト型", 255);
    const FakeColumn* added = f.db().FindTable(u"Main")->FindColumn(u"ProxyEmail");
    ASSERT_EQ(added != nullptr, c.appended);
    // Without an append there is no column to inspect, and the row's remaining fields go unused.
    if (!added) continue;
    EXPECT_EQ(added->defined_size, c.defined_size);
    EXPECT_EQ(added->Property(u"Nullable"), c.nullable);
    EXPECT_EQ(added->Property(kAllowZeroLength), c.allow_zero_length);
  }
}

// Unlike the failures above, this one takes everything with it: with no catalog there is no
// connection and no table to append to. The call must still return normally.
TEST(AddColumnTest, ACatalogThatCouldNotBeCreatedFailsEveryLaterUseOfIt) {
  FakeAccess f;
  f.db().AddTable(u"Main");
  f.provider.FailCall("NewCatalog");
  AddColumn(f.access, kFile, u"Main", u"ProxyEmail", u"テキスト型", 255);
  EXPECT_TRUE(f.db().FindTable(u"Main")->columns.empty());
  // The plain line is absent because no table lookup succeeded.
  EXPECT_FALSE(Contains(f.provider.Trace(), "Catalog.Tables.Item(Main)"));
  EXPECT_FALSE(f.access.AnyAccessOpened());
}

}  // namespace
}  // namespace schema
