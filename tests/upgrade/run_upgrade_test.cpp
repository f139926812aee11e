#include "upgrade/run_upgrade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema/fake_provider.h"
#include "tests/upgrade/old_database.h"
#include "upgrade/marker_probes.h"

namespace upgrade {
namespace {

using schema::fake::FakeProvider;

// Answers the backup question from a script and records what the run asked.
class ScriptedOperator : public Operator {
 public:
  explicit ScriptedOperator(bool confirm, std::u16string password = u"")
      : confirm_(confirm), password_(std::move(password)) {}

  bool ConfirmBackup() override {
    events.push_back("ConfirmBackup");
    return confirm_;
  }
  void ReportCompletion() override { events.push_back("ReportCompletion"); }
  void ReportDatabaseUnreachable() override { events.push_back("ReportDatabaseUnreachable"); }
  std::u16string CurrentPassword() override {
    ++password_reads;
    return password_;
  }

  std::vector<std::string> events;
  int password_reads = 0;

 private:
  bool confirm_;
  std::u16string password_;
};

const std::vector<std::string> kCompleted = {"ConfirmBackup", "ReportCompletion"};
const std::vector<std::string> kUnreachable = {"ConfirmBackup", "ReportDatabaseUnreachable"};

bool HasAllMarkers(schema::fake::FakeDatabase& db) {
  for (const MarkerProbe& probe : MarkerProbes()) {
    if (!db.FindTable(probe.table) || !db.FindTable(probe.table)->FindColumn(probe.marker)) return false;
  }
  return true;
}

TEST(RunUpgradeTest, CancelAtThePromptTouchesNothing) {
  FakeProvider provider;
  testing::MakeOldDatabase(provider.database());
  ScriptedOperator op(false, u"pw");
  RunUpgrade(op, provider);
  EXPECT_TRUE(provider.calls().empty());
  EXPECT_EQ(op.events, std::vector<std::string>{"ConfirmBackup"});
  EXPECT_EQ(op.password_reads, 0);
}

TEST(RunUpgradeTest, AnOldDatabaseGetsEveryBatchAndASecondRunSkipsThemAll) {
  FakeProvider provider;
  testing::MakeOldDatabase(provider.database());
  ScriptedOperator first(true);
  RunUpgrade(first, provider);
  EXPECT_EQ(first.events, kCompleted);
  EXPECT_TRUE(HasAllMarkers(provider.database()));
  EXPECT_EQ(first.password_reads, 102);
  // The probe catalog is let go before the first step opens its own access.
  EXPECT_EQ(provider.most_open_accesses(), 1);
  EXPECT_EQ(provider.open_accesses(), 0);

  provider.ClearCalls();
  ScriptedOperator second(true);
  RunUpgrade(second, provider);
  EXPECT_EQ(second.events, kCompleted);
  EXPECT_EQ(second.password_reads, 0);
  EXPECT_EQ(provider.Trace("NewCatalog").size(), 1u);  // the probe catalog alone
  EXPECT_TRUE(provider.Trace("NewConnection").empty());
}

TEST(RunUpgradeTest, WithAPasswordTheProbesFailAndThePasswordFormStepsSucceed) {
  FakeProvider provider;
  testing::MakeOldDatabase(provider.database());
  provider.database().password = u"p;w";
  ScriptedOperator op(true, u"p;w");
  RunUpgrade(op, provider);
  EXPECT_EQ(op.events, kCompleted);
  EXPECT_TRUE(HasAllMarkers(provider.database()));
  EXPECT_EQ(provider.Trace("Catalog.ActiveConnection")[0],
            "Catalog.ActiveConnection(Provider=Microsoft.Jet.OLEDB.4.0;Data Source=TAVIServer.mdb;) !");
}

// Not a single access opened: the run says so instead of "finished".
// Any access that opened, even only one, is a run that reached the database.
TEST(RunUpgradeTest, TheEndMessageSaysWhetherAnyAccessReachedTheDatabase) {
  struct Case {
    const char* name;
    void (*arrange)(FakeProvider&);
    std::u16string typed;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"no file in the folder", [](FakeProvider& p) { p.database().file_present = false; }, u"",
       kUnreachable},
      {"password database, box empty", [](FakeProvider& p) { p.database().password = u"pw"; }, u"",
       kUnreachable},
      {"password database, wrong password", [](FakeProvider& p) { p.database().password = u"pw"; },
       u"PW", kUnreachable},
      {"every catalog refused, connections open",
       [](FakeProvider& p) { p.FailCall("Catalog.ActiveConnection"); }, u"", kCompleted},
      {"only the fix-up connection opens",
       [](FakeProvider& p) {
         p.FailCall("Catalog.ActiveConnection");
         p.FailCall("Connection.Open", 1);
         p.FailCall("Connection.Open", 3);
       },
       u"", kCompleted},
      {"only the probe catalog opens",
       [](FakeProvider& p) {
         p.FailCall("Connection.Open");
         p.FailCallWithArgument(
             "Catalog.ActiveConnection",
             u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=TAVIServer.mdb;Jet OLEDB:Database Password=;");
       },
       u"", kCompleted},
      {"partial failures in a run that opened the database",
       [](FakeProvider& p) { std::erase_if(p.database().tables, [](const auto& t) { return t.name == u"Master"; }); },
       u"", kCompleted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProvider provider;
    testing::MakeOldDatabase(provider.database());
    c.arrange(provider);
    ScriptedOperator op(true, c.typed);
    RunUpgrade(op, provider);
    EXPECT_EQ(op.events, c.events);
    EXPECT_EQ(provider.open_accesses(), 0);
  }
}

TEST(RunUpgradeTest, AnUnreachableRunStillTriesEveryStepAndCreatesNoFile) {
  FakeProvider provider;
  provider.database().file_present = false;
  ScriptedOperator op(true);
  RunUpgrade(op, provider);
  EXPECT_EQ(op.events, kUnreachable);
  EXPECT_FALSE(provider.database().file_present);
  EXPECT_EQ(provider.Trace("Catalog.ActiveConnection").size(), 1u + 99u);
  EXPECT_EQ(provider.Trace("Connection.Open").size(), 3u);
  EXPECT_EQ(op.password_reads, 102);
}

TEST(RunUpgradeTest, EachRunStartsAfreshAndReadsThePasswordAtEveryAccess) {
  FakeProvider provider;
  testing::MakeOldDatabase(provider.database());
  provider.database().password = u"second";
  ScriptedOperator wrong(true, u"first");
  RunUpgrade(wrong, provider);
  EXPECT_EQ(wrong.events, kUnreachable);
  EXPECT_FALSE(HasAllMarkers(provider.database()));

  ScriptedOperator right(true, u"second");
  RunUpgrade(right, provider);
  EXPECT_EQ(right.events, kCompleted);
  EXPECT_TRUE(HasAllMarkers(provider.database()));
}

}  // namespace
}  // namespace upgrade
