#include "jet/storage/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "jet/base/error.h"
#include "jet/storage/journal_file.h"
#include "tests/jet/page_file_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_env.h"

namespace jet {
namespace {

constexpr bool kPosixFiles = TAVI_POSIX_FILES;

using testing::Apply;
using testing::Bytes;
using testing::Change;
using testing::InitialFile;
using testing::kInitialPages;
using testing::kPageSize;
using testing::PageImage;

// Rewrites two pages and appends two.
const Change kRewriteAndGrow = {{2, 1}, {5, 2}, {8, 3}, {9, 4}};

// A change that spills after every third write, as a change larger than its
// memory budget does: spilled pages written again (one old, one appended),
// pages first written after a spill, and an append in every part.
const Change kSpillingChange = {{2, 1}, {8, 2}, {5, 3}, {2, 4}, {9, 5}, {0, 6}, {10, 7}, {5, 8}};
constexpr size_t kSpillEvery = 3;

struct Script {
  Change change;
  size_t spill_every = 0;  // 0: no spill before Commit
};

void WriteAll(WriteTransaction& tx, const Change& change, size_t spill_every) {
  for (size_t i = 0; i < change.size(); ++i) {
    tx.WritePage(change[i].page, PageImage(change[i].seed));
    if (spill_every != 0 && (i + 1) % spill_every == 0) tx.Spill();
  }
}

void RunChangeOn(const std::string& db_path, const Change& change, size_t spill_every) {
  auto db = os::CurrentEnv().Open(db_path, os::OpenMode::kReadWrite);
  auto tx = WriteTransaction::Begin(*db, db_path, kPageSize);
  WriteAll(*tx, change, spill_every);
  tx->Commit();
}

// A script as one argument of a child: "spill_every:page.seed,page.seed,...".
std::string Encoded(const Script& script) {
  std::string text = std::to_string(script.spill_every) + ":";
  for (const testing::PageWrite& write : script.change)
    text += std::to_string(write.page) + "." + std::to_string(write.seed) + ",";
  return text;
}

Script Decoded(const std::string& text) {
  std::istringstream in(text);
  Script script;
  char separator = 0;
  in >> script.spill_every >> separator;
  testing::PageWrite write{};
  while (in >> write.page >> separator >> write.seed >> separator) script.change.push_back(write);
  return script;
}

// A writer of args[0] killed at its args[2]-th write, or sync when args[1] is
// "sync"; by a power cut when args[3] is not 0, losing the writes its seed
// args[4] picks. It runs the scripts args[5...] one after the other, and
// tells the parent as it begins each one (SignalReady once per script).
int CrashingWriterRole(const std::vector<std::string>& args) {
  testing::FaultPlan crash{.crash_instead = true,
                           .power_cut = args.at(3) != "0",
                           .power_cut_seed = static_cast<uint32_t>(std::stoul(args.at(4)))};
  (args.at(1) == "sync" ? crash.fail_sync_at : crash.fail_write_at) = std::stoi(args.at(2));
  std::vector<Script> scripts;
  for (size_t i = 5; i < args.size(); ++i) scripts.push_back(Decoded(args[i]));
  testing::ArmFaults(crash);
  for (const Script& script : scripts) {
    testing::SignalReady();
    RunChangeOn(args.at(0), script.change, script.spill_every);
  }
  return 0;
}

// A writer of args[0] in the middle of a change, until it is released; then
// it dies without cleaning up, as a crashed program would.
int LiveWriter(const std::vector<std::string>& args) {
  auto db = os::CurrentEnv().Open(args.at(0), os::OpenMode::kReadWrite);
  auto tx = WriteTransaction::Begin(*db, args.at(0), kPageSize);
  tx->WritePage(1, PageImage(1));
  testing::SignalReady();
  testing::WaitForRelease();
  std::_Exit(0);
}

const bool kRoles = testing::RegisterChildRole("crashing-writer", &CrashingWriterRole) &&
                    testing::RegisterChildRole("live-writer", &LiveWriter);

// How a crashing writer ended, and how many of its scripts it had begun.
struct CrashEnd {
  bool killed = false;
  int exit_code = -1;
  size_t scripts_begun = 0;
};

class JournalTest : public testing::PageFileTest {
 protected:
  std::string JournalPath() const { return journal::JournalPathFor(db_path_); }

  void RunChange(const Change& change, size_t spill_every = 0) {
    RunChangeOn(db_path_, change, spill_every);
  }
  void RunSyncThenWriteFailures(const Script& script);
  // Kills the writer at every write: the file always holds the first m pages
  // of `order` and nothing else, for exactly the m in `prefixes`.
  void ExpectPrefixesOf(const Script& script, const Change& order, const std::set<size_t>& prefixes);

