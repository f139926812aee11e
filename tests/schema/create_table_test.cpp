#include "schema/create_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/schema/fake_access.h"

namespace schema {
namespace {

using testing::FakeAccess;

constexpr char16_t kFile[] = u"TAVIServer.mdb";
const std::string kBind =
    std::string("Catalog.ActiveConnection(") + testing::kPasswordFormOfPw + ")";

TEST(CreateTableTest, AppendsAnEmptyTableThenReleasesTheCatalogBeforeTheTable) {
  FakeAccess f;
  CreateTable(f.access, kFile, u"HDS_TimeDefinition");
  const std::vector<std::string> expected = {
      "NewCatalog",
      kBind,
      "NewTable",
      "Table.Name=(HDS_TimeDefinition)",
      "Catalog.Tables.Append(HDS_TimeDefinition)",
      "Catalog.Release",
      "Table.Release(HDS_TimeDefinition)",
  };
  EXPECT_EQ(f.provider.Trace(), expected);
  ASSERT_NE(f.db().FindTable(u"HDS_TimeDefinition"), nullptr);
  EXPECT_TRUE(f.db().FindTable(u"HDS_TimeDefinition")->columns.empty());
  EXPECT_EQ(f.password_reads, 1);
}

// Names that differ only in letter case collide, so the append is refused and the stored table
// keeps its spelling and both columns. The caller cannot tell this from success.
TEST(CreateTableTest, AnExistingTableIsLeftAsItIsAndTheCallReturnsNormally) {
  FakeAccess f;
  f.db().AddTable(u"HDS_TypeDefinition", {u"ID", u"HDS_ID"});
  EXPECT_NO_THROW(CreateTable(f.access, kFile, u"hds_typedefinition"));
  ASSERT_EQ(f.db().tables.size(), 1u);
  EXPECT_EQ(f.db().tables[0].name, u"HDS_TypeDefinition");
  EXPECT_EQ(f.db().tables[0].columns.size(), 2u);
  const std::vector<std::string> tail = {
      "Catalog.Tables.Append(hds_typedefinition) !",
      "Catalog.Release",
      "Table.Release(hds_typedefinition)",
  };
  const std::vector<std::string> trace = f.provider.Trace();
  EXPECT_EQ(std::vector<std::string>(trace.end() - 3, trace.end()), tail);
}

// Only the catalog exists when the binding fails, so it is the only object released.
TEST(CreateTableTest, AFailedBindingReturnsAtOnceWithoutMakingATableObject) {
  FakeAccess f;
  f.db().file_present = false;
  EXPECT_NO_THROW(CreateTable(f.access, kFile, u"HDS_TimeDefinition"));
  const std::vector<std::string> expected = {"NewCatalog", kBind + " !", "Catalog.Release"};
  EXPECT_EQ(f.provider.Trace(), expected);
  EXPECT_TRUE(f.db().tables.empty());
}

// Return-on-error: whichever call fails, no later call is made, the objects
// that exist are released, and the call returns normally.
TEST(CreateTableTest, TheFirstFailureOfAnyCallEndsTheOperationQuietly) {
  // The calls of a run without failures, in order; releases are left out because they depend on
  // where the run stops.
  const std::vector<std::string> clean = {
      "NewCatalog", kBind, "NewTable", "Table.Name=(T)", "Catalog.Tables.Append(T)",
  };
  for (size_t n = 1; n <= clean.size(); ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    FakeAccess f;
    f.provider.FailCallNumber(n);
    EXPECT_NO_THROW(CreateTable(f.access, kFile, u"T"));
    // The first n calls are made and the last of them fails. For n = 4 that gives the first three
    // lines, the failed naming, Catalog.Release and a Table.Release without a name.
    std::vector<std::string> expected(clean.begin(), clean.begin() + static_cast<long>(n));
    expected.back() += " !";
    // From the second call on a catalog object exists, whether or not its binding succeeded.
    if (n >= 2) expected.push_back("Catalog.Release");
    if (n == 4) expected.push_back("Table.Release");  // the name was never set
    if (n == 5) expected.push_back("Table.Release(T)");
    EXPECT_EQ(f.provider.Trace(), expected);
    EXPECT_EQ(f.db().FindTable(u"T"), nullptr);
    EXPECT_EQ(f.provider.open_accesses(), 0);
  }
}

}  // namespace
}  // namespace schema
