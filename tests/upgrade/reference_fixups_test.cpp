/*
 * Checks the reference-data fix-ups by the exact SQL they send and the order of the provider calls
 * around it. FixReferenceData runs one update, looks for a row, inserts it if none is found, and
 * then runs two more updates, all over one connection. The trace shows the calls tried, failed
 * ones included, while the fake's statement list shows what ran; the tests compare the two to tell
 * a skipped statement from a failed one.
 */
#include "upgrade/reference_fixups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/schema/fake_access.h"
#include "tests/upgrade/old_database.h"
#include "util/utf8.h"

namespace upgrade {
namespace {

using schema::testing::FakeAccess;

// The five texts, written out here on their own so that a change to the
// program's copy shows.
const std::u16string kText1 = u"UPDATE HDS_Invoice SET type_code='1' WHERE ID=2 AND type='元払'";
// Also the key under which tests set the fake's record count, so it must match the sent text
// exactly for a row to be found.
const std::u16string kText2 =
    u"SELECT ID, type, type_code From HDS_Invoice WHERE ID=2 AND type='着払'";
const std::u16string kText3 =
    u"INSERT INTO HDS_Invoice (ID, type, type_code) VALUES (2,'着払', '2')";
const std::u16string kText4 =
    u"UPDATE HDS_Time SET time_code='0' WHERE (ID=1 AND time_zone='指定なし')";
const std::u16string kText5 = u"UPDATE HDS_Type SET type_code='0' WHERE (ID=1 AND type='通常')";

// Builds a trace entry in the fake's form, operation and then argument in brackets. The tail " !"
// marks a call that failed.
std::string Line(const char* op, const std::u16string& text, const char* tail = "") {
  return std::string(op) + "(" + util::ToUtf8(text) + ")" + tail;
}

// The full trace is compared, so an extra call fails the test as well as a missing one. The result
// set must be closed before the insert, and the connection is closed before either object is
// released.
TEST(FixReferenceDataTest, SendsTheFiveTextsInOrderOverOneConnectionWhenTheCheckFindsNoRow) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  FixReferenceData(f.access);
  const std::vector<std::string> expected = {
      "NewConnection",
      std::string("Connection.Open(") + schema::testing::kPasswordFormOfPw + ")",
      "NewRecordset",
      Line("Connection.Execute", kText1),
      Line("Recordset.Open", kText2 + u", 1, 3"),
      "Recordset.RecordCount",
      "Recordset.Close",
      Line("Connection.Execute", kText3),
      Line("Connection.Execute", kText4),
      Line("Connection.Execute", kText5),
      "Connection.Close",
      "Recordset.Release",
      "Connection.Release",
  };
  EXPECT_EQ(f.provider.Trace(), expected);
  EXPECT_EQ(f.db().statements,
            (std::vector<std::u16string>{kText1, kText2, kText3, kText4, kText5}));
  EXPECT_EQ(f.password_reads, 1);
  EXPECT_EQ(f.provider.most_open_accesses(), 1);
}

TEST(FixReferenceDataTest, ARowFoundByTheCheckIsNotInsertedAgain) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  // Makes the check report one row, so the third text must be absent from both the trace and the
  // statements.
  f.db().record_counts[kText2] = 1;
  FixReferenceData(f.access);
  const std::vector<std::string> tail = {
      "Recordset.RecordCount",
      "Recordset.Close",
      Line("Connection.Execute", kText4),
      Line("Connection.Execute", kText5),
      "Connection.Close",
      "Recordset.Release",
      "Connection.Release",
  };
  const std::vector<std::string> trace = f.provider.Trace();
  // The iterator arithmetic below needs a trace at least as long as the expected tail.
  ASSERT_GE(trace.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(trace.end() - static_cast<long>(tail.size()), trace.end()),
            tail);
  EXPECT_EQ(f.db().statements, (std::vector<std::u16string>{kText1, kText2, kText4, kText5}));
}

// A check that fails counts as no row: the insert is tried.
TEST(FixReferenceDataTest, AFailedCheckCountsAsZero) {
  for (const char* failing : {"Recordset.Open", "Recordset.RecordCount"}) {
    SCOPED_TRACE(failing);
    FakeAccess f;
    testing::MakeOldDatabase(f.db());
    // The row is there, so a check that worked would skip the insert. Seeing kText3 run proves
    // that the failure itself was counted as zero.
    f.db().record_counts[kText2] = 1;
    f.provider.FailCall(failing);
    FixReferenceData(f.access);
    const std::vector<std::u16string> executed = {kText1, kText3, kText4, kText5};
    std::vector<std::u16string> ran = f.db().statements;
    // Leaves only the executed texts to compare, so the same expectation holds for both failures,
    // whether or not the check's own text was recorded.
    std::erase(ran, kText2);
    EXPECT_EQ(ran, executed);
    // The result set is closed once: by the insert's branch, which fails if it never opened.
    const std::vector<std::string> closes = f.provider.Trace("Recordset.Close");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0], std::string("Recordset.Close") +
                             (std::string(failing) == "Recordset.Open" ? " !" : ""));
  }
}

// The missing table makes the first update, the check and the insert fail. The insert is still
// tried because the failed check counts as no row, and each failure is passed over so that the
// last two updates run.
TEST(FixReferenceDataTest, WithoutHdsInvoiceTheOtherTextsStillRun) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  std::erase_if(f.db().tables, [](const auto& t) { return t.name == u"HDS_Invoice"; });
  FixReferenceData(f.access);
  const std::vector<std::string> executes = {
      Line("Connection.Execute", kText1, " !"),
      Line("Connection.Execute", kText3, " !"),
      Line("Connection.Execute", kText4),
      Line("Connection.Execute", kText5),
  };
  EXPECT_EQ(f.provider.Trace("Connection.Execute"), executes);
  EXPECT_EQ(f.provider.Trace("Recordset.Open"),
            std::vector<std::string>{Line("Recordset.Open", kText2 + u", 1, 3", " !")});
  // Failed statements are in the trace but not here, so only the texts for the two remaining
  // tables are listed.
  EXPECT_EQ(f.db().statements, (std::vector<std::u16string>{kText4, kText5}));
  EXPECT_EQ(f.provider.open_accesses(), 0);
}

TEST(FixReferenceDataTest, AConnectionThatCannotOpenChangesNothingAndReturns) {
  FakeAccess f;
  testing::MakeOldDatabase(f.db());
  // Makes opening the connection fail. The function must return without throwing, send none of its
  // texts and leave no access open.
  f.db().password = u"other";
  EXPECT_NO_THROW(FixReferenceData(f.access));
  EXPECT_TRUE(f.db().statements.empty());
  EXPECT_TRUE(f.provider.Trace("Connection.Execute").empty());
  EXPECT_EQ(f.provider.open_accesses(), 0);
  EXPECT_FALSE(f.access.AnyAccessOpened());
}

}  // namespace
}  // namespace upgrade