  // Runs `changes` in a child that is killed at its k-th write, or its k-th
  // sync with `at_sync`; `crash` says how (a plain kill, or a power cut).
  CrashEnd CrashingWriter(const std::vector<Script>& scripts, const testing::FaultPlan& crash,
                          bool at_sync, int k) {
    std::vector<std::string> args = {db_path_, at_sync ? "sync" : "write", std::to_string(k),
                                     crash.power_cut ? "1" : "0",
                                     std::to_string(crash.power_cut_seed)};
    for (const Script& script : scripts) args.push_back(Encoded(script));
    testing::ChildProcess writer("crashing-writer", args);
    CrashEnd end;
    while (writer.WaitUntilReady()) ++end.scripts_begun;
    const testing::ChildEnd child = writer.Finish();
    end.killed = child.killed;
    end.exit_code = child.exit_code;
    return end;
  }
};

// The bytes of a header and the check of a record, as journals already on
// disk hold them: the layout is fixed, so that any journal the engine left
// behind still undoes.
TEST(JournalFormatTest, HeaderAndRecordBytesStayAsJournalsOnDiskHoldThem) {
  const journal::Header header{.page_size = 4096, .original_size = 0x12345, .record_count = 3,
                               .salt = 0x0123456789ABCDEFu};
  const Bytes expected_header = {'J',  'E',  'T',  'R',  'B',  'J',  '0',  '1',  0x00, 0x10,
                                 0x00, 0x00, 0x45, 0x23, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x03, 0x00, 0x00, 0x00, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45,
                                 0x23, 0x01, 0x3B, 0x58, 0x19, 0xBA, 0x00, 0x00, 0x00, 0x00};
  const std::array<uint8_t, journal::kHeaderSize> encoded = journal::EncodeHeader(header);
  EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), expected_header);
  ASSERT_TRUE(journal::DecodeHeader(expected_header).has_value());

  Bytes image(4096);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
  Bytes record(header.record_size());
  journal::EncodeRecord(header, 7, image, record);
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 8),
            (Bytes{0x07, 0x00, 0x00, 0x00, 0xDF, 0xD8, 0x4A, 0x92}));
  EXPECT_EQ(Bytes(record.begin() + 8, record.end()), image);
}

// A spill after the first appends its records without writing the header
// again: those past the header's count are taken as long as they check, and
// the first that fails ends them, however whole the records after it are.
TEST_F(JournalTest, RecordsPastTheHeadersCountCountUpToTheFirstThatFailsItsCheck) {
  const std::string path = journal::JournalPathFor(db_path_);
  const journal::Header header{
      .page_size = kPageSize, .original_size = kPageSize * 10, .record_count = 1, .salt = 42};
  {
    auto file = os::CurrentEnv().CreateNew(path, db_path_);
    file->WriteAt(0, journal::EncodeHeader(header));
    Bytes record(header.record_size());
    for (uint32_t i = 0; i < 5; ++i) {
      journal::EncodeRecord(header, i + 1, PageImage(i), record);
      if (i == 3) record[100] ^= 1;  // torn
      file->WriteAt(header.RecordOffset(i), record);
    }
  }
  auto file = os::CurrentEnv().Open(path, os::OpenMode::kReadOnly);
  const std::optional<journal::Header> read = journal::ReadValidJournal(*file);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->record_count, 3u);
  file.reset();
  os::CurrentEnv().Remove(path);
}

TEST_F(JournalTest, CommitWritesThePagesGrowsTheFileAndLeavesNothingBehind) {
  RunChange(kRewriteAndGrow);
  EXPECT_EQ(ReadFile(db_path_), Apply(InitialFile(), kRewriteAndGrow));
  EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"});
}

TEST_F(JournalTest, APageWrittenTwiceKeepsItsLastImage) {
  auto db = os::CurrentEnv().Open(db_path_, os::OpenMode::kReadWrite);
  auto tx = WriteTransaction::Begin(*db, db_path_, kPageSize);
  tx->WritePage(3, PageImage(1));
  tx->WritePage(8, PageImage(2));
  tx->WritePage(3, PageImage(3));
  const std::span<const uint8_t> pending = tx->PendingPage(3);
  EXPECT_EQ(Bytes(pending.begin(), pending.end()), PageImage(3));
  EXPECT_TRUE(tx->PendingPage(4).empty());
  EXPECT_EQ(tx->page_count(), 9u);
  tx->Commit();
  EXPECT_EQ(ReadFile(db_path_), Apply(InitialFile(), {{3, 3}, {8, 2}}));
}

