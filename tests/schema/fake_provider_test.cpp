// The fake's own refusals, which the tests of the operations and of the run
// rely on to stand for the real platform's.
#include "schema/fake_provider.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "schema/connection_string.h"
#include "schema/error.h"

namespace schema::fake {
namespace {

// Tries the same connection string through a catalog and through a connection and returns whether
// it was accepted. Both ways must agree, so a difference between them fails the calling test.
bool Opens(FakeProvider& provider, const std::optional<std::u16string>& password,
           std::u16string_view file = u"TAVIServer.mdb") {
  const std::u16string text = ComposeConnectionString(file, password);
  bool catalog_bound = true;
  bool connection_opened = true;
  try {
    // The catalog is a temporary and is released at the end of this statement, so its access has
    // ended before the connection is opened below.
    provider.NewCatalog()->SetActiveConnection(text);
  } catch (const DatabaseError&) {
    catalog_bound = false;
  }
  try {
    provider.NewConnection()->Open(text);
  } catch (const DatabaseError&) {
    connection_opened = false;
  }
  EXPECT_EQ(catalog_bound, connection_opened);
  return catalog_bound;
}

// A database without a password accepts both the short form and an empty password. One with a
// password needs the exact text, letter case included, and the semicolon in it also sends the
// string through the quoting rules.
TEST(FakeProviderTest, OpensOnlyItsFileWithTheRightPassword) {
  FakeProvider plain;
  EXPECT_TRUE(Opens(plain, std::nullopt));
  EXPECT_TRUE(Opens(plain, u""));
  EXPECT_FALSE(Opens(plain, std::nullopt, u"Other.mdb"));
  plain.database().file_present = false;
  EXPECT_FALSE(Opens(plain, u""));

  FakeProvider locked;
  locked.database().password = u"a;b";
  EXPECT_FALSE(Opens(locked, std::nullopt));  // the short form carries no password
  EXPECT_FALSE(Opens(locked, u""));
  EXPECT_FALSE(Opens(locked, u"A;B"));
  EXPECT_TRUE(Opens(locked, u"a;b"));
  EXPECT_EQ(locked.open_accesses(), 0);
  // Stays at 1 because Opens never holds the catalog and the connection at the same time.
  EXPECT_EQ(locked.most_open_accesses(), 1);
}

TEST(FakeProviderTest, FailsTheChosenCallsOnly) {
  FakeProvider provider;
  provider.FailCall("NewTable", 2);
  provider.FailCallWithArgument("Table.Name=", u"bad");
  EXPECT_NO_THROW(provider.NewTable());
  EXPECT_THROW(provider.NewTable(), DatabaseError);
  auto table = provider.NewTable();
  EXPECT_THROW(table->SetName(u"bad"), DatabaseError);
  EXPECT_NO_THROW(table->SetName(u"good"));
  const std::vector<std::string> expected = {
      "NewTable", "Table.Release",      "NewTable !",
      "NewTable", "Table.Name=(bad) !", "Table.Name=(good)",
  };
  EXPECT_EQ(provider.Trace(), expected);
}

TEST(FakeProviderTest, ANewColumnOffersPropertiesOnlyOnceItKnowsItsCatalog) {
  // This catalog is never bound; for the fake, knowing a parent catalog is enough to offer the
  // properties.
  FakeProvider provider;
  auto catalog = provider.NewCatalog();
  auto column = provider.NewColumn();
  EXPECT_THROW(column->PropertyByName(u"Nullable"), DatabaseError);
  column->SetParentCatalog(*catalog);
  EXPECT_NO_THROW(column->PropertyByName(u"Nullable")->SetValue(true));
  // A known catalog does not make every name valid: an unknown property is still refused.
  EXPECT_THROW(column->PropertyByName(u"NoSuchProperty"), DatabaseError);
}

TEST(FakeProviderTest, StatementsFailOnAMissingTableOrColumn) {
  FakeProvider provider;
  provider.database().AddTable(u"HDS_Time", {u"time_code"});
  auto connection = provider.NewConnection();
  EXPECT_THROW(connection->Execute(u"UPDATE HDS_Time SET time_code='0'"),
               DatabaseError);  // not open
  connection->Open(ComposeConnectionString(u"TAVIServer.mdb", u""));
  EXPECT_NO_THROW(connection->Execute(u"UPDATE HDS_Time SET time_code='0'"));
  EXPECT_THROW(connection->Execute(u"UPDATE HDS_Type SET type_code='0'"), DatabaseError);
  EXPECT_THROW(connection->Execute(u"ALTER TABLE HDS_Time ALTER COLUMN nope MEMO"), DatabaseError);
  EXPECT_NO_THROW(connection->Execute(u"ALTER TABLE HDS_Time ALTER COLUMN time_code Text(255)"));
  EXPECT_EQ(provider.database().FindTable(u"HDS_Time")->columns[0].altered_to, u"Text(255)");
}

}  // namespace
}  // namespace schema::fake
