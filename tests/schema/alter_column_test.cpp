#include "schema/alter_column.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema/error.h"
#include "tests/schema/fake_access.h"

namespace schema {
namespace {

using testing::FakeAccess;

constexpr char16_t kFile[] = u"TAVIServer.mdb";
// Built from the shared password form, so kFile above has to name the same file.
const std::string kOpen = std::string("Connection.Open(") + testing::kPasswordFormOfPw + ")";

TEST(AlterColumnTest, SendsOneStatementOverItsOwnConnectionAndClosesIt) {
  FakeAccess f;
  f.db().AddTable(u"OrderSub2", {u"オプション"});
  AlterColumn(f.access, kFile, u"OrderSub2", u"オプション", u"Text(255)");
  const std::vector<std::string> expected = {
      "NewConnection",
      kOpen,
      "Connection.Execute(ALTER TABLE OrderSub2 ALTER COLUMN オプション Text(255))",
      "Connection.Close",
      "Connection.Release",
  };
  EXPECT_EQ(f.provider.Trace(), expected);
  EXPECT_EQ(f.db().FindTable(u"OrderSub2")->columns[0].altered_to, u"Text(255)");
  EXPECT_EQ(f.password_reads, 1);
}

TEST(AlterColumnTest, TheTextsGoIntoTheStatementUnchanged) {
  FakeAccess f;
  f.db().AddTable(u"OrderSub1", {u"ラッピング"});
  f.provider.FailCall("Connection.Execute");  // what the platform answers does not matter here
  EXPECT_THROW(AlterColumn(f.access, kFile, u" OrderSub1", u"ラッピング ", u"MEMO "),
               DatabaseError);
  EXPECT_EQ(f.provider.Trace("Connection.Execute"),
            std::vector<std::string>{
                "Connection.Execute(ALTER TABLE  OrderSub1 ALTER COLUMN ラッピング  MEMO ) !"});
}

TEST(AlterColumnTest, AFailedOpenPassesUpWithNothingSentAndTheConnectionReleased) {
  FakeAccess f;
  f.db().AddTable(u"OrderSub1", {u"ラッピング"});
  // Differs from the password that FakeAccess supplies, so the open is refused.
  f.db().password = u"other";
  EXPECT_THROW(AlterColumn(f.access, kFile, u"OrderSub1", u"ラッピング", u"MEMO"), DatabaseError);
  const std::vector<std::string> expected = {"NewConnection", kOpen + " !", "Connection.Release"};
  EXPECT_EQ(f.provider.Trace(), expected);
  EXPECT_TRUE(f.db().statements.empty());
}

// No Connection.Close appears after the failure; releasing the object is what ends the access, as
// the count of open accesses confirms.
TEST(AlterColumnTest, ARefusedStatementPassesUpAndTheConnectionIsReleasedWithoutAClose) {
  FakeAccess f;
  f.db().AddTable(u"OrderSub1");  // no column "ラッピング"
  EXPECT_THROW(AlterColumn(f.access, kFile, u"OrderSub1", u"ラッピング", u"MEMO"), DatabaseError);
  const std::vector<std::string> expected = {
      "NewConnection",
      kOpen,
      "Connection.Execute(ALTER TABLE OrderSub1 ALTER COLUMN ラッピング MEMO) !",
      "Connection.Release",
  };
  EXPECT_EQ(f.provider.Trace(), expected);
  EXPECT_EQ(f.provider.open_accesses(), 0);
}

}  // namespace
}  // namespace schema