TEST_F(JournalTest, CommitAfterSpillsWritesTheWholeChange) {
  RunChange(kSpillingChange, kSpillEvery);
  EXPECT_EQ(ReadFile(db_path_), Apply(InitialFile(), kSpillingChange));
  EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"});
}

// After a spill the file really holds part of the change (and has grown);
// rolling back must write the old images back and cut the file.
TEST_F(JournalTest, RollbackAndAbandonLeaveTheFileAsItWas) {
  for (bool spill : {false, true}) {
    for (bool explicit_rollback : {true, false}) {
      const std::string name = std::string(spill ? "after a spill, " : "") +
                               (explicit_rollback ? "rolled back" : "abandoned");
      {
        auto db = os::CurrentEnv().Open(db_path_, os::OpenMode::kReadWrite);
        auto tx = WriteTransaction::Begin(*db, db_path_, kPageSize);
        WriteAll(*tx, kSpillingChange, spill ? kSpillEvery : 0);
        EXPECT_EQ(tx->PendingPage(2).empty(), spill) << name;
        const Bytes mid_change = ReadFile(db_path_);
        if (spill) {
          EXPECT_GT(mid_change.size(), InitialFile().size()) << name;
          EXPECT_EQ(Bytes(mid_change.begin() + 2 * kPageSize, mid_change.begin() + 3 * kPageSize),
                    PageImage(4))
              << name;
        } else {
          EXPECT_EQ(mid_change, InitialFile()) << name;
        }
        if (explicit_rollback) tx->Rollback();
      }
      EXPECT_EQ(ReadFile(db_path_), InitialFile()) << name;
      EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"}) << name;
    }
  }
}

// Spilled pages are undone from the journal alone, so a rollback that cannot
// write leaves the journal for recovery, which finishes the job.
TEST_F(JournalTest, AFailedRollbackAfterASpillLeavesAJournalThatRecoveryApplies) {
  for (bool explicit_rollback : {true, false}) {
    WriteFile(db_path_, InitialFile());
    {
      auto db = os::CurrentEnv().Open(db_path_, os::OpenMode::kReadWrite);
      auto tx = WriteTransaction::Begin(*db, db_path_, kPageSize);
      WriteAll(*tx, kSpillingChange, kSpillEvery);
      testing::ArmFaults({.fail_write_at = 1, .persistent = true});
      if (explicit_rollback) {
        try {
          tx->Rollback();
          ADD_FAILURE() << "a rollback that could not write reported no error";
        } catch (const Error& e) {
          EXPECT_EQ(e.kind(), ErrorKind::kIo) << e.what();
          EXPECT_NE(std::string(e.what()).find("opened again"), std::string::npos) << e.what();
        }
      }
    }
    testing::DisarmFaults();
    EXPECT_NE(ReadFile(db_path_), InitialFile()) << explicit_rollback;
    ASSERT_TRUE(os::CurrentEnv().Exists(JournalPath())) << explicit_rollback;
    RecoverHotJournal(db_path_, kPageSize);
    EXPECT_EQ(ReadFile(db_path_), InitialFile()) << explicit_rollback;
    EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"}) << explicit_rollback;
  }
}

TEST_F(JournalTest, MisuseIsRefusedWithoutTouchingTheFile) {
  auto db = os::CurrentEnv().Open(db_path_, os::OpenMode::kReadWrite);
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"page size", [&] { WriteTransaction::Begin(*db, db_path_, 3000); }},
      {"short page",
       [&] { WriteTransaction::Begin(*db, db_path_, kPageSize)->WritePage(1, Bytes(100)); }},
      {"gap after the end",
       [&] {
         auto tx = WriteTransaction::Begin(*db, db_path_, kPageSize);
         tx->WritePage(9, PageImage(1));  // page 8 is left out
         tx->Commit();
       }},
      {"gap after the end, after a spill",
       [&] {
         auto tx = WriteTransaction::Begin(*db, db_path_, kPageSize);
         tx->WritePage(1, PageImage(1));
         tx->WritePage(9, PageImage(2));
         tx->Spill();
         tx->Commit();  // refused with the transaction open: its destructor undoes the spill
       }},
      {"write after commit",
       [&] {
         auto tx = WriteTransaction::Begin(*db, db_path_, kPageSize);
         tx->Commit();
         tx->WritePage(1, PageImage(1));
       }},
      {"spill after rollback",
       [&] {
         auto tx = WriteTransaction::Begin(*db, db_path_, kPageSize);
         tx->Rollback();
         tx->Spill();
       }},
  };
  for (const auto& [name, call] : cases) {
    try {
      call();
      ADD_FAILURE() << name << ": accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kInvalidArgument) << name << ": " << e.what();
    }
    EXPECT_EQ(ReadFile(db_path_), InitialFile()) << name;
    EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"}) << name;
  }
}

