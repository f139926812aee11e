#include "upgrade/run_upgrade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema/fake_provider.h"
#include "tests/upgrade/old_database.h"
#include "upgrade/marker_probes.h"

namespace upgrade {
namespace {

using schema::AccessRefusal;
using schema::fake::Call;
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
  void ReportCannotChange(schema::AccessRefusal refusal) override {
    events.push_back("ReportCannotChange " + std::to_string(static_cast<int>(refusal)));
  }
  void ReportChangesNotMade(const RunReport& report) override {
    events.push_back("ReportChangesNotMade " + std::to_string(report.not_made.size()));
  }
  std::u16string CurrentPassword() override {
    ++password_reads;
    return password_;
  }

  // Holds the questions and reports in call order. Password reads are counted apart, so the
  // expected event lists do not depend on how many accesses a run makes.
  std::vector<std::string> events;
  int password_reads = 0;

 private:
  bool confirm_;
  std::u16string password_;
};

const std::vector<std::string> kCompleted = {"ConfirmBackup", "ReportCompletion"};
std::vector<std::string> CannotChange(schema::AccessRefusal refusal) {
  return {"ConfirmBackup", "ReportCannotChange " + std::to_string(static_cast<int>(refusal))};
}
std::vector<std::string> NotMade(size_t changes) {
  return {"ConfirmBackup", "ReportChangesNotMade " + std::to_string(changes)};
}
const std::vector<std::string> kNotFound = CannotChange(schema::AccessRefusal::kFileNotFound);
const std::vector<std::string> kWrongPassword = CannotChange(schema::AccessRefusal::kWrongPassword);

bool HasAllMarkers(schema::fake::FakeDatabase& db) {
  for (const MarkerProbe& probe : MarkerProbes()) {
    if (!db.FindTable(probe.table) || !db.FindTable(probe.table)->FindColumn(probe.marker))
      return false;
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
  // The password is read only after the question has been confirmed.
  EXPECT_EQ(op.password_reads, 0);
}

TEST(RunUpgradeTest, AnOldDatabaseGetsEveryBatchAndASecondRunSkipsThemAll) {
  FakeProvider provider;
  testing::MakeOldDatabase(provider.database());
  ScriptedOperator first(true);
  RunUpgrade(first, provider);
  EXPECT_EQ(first.events, kCompleted);
  EXPECT_TRUE(HasAllMarkers(provider.database()));
  EXPECT_EQ(first.password_reads, 1 + 102);  // the hold, then every password-form access
  // The probe catalog is let go before the first step opens its own access.
  EXPECT_EQ(provider.most_open_accesses(), 1);
  EXPECT_EQ(provider.open_accesses(), 0);
  // The hold comes first and is let go last; each batch is one batch of it.
  const std::vector<Call>& calls = provider.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().op, "Provider.HoldDatabase");
  EXPECT_EQ(
      calls.front().arg,
      u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=TAVIServer.mdb;Jet OLEDB:Database Password=;");
  EXPECT_EQ(calls.back().op, "Hold.Release");
  EXPECT_EQ(provider.Trace("Hold.BeginBatch").size(), 11u);
  EXPECT_EQ(provider.Trace("Hold.CommitBatch").size(), 11u);
  EXPECT_FALSE(provider.holding());

  provider.ClearCalls();
  ScriptedOperator second(true);
  RunUpgrade(second, provider);
  EXPECT_EQ(second.events, kCompleted);
  EXPECT_EQ(second.password_reads, 1);  // the hold alone
  EXPECT_TRUE(provider.Trace("Hold.BeginBatch").empty());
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
  EXPECT_EQ(
      provider.Trace("Catalog.ActiveConnection")[0],
      "Catalog.ActiveConnection(Provider=Microsoft.Jet.OLEDB.4.0;Data Source=TAVIServer.mdb;) !");
}

// A run that could not hold the database says why instead of "finished";
// once held, a run after which the file still lacks changes names them
// instead of "finished".
TEST(RunUpgradeTest, TheEndMessageSaysWhetherTheRunCouldChangeTheDatabase) {
  struct Case {
    const char* name;
    void (*arrange)(FakeProvider&);
    std::u16string typed;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"no file in the folder", [](FakeProvider& p) { p.database().file_present = false; }, u"",
       kNotFound},
      {"password database, box empty", [](FakeProvider& p) { p.database().password = u"pw"; }, u"",
       kWrongPassword},
      {"password database, wrong password", [](FakeProvider& p) { p.database().password = u"pw"; },
       u"PW", kWrongPassword},
      {"read-only file",
       [](FakeProvider& p) { p.database().hold_refusal = AccessRefusal::kReadOnly; }, u"",
       CannotChange(AccessRefusal::kReadOnly)},
      {"Access 97 file",
       [](FakeProvider& p) { p.database().hold_refusal = AccessRefusal::kUnsupportedFormat; }, u"",
       CannotChange(AccessRefusal::kUnsupportedFormat)},
      {"hold refused for no known cause",
       [](FakeProvider& p) { p.FailCall("Provider.HoldDatabase"); }, u"",
       CannotChange(AccessRefusal::kNone)},
      {"every catalog refused, connections open",
       [](FakeProvider& p) { p.FailCall("Catalog.ActiveConnection"); }, u"",
       NotMade(96 + 3 + 1)},  // every addition and creation, and 63, whose column 39 adds
      {"only the fix-up connection opens",
       [](FakeProvider& p) {
         p.FailCall("Catalog.ActiveConnection");
         p.FailCall("Connection.Open", 1);
         p.FailCall("Connection.Open", 3);
       },
       u"", NotMade(101)},
      {"only the probe catalog opens",
       [](FakeProvider& p) {
         p.FailCall("Connection.Open");
         p.FailCallWithArgument("Catalog.ActiveConnection",
                                u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=TAVIServer.mdb;Jet "
                                u"OLEDB:Database Password=;");
       },
       u"", NotMade(101 + 1)},  // every step, and the fix-ups' connection once
      {"partial failures in a run that opened the database",
       [](FakeProvider& p) {
         std::erase_if(p.database().tables, [](const auto& t) { return t.name == u"Master"; });
       },
       u"", NotMade(29)},  // the columns of table Master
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

// Without the hold nothing is tried: only the probes read what they can.
TEST(RunUpgradeTest, ARunThatCannotHoldTheDatabaseTriesNoStepAndCreatesNoFile) {
  FakeProvider provider;
  provider.database().file_present = false;
  ScriptedOperator op(true);
  RunUpgrade(op, provider);
  EXPECT_EQ(op.events, kNotFound);
  EXPECT_FALSE(provider.database().file_present);
  // The single attempt is the probe catalog's; a step would have added another.
  EXPECT_EQ(provider.Trace("Catalog.ActiveConnection").size(), 1u);
  EXPECT_TRUE(provider.Trace("Connection.Open").empty());
  EXPECT_TRUE(provider.Trace("NewColumn").empty());
}

// Another program holds the file: the run does not even read it, and says so.
TEST(RunUpgradeTest, ADatabaseInUseIsNeitherReadNorChanged) {
  FakeProvider provider;
  testing::MakeOldDatabase(provider.database());
  provider.database().hold_refusal = AccessRefusal::kInUse;
  ScriptedOperator op(true);
  RunUpgrade(op, provider);
  EXPECT_EQ(op.events, CannotChange(AccessRefusal::kInUse));
  EXPECT_EQ(provider.Trace(),
            std::vector<std::string>{
                "Provider.HoldDatabase(Provider=Microsoft.Jet.OLEDB.4.0;Data Source=TAVIServer.mdb;"
                "Jet OLEDB:Database Password=;) !"});
}

// A read-only database that needs no batch is up to date: the run completes.
TEST(RunUpgradeTest, AnUpToDateDatabaseThatCannotBeHeldEndsWithTheCompletion) {
  FakeProvider provider;
  testing::MakeOldDatabase(provider.database());
  ScriptedOperator first(true);
  RunUpgrade(first, provider);
  provider.database().hold_refusal = AccessRefusal::kReadOnly;
  provider.ClearCalls();
  ScriptedOperator second(true);
  RunUpgrade(second, provider);
  EXPECT_EQ(second.events, kCompleted);
  EXPECT_TRUE(provider.Trace("NewColumn").empty());

  // Every marker is there but one change is not: the file is not up to
  // date, and the run says why it could not make the change.
  provider.database().FindTable(u"OrderSub2")->FindColumn(u"オプション")->altered_to.clear();
  ScriptedOperator third(true);
  RunUpgrade(third, provider);
  EXPECT_EQ(third.events, CannotChange(AccessRefusal::kReadOnly));
}

TEST(RunUpgradeTest, EachRunStartsAfreshAndReadsThePasswordAtEveryAccess) {
  FakeProvider provider;
  testing::MakeOldDatabase(provider.database());
  provider.database().password = u"second";
  ScriptedOperator wrong(true, u"first");
  RunUpgrade(wrong, provider);
  EXPECT_EQ(wrong.events, kWrongPassword);
  // The refused run must leave markers missing, or the check after the second run would prove
  // nothing.
  EXPECT_FALSE(HasAllMarkers(provider.database()));

  // Uses the same provider again, so a refusal remembered from the first run would show here.
  ScriptedOperator right(true, u"second");
  RunUpgrade(right, provider);
  EXPECT_EQ(right.events, kCompleted);
  EXPECT_TRUE(HasAllMarkers(provider.database()));
}

}  // namespace
}  // namespace upgrade