// The order is what keeps a reader that ignores the journal safe: it must
// see, at any moment, the caller's first m page writes and nothing else. A
// spill writes the pages held so far in that order, so with spills the
// file goes through every prefix of the writes, a page written again after a
// spill once more.
TEST_F(JournalTest, DatabasePagesAreWrittenInTheCallersOrder) {
  const Change change = {{5, 1}, {8, 2}, {2, 3}, {5, 4}, {9, 5}, {0, 6}};
  for (size_t spill_every : {0, 3}) {
    const Change order = spill_every == 0 ? Change{{5, 4}, {8, 2}, {2, 3}, {9, 5}, {0, 6}} : change;
    std::set<size_t> every_prefix;
    for (size_t m = 0; m <= order.size(); ++m) every_prefix.insert(m);
    ExpectPrefixesOf(Script{change, spill_every}, order, every_prefix);
  }
}

// Pages next to each other both in the caller's order and in the file go in
// one write, in that order: the file holds the writes up to the end of such
// a run or before its start, never part of it, and never a later page early.
TEST_F(JournalTest, ARunOfConsecutivePagesIsWrittenWholeInTheCallersOrder) {
  // Runs 3-5, 2, 8-9 (appended), 1 and 6.
  const Change change = {{3, 1}, {4, 2}, {5, 3}, {2, 4}, {8, 5}, {9, 6}, {1, 7}, {6, 8}};
  ExpectPrefixesOf(Script{change}, change, {0, 3, 4, 6, 7, 8});
}

void JournalTest::ExpectPrefixesOf(const Script& script, const Change& order,
                                   const std::set<size_t>& prefixes) {
  SCOPED_TRACE(script.spill_every ? "with spills" : "without spills");
  std::set<size_t> prefixes_seen;
  for (int k = 1; k < 100; ++k) {
    WriteFile(db_path_, InitialFile());
    CrashEnd result = CrashingWriter({script}, {}, false, k);
    if (!result.killed) break;
    const Bytes seen = ReadFile(db_path_);
    bool matched = false;
    for (size_t m = 0; m <= order.size() && !matched; ++m) {
      if (seen == Apply(InitialFile(), Change(order.begin(), order.begin() + static_cast<long>(m)))) {
        prefixes_seen.insert(m);
        matched = true;
      }
    }
    EXPECT_TRUE(matched) << "killed at write " << k << ": pages out of order";
    RecoverHotJournal(db_path_, kPageSize);
  }
  EXPECT_EQ(prefixes_seen, prefixes);
}

// A writer killed at its k-th write or sync, for every k until one run
// completes: after recovery the file is, byte for byte, the state before or
// after the change it was in. A power cut also loses writes not yet synced,
// all of them or some, as the seed picks.
struct CrashCase {
  const char* name;
  bool at_sync;
  testing::FaultPlan crash;
};

class JournalCrashTest : public JournalTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(JournalCrashTest, RecoveryLeavesTheStateBeforeOrAfterTheInterruptedChange) {
  const CrashCase& c = GetParam();
  const std::vector<Script> scripts = {
      {kRewriteAndGrow},
      {{{11, 5}, {10, 6}, {0, 7}, {8, 8}}},  // appends out of order, rewrites an appended page
      {{{3, 9}, {1, 10}, {3, 11}}},          // a page written twice
      {kSpillingChange, kSpillEvery},        // killed between spills, in one, or in the commit
      {{{12, 12}, {13, 13}, {3, 14}}, 2},    // a first spill that only appends
  };
  std::vector<Bytes> states = {InitialFile()};
  for (const Script& script : scripts) states.push_back(Apply(states.back(), script.change));

  int torn_before_recovery = 0;
  int killed_in_spilling_change = 0;
  bool completed = false;
  for (int k = 1; k < 500 && !completed; ++k) {
    WriteFile(db_path_, states[0]);
    CrashEnd result = CrashingWriter(scripts, c.crash, c.at_sync, k);
    if (!result.killed) {
      ASSERT_EQ(result.exit_code, 0) << "k=" << k;
      EXPECT_EQ(ReadFile(db_path_), states.back());
      completed = true;
    } else {
      ASSERT_GT(result.scripts_begun, 0u);
      const size_t j = result.scripts_begun - 1;
      if (scripts[j].spill_every != 0) ++killed_in_spilling_change;
      const Bytes before = ReadFile(db_path_);
      if (before != states[j] && before != states[j + 1]) ++torn_before_recovery;
      RecoverHotJournal(db_path_, kPageSize);
      const Bytes after = ReadFile(db_path_);
      EXPECT_TRUE(after == states[j] || after == states[j + 1])
          << "killed at " << (c.at_sync ? "sync " : "write ") << k << " during change " << j;
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"}) << "k=" << k;
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(killed_in_spilling_change, 5);
  // Kills between database writes really did leave mixed files to repair.
  if (!c.at_sync && !c.crash.power_cut) {
    EXPECT_GT(torn_before_recovery, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    KilledAt, JournalCrashTest,
    ::testing::Values(CrashCase{"Write", false, {}}, CrashCase{"Sync", true, {}},
                      CrashCase{"WriteLosingAllUnsynced", false, {.power_cut = true}},
                      CrashCase{"WriteLosingSomeUnsynced", false, {.power_cut = true, .power_cut_seed = 1}},
                      CrashCase{"WriteLosingOthers", false, {.power_cut = true, .power_cut_seed = 0x9E3779B9}},
                      CrashCase{"SyncLosingAllUnsynced", true, {.power_cut = true}},
                      CrashCase{"SyncLosingSomeUnsynced", true, {.power_cut = true, .power_cut_seed = 1}},
                      CrashCase{"SyncLosingOthers", true, {.power_cut = true, .power_cut_seed = 0x9E3779B9}}),
    [](const auto& param) { return std::string(param.param.name); });

// The k-th read, write or sync fails (once, or from then on), for every k
// until a change gets through: the call reports an I/O error and, after the
// next recovery, the file is as before; a change that gets through is whole.
struct FaultCase {
  const char* name;
  int testing::FaultPlan::*counter;
  bool persistent;
};

class JournalFaultTest : public JournalTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  void RunFaultsThrough(const FaultCase& c, const Script& script);
};

TEST_P(JournalFaultTest, AFailedChangeLeavesTheOldState) {
  const FaultCase& c = GetParam();
  for (const Script& script : {Script{kRewriteAndGrow}, Script{kSpillingChange, kSpillEvery}})
    RunFaultsThrough(c, script);
}

void JournalFaultTest::RunFaultsThrough(const FaultCase& c, const Script& script) {
  SCOPED_TRACE(script.spill_every ? "spilling change" : "change without spills");
  const Bytes before = InitialFile();
  const Bytes after = Apply(before, script.change);
  int failures = 0;
  for (int k = 1;; ++k) {
    ASSERT_LT(k, 200) << "the change never got through";
    WriteFile(db_path_, before);
    bool failed = false;
    int calls = 0;
    {
      testing::FaultPlan plan{.persistent = c.persistent};
      plan.*c.counter = k;
      testing::ArmFaults(plan);
      try {
        RunChange(script.change, script.spill_every);
      } catch (const Error& e) {
        failed = true;
        EXPECT_EQ(e.kind(), ErrorKind::kIo) << "k=" << k << ": " << e.what();
      }
      const testing::FaultCounters counters = testing::FaultCountersSinceArm();
      calls = c.counter == &testing::FaultPlan::fail_read_at    ? counters.reads
              : c.counter == &testing::FaultPlan::fail_write_at ? counters.writes
                                                           : counters.syncs;
      testing::DisarmFaults();
    }
    if (failed) ++failures;
    if (failed && !c.persistent) {
      // A single failure is undone at once.
      EXPECT_EQ(ReadFile(db_path_), before) << "k=" << k;
      EXPECT_FALSE(os::CurrentEnv().Exists(JournalPath())) << "k=" << k;
    }
    RecoverHotJournal(db_path_, kPageSize);
    EXPECT_EQ(ReadFile(db_path_), failed ? before : after) << "k=" << k;
    EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"}) << "k=" << k;
    if (!failed && calls < k) break;
  }
  EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, JournalFaultTest,
    ::testing::Values(FaultCase{"ReadOnce", &testing::FaultPlan::fail_read_at, false},
                      FaultCase{"ReadFromThenOn", &testing::FaultPlan::fail_read_at, true},
                      FaultCase{"WriteOnce", &testing::FaultPlan::fail_write_at, false},
                      FaultCase{"WriteFromThenOn", &testing::FaultPlan::fail_write_at, true},
                      FaultCase{"SyncOnce", &testing::FaultPlan::fail_sync_at, false},
                      FaultCase{"SyncFromThenOn", &testing::FaultPlan::fail_sync_at, true}),
    [](const auto& param) { return std::string(param.param.name); });

// A spill and a commit that each journal hundreds of original images, more
// than one write of the journal takes: a write that fails anywhere leaves the
// old file at once, and a writer killed at any write (also by a power cut)
// leaves, after recovery, the file before or after the change.
TEST_F(JournalTest, ManyRecordsInOneSpillUndoFromAnyWriteThatFails) {
  constexpr uint32_t kPages = 700;
  Bytes before = InitialFile();
  for (uint32_t p = kInitialPages; p < kPages; ++p) {
    const Bytes image = PageImage(2000 + p);
    before.insert(before.end(), image.begin(), image.end());
  }
  Change change;
  for (uint32_t p = 0; p < kPages; ++p) change.push_back({p, 3000 + p});
  change.push_back({5, 9000});    // spilled already
  change.push_back({450, 9001});  // written twice before the commit
  change.push_back({kPages, 9002});
  const Script script{change, 400};
  const Bytes after = Apply(before, change);

  int failures = 0;
  for (int k = 1;; ++k) {
    ASSERT_LT(k, 100) << "the change never got through";
    WriteFile(db_path_, before);
    testing::ArmFaults({.fail_write_at = k});
    bool failed = false;
    try {
      RunChange(script.change, script.spill_every);
    } catch (const Error& e) {
      failed = true;
      EXPECT_EQ(e.kind(), ErrorKind::kIo) << "k=" << k << ": " << e.what();
    }
    testing::DisarmFaults();
    EXPECT_TRUE(ReadFile(db_path_) == (failed ? before : after)) << "write " << k;
    EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"}) << "write " << k;
    if (!failed) break;
    ++failures;
  }
  EXPECT_GT(failures, 0);

  const testing::FaultPlan crashes[] = {{}, {.power_cut = true}, {.power_cut = true, .power_cut_seed = 5}};
  for (const testing::FaultPlan& crash : crashes) {
    for (int k = 1;; ++k) {
      ASSERT_LT(k, 100) << "the change never got through";
      WriteFile(db_path_, before);
      const CrashEnd result = CrashingWriter({script}, crash, false, k);
      if (!result.killed) {
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_TRUE(ReadFile(db_path_) == after);
        break;
      }
      RecoverHotJournal(db_path_, kPageSize);
      const Bytes recovered = ReadFile(db_path_);
      EXPECT_TRUE(recovered == before || recovered == after)
          << "killed at write " << k << (crash.power_cut ? " by a power cut" : "");
      EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"}) << "write " << k;
    }
  }
}

// A sync fails and, from some later write on, every write fails as well, for
// every pair of places: the file always ends in the state the error names,
// the old one unless the error says the change stays.
TEST_F(JournalTest, ASyncFailureThenWriteFailuresEndInTheStateTheErrorNames) {
  for (const Script& script : {Script{kRewriteAndGrow}, Script{kSpillingChange, kSpillEvery}})
    RunSyncThenWriteFailures(script);
}

void JournalTest::RunSyncThenWriteFailures(const Script& script) {
  SCOPED_TRACE(script.spill_every ? "spilling change" : "change without spills");
  const Bytes before = InitialFile();
  const Bytes after = Apply(before, script.change);
  int kept_after_error = 0;
  for (int sync = 1; sync <= 10; ++sync) {
    for (int write = 1; write <= 24; ++write) {
      WriteFile(db_path_, before);
      testing::ArmFaults({.fail_write_at = write, .fail_sync_at = sync, .persistent = true});
      std::optional<std::string> error;
      try {
        RunChange(script.change, script.spill_every);
      } catch (const Error& e) {
        error = e.what();
      }
      testing::DisarmFaults();
      RecoverHotJournal(db_path_, kPageSize);
      const bool stays = !error || error->find("stays in the file") != std::string::npos;
      if (error && stays) ++kept_after_error;
      EXPECT_EQ(ReadFile(db_path_), stays ? after : before)
          << "sync " << sync << ", write " << write << ": " << error.value_or("no error");
      EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"});
    }
  }
  EXPECT_GT(kept_after_error, 0);
}

TEST_F(JournalTest, AFullDiskFailsTheChangeAndLeavesTheOldState) {
  const struct {
    const char* name;
    uint64_t space_limit;
    Script script;
  } cases[] = {
      {"no room for the journal", 0, {kRewriteAndGrow}},
      {"room for one more page only", InitialFile().size() + kPageSize, {kRewriteAndGrow}},
      // The first spill appends page 8; the second cannot append page 9.
      {"full after a spill", InitialFile().size() + kPageSize, {kSpillingChange, kSpillEvery}},
  };
  for (const auto& c : cases) {
    WriteFile(db_path_, InitialFile());
    testing::ArmFaults({.no_space = true, .space_limit = c.space_limit});
    try {
      RunChange(c.script.change, c.script.spill_every);
      ADD_FAILURE() << c.name << ": the change got through";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kDiskFull) << c.name;
      EXPECT_NE(std::string(e.what()).find("No space left"), std::string::npos) << e.what();
    }
    testing::DisarmFaults();
    EXPECT_EQ(ReadFile(db_path_), InitialFile()) << c.name;
    EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"}) << c.name;
  }
}

// A journal that is not whole was never durable, so the database was not
// touched: recovery must remove it and change nothing, not undo part of it.
// The database here is left half written on purpose, so that undoing any
// part of the journal would show.
TEST_F(JournalTest, ATornOrForeignJournalIsIgnored) {
  const Change change = {{1, 1}, {3, 2}, {8, 3}};
  const Bytes half_written = Apply(InitialFile(), {{1, 1}});
  Bytes journal_bytes;
  for (int k = 1; k < 50 && journal_bytes.empty(); ++k) {
    WriteFile(db_path_, InitialFile());
    ASSERT_TRUE(CrashingWriter({Script{change}}, {}, false, k).killed);
    if (ReadFile(db_path_) == half_written) journal_bytes = ReadFile(JournalPath());
    else RecoverHotJournal(db_path_, kPageSize);
  }
  ASSERT_FALSE(journal_bytes.empty()) << "no kill left the first page written alone";

  const size_t first_record = journal::kHeaderSize;
  const struct {
    const char* name;
    std::function<void(Bytes&)> damage;
    bool undoes;
  } cases[] = {
      {"intact (undone)", [](Bytes&) {}, true},
      {"empty", [](Bytes& j) { j.clear(); }, false},
      {"header cut short", [](Bytes& j) { j.resize(20); }, false},
      {"records missing", [&](Bytes& j) { j.resize(first_record); }, false},
      {"last record cut short", [](Bytes& j) { j.pop_back(); }, false},
      {"wrong magic", [](Bytes& j) { j[0] ^= 0x20; }, false},
      {"header field changed", [](Bytes& j) { j[12] ^= 0x01; }, false},
      {"header zeroed (change complete)",
       [&](Bytes& j) { std::fill(j.begin(), j.begin() + first_record, 0); }, false},
      {"record page number changed", [&](Bytes& j) { j[first_record] ^= 0x04; }, false},
      {"byte of the first image changed", [&](Bytes& j) { j[first_record + 8 + 100] ^= 0x01; }, false},
      {"byte of the last image changed", [](Bytes& j) { j.back() ^= 0x80; }, false},
      {"garbage",
       [](Bytes& j) {
         for (size_t i = 0; i < j.size(); ++i) j[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
       },
       false},
  };
  for (const auto& c : cases) {
    Bytes damaged = journal_bytes;
    c.damage(damaged);
    WriteFile(db_path_, half_written);
    WriteFile(JournalPath(), damaged);
    RecoverHotJournal(db_path_, kPageSize);
    EXPECT_EQ(ReadFile(db_path_), c.undoes ? InitialFile() : half_written) << c.name;
    EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"}) << c.name;
  }

  // A journal for another page size is not applied to this file, nor dropped.
  WriteFile(db_path_, half_written);
  WriteFile(JournalPath(), journal_bytes);
  try {
    RecoverHotJournal(db_path_, 2048);
    ADD_FAILURE() << "a journal of 4096-byte pages was applied to 2048-byte pages";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kDamaged) << e.what();
  }
  EXPECT_EQ(ReadFile(db_path_), half_written);
  EXPECT_EQ(ReadFile(JournalPath()), journal_bytes);
  RecoverHotJournal(db_path_, 0);  // the journal's own page size
  EXPECT_EQ(ReadFile(db_path_), InitialFile());
}

TEST_F(JournalTest, RecoveryWithoutAJournalCreatesNothing) {
  RecoverHotJournal(db_path_, kPageSize);
  EXPECT_EQ(ReadFile(db_path_), InitialFile());
  std::filesystem::remove(db_path_);
  RecoverHotJournal(db_path_, kPageSize);
  EXPECT_TRUE(Listing().empty());
}

TEST_F(JournalTest, RecoveryThatCannotWriteSaysSoAndKeepsTheJournal) {
  const Bytes journal_bytes(100, 0x5A);
  WriteFile(JournalPath(), journal_bytes);
  const struct {
    const char* name;
    std::function<void()> arrange;
    ErrorKind kind;
  } cases[] = {
      {"read-only file", [] { testing::ArmFaults({.read_only_media = true}); }, ErrorKind::kReadOnly},
      {"database missing", [&] { std::filesystem::remove(db_path_); }, ErrorKind::kFileNotFound},
  };
  for (const auto& c : cases) {
    c.arrange();
    try {
      RecoverHotJournal(db_path_, kPageSize);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("Sample.mdb"), std::string::npos) << e.what();
    }
    testing::DisarmFaults();
    EXPECT_EQ(ReadFile(JournalPath()), journal_bytes) << c.name;
  }
}

// A journal is hot only once its writer is gone: while the writer lives its
// journal is in use, and recovery must neither undo nor remove it.
TEST_F(JournalTest, TheJournalOfALiveWriterIsLeftAlone) {
  std::optional<testing::ChildProcess> writer;
  writer.emplace("live-writer", std::vector<std::string>{db_path_});
  ASSERT_TRUE(writer->WaitUntilReady());
  ASSERT_TRUE(os::CurrentEnv().Exists(JournalPath()));
  try {
    RecoverHotJournal(db_path_, kPageSize);
    ADD_FAILURE() << "recovered the journal of a live writer";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kInUse) << e.what();
  }
  EXPECT_TRUE(os::CurrentEnv().Exists(JournalPath()));

  writer.reset();  // the writer dies without cleaning up
  RecoverHotJournal(db_path_, kPageSize);
  EXPECT_EQ(ReadFile(db_path_), InitialFile());
  EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"});
}

TEST_F(JournalTest, AChangeCannotStartWhileAJournalAwaitsRecovery) {
  const Bytes journal_bytes(100, 0x5A);
  WriteFile(JournalPath(), journal_bytes);
  auto db = os::CurrentEnv().Open(db_path_, os::OpenMode::kReadWrite);
  try {
    WriteTransaction::Begin(*db, db_path_, kPageSize);
    ADD_FAILURE() << "started a change over a hot journal";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kUnsupported) << e.what();
  }
  EXPECT_EQ(ReadFile(JournalPath()), journal_bytes);
  EXPECT_EQ(ReadFile(db_path_), InitialFile());
}

// The journal holds copies of the database's pages: it is exactly as
// private as the database, from the moment it exists. Seen after the writer
// is killed at each write, with the journal still on disk.
TEST_F(JournalTest, TheJournalOfAPrivateDatabaseIsPrivateToo) {
  if (!kPosixFiles) GTEST_SKIP() << "files on Windows take their folder's access list";
  for (const int mode : {0600, 0640}) {
    SCOPED_TRACE(mode);
    size_t seen = 0;
    for (int k = 1; k < 100; ++k) {
      WriteFile(db_path_, InitialFile());
      ASSERT_EQ(::chmod(db_path_.c_str(), static_cast<::mode_t>(mode)), 0);
      const CrashEnd result = CrashingWriter({Script{kRewriteAndGrow}}, {}, false, k);
      if (!result.killed) break;
      struct stat st;
      if (::stat(JournalPath().c_str(), &st) == 0) {
        ++seen;
        EXPECT_EQ(static_cast<int>(st.st_mode & 0777), mode) << "killed at write " << k;
      }
      RecoverHotJournal(db_path_, kPageSize);
    }
    EXPECT_GT(seen, 0u);
  }
}

// Something planted where the journal goes, a link to another file or one
// that leads nowhere, is never written through: the change fails, saying
// so, and the link's target and the database stay as they were.
TEST_F(JournalTest, ALinkPlantedAtTheJournalPathFailsTheChangeAndIsNotFollowed) {
  if (!kPosixFiles) GTEST_SKIP() << "planting symbolic links needs POSIX files";
  const std::string target = db_path_ + ".target";
  const Bytes target_bytes(64, 0x42);
  for (const bool target_exists : {false, true}) {
    SCOPED_TRACE(target_exists ? "link to a file" : "dangling link");
    WriteFile(db_path_, InitialFile());
    std::filesystem::remove(target);
    if (target_exists) WriteFile(target, target_bytes);
    std::filesystem::remove(JournalPath());
    std::filesystem::create_symlink(target, JournalPath());
    try {
      RunChange(kRewriteAndGrow);
      ADD_FAILURE() << "the change went through the link";
    } catch (const Error& e) {
      EXPECT_TRUE(e.kind() == ErrorKind::kExists || e.kind() == ErrorKind::kUnsupported)
          << e.what();
      EXPECT_NE(std::string(e.what()).find(JournalPath()), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(db_path_), InitialFile());
    EXPECT_TRUE(std::filesystem::is_symlink(JournalPath()));
    if (target_exists) {
      EXPECT_EQ(ReadFile(target), target_bytes);
    } else {
      EXPECT_FALSE(std::filesystem::exists(target));
    }
  }
  std::filesystem::remove(JournalPath());
  std::filesystem::remove(target);
}

}  // namespace
}  // namespace jet
