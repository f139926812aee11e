#include "jet/storage/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "jet/base/error.h"
#include "jet/storage/journal_file.h"
#include "jet/storage/journal_overlay.h"
#include "tests/jet/page_file_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_env.h"
#include "util/crc32.h"
#include "util/little_endian.h"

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
  auto db = testing::FaultInjectingEnv().Open(db_path, os::OpenMode::kReadWrite);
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
// args[4] picks (and tearing them into sectors when args[3] is 2). It runs the scripts args[5...]
// one after the other, and tells the parent as it begins each one (SignalReady once per script).
// args[1] "torn-write" kills it in the middle of that write.
int CrashingWriterRole(const std::vector<std::string>& args) {
  testing::FaultPlan crash{.crash_instead = true,
                           .power_cut = args.at(3) != "0",
                           .power_cut_seed = static_cast<uint32_t>(std::stoul(args.at(4))),
                           .torn_sectors = args.at(3) == "2",
                           .torn_write = args.at(1) == "torn-write"};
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
  auto db = testing::FaultInjectingEnv().Open(args.at(0), os::OpenMode::kReadWrite);
  auto tx = WriteTransaction::Begin(*db, args.at(0), kPageSize);
  tx->WritePage(1, PageImage(1));
  testing::SignalReady();
  testing::WaitForRelease();
  std::_Exit(0);
}

// The recovery of args[0] killed at its args[1]-th write: by a power cut when
// args[2] is not 0, losing the writes its seed args[3] picks, tearing them
// into sectors when args[2] is 2.
int CrashingRecoveryRole(const std::vector<std::string>& args) {
  testing::ArmFaults({.fail_write_at = std::stoi(args.at(1)),
                      .crash_instead = true,
                      .power_cut = args.at(2) != "0",
                      .power_cut_seed = static_cast<uint32_t>(std::stoul(args.at(3))),
                      .torn_sectors = args.at(2) == "2"});
  RecoverHotJournal(testing::FaultInjectingEnv(), args.at(0), kPageSize);
  return 0;
}

const bool kRoles = testing::RegisterChildRole("crashing-writer", &CrashingWriterRole) &&
                    testing::RegisterChildRole("live-writer", &LiveWriter) &&
                    testing::RegisterChildRole("crashing-recovery", &CrashingRecoveryRole);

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
  void ExpectPrefixesOf(const Script& script, const Change& order,
                        const std::set<size_t>& prefixes);

  // Runs `changes` in a child that is killed at its k-th write, or its k-th
  // sync with `at_sync`; `crash` says how (a plain kill, or a power cut).
  CrashEnd CrashingWriter(const std::vector<Script>& scripts, const testing::FaultPlan& crash,
                          bool at_sync, int k) {
    std::vector<std::string> args = {db_path_,
                                     at_sync            ? "sync"
                                     : crash.torn_write ? "torn-write"
                                                        : "write",
                                     std::to_string(k),
                                     crash.torn_sectors ? "2"
                                     : crash.power_cut  ? "1"
                                                        : "0",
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

// A journal as the engine wrote them before journals knew their database
// ("JETRBJ01"): the header, then fixed records of the page number, the
// CRC-32 of the salt, the page number and the image, and the image. Built
// byte by byte here, so that such journals left on disk stay recoverable.
Bytes V1Journal(uint64_t original_size, uint64_t salt,
                const std::vector<std::pair<uint32_t, Bytes>>& records) {
  Bytes out(journal::kHeaderSize);
  const std::string magic = "JETRBJ01";
  std::copy(magic.begin(), magic.end(), out.begin());
  util::StoreU32(&out[8], kPageSize);
  util::StoreU64(&out[12], original_size);
  util::StoreU32(&out[20], static_cast<uint32_t>(records.size()));
  util::StoreU64(&out[24], salt);
  util::StoreU32(&out[32], util::Crc32(std::span(out).first(32)));
  for (const auto& [page, image] : records) {
    uint8_t head[8];
    uint8_t salt_bytes[8];
    util::StoreU64(salt_bytes, salt);
    util::StoreU32(head, page);
    util::StoreU32(head + 4,
                   util::Crc32(image, util::Crc32(std::span(head, 4), util::Crc32(salt_bytes))));
    out.insert(out.end(), head, head + 8);
    out.insert(out.end(), image.begin(), image.end());
  }
  return out;
}

// The bytes of a header and of both kinds of record are the layout of
// journals on disk: a journal the engine left behind must undo the same with
// the next version.
TEST(JournalFormatTest, HeaderAndRecordBytesStayAsJournalsOnDiskHoldThem) {
  const journal::Header header{
      .page_size = 4096, .original_size = 0x12345, .record_count = 3, .salt = 0x0123456789ABCDEFu};
  const Bytes expected_header = {'J',  'E',  'T',  'R',  'B',  'J',  '0',  '2',  0x00, 0x10, 0x00,
                                 0x00, 0x45, 0x23, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
                                 0x00, 0x00, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
  const std::array<uint8_t, journal::kHeaderSize> encoded = journal::EncodeHeader(header);
  EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + 32), expected_header);
  EXPECT_EQ(util::LoadU32(&encoded[32]), util::Crc32(std::span(encoded).first(32)));
  ASSERT_TRUE(journal::DecodeHeader(encoded).has_value());
  EXPECT_EQ(journal::DecodeHeader(encoded)->version, journal::Version::kV2);

  Bytes image(4096);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
  Bytes record;
  journal::AppendOriginal(header, 7, image, record);
  ASSERT_EQ(record.size(), 16u + 4096u);
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 12),
            (Bytes{0x01, 0, 0, 0, 0x07, 0, 0, 0, 0x00, 0x10, 0, 0}));
  uint8_t salt_bytes[8];
  util::StoreU64(salt_bytes, header.salt);
  EXPECT_EQ(util::LoadU32(&record[12]),
            util::Crc32(image, util::Crc32(std::span(record).first(12), util::Crc32(salt_bytes))));
  EXPECT_EQ(Bytes(record.begin() + 16, record.end()), image);

  // The writes: the largest size, then each page with its sectors' checks.
  std::vector<uint32_t> checks;
  journal::AppendSectorChecks(image, checks);
  ASSERT_EQ(checks.size(), 8u);
  EXPECT_EQ(checks[1], util::Crc32(std::span(image).subspan(512, 512)));
  Bytes writes;
  journal::AppendWrites(header, 0x20000, std::vector<uint32_t>{7}, checks, writes);
  ASSERT_EQ(writes.size(), 16u + 8u + 4u + 32u);
  EXPECT_EQ(Bytes(writes.begin(), writes.begin() + 12),
            (Bytes{0x02, 0, 0, 0, 0x01, 0, 0, 0, 44, 0, 0, 0}));
  EXPECT_EQ(util::LoadU64(&writes[16]), 0x20000u);
  EXPECT_EQ(util::LoadU32(&writes[24]), 7u);
  EXPECT_EQ(util::LoadU32(&writes[28 + 4]), checks[1]);
}

// A spill after the first appends its records without writing the header
// again: those past the header's count are taken as long as they check, and
// the first that fails ends them, however whole the records after it are.
TEST_F(JournalTest, RecordsPastTheHeadersCountCountUpToTheFirstThatFailsItsCheck) {
  const std::string path = journal::JournalPathFor(db_path_);
  const journal::Header header{
      .page_size = kPageSize, .original_size = kPageSize * 10, .record_count = 1, .salt = 42};
  {
    auto file = testing::FaultInjectingEnv().CreateNew(path, db_path_);
    file->WriteAt(0, journal::EncodeHeader(header));
    Bytes records;
    for (uint32_t i = 0; i < 5; ++i) {
      const size_t start = records.size();
      journal::AppendOriginal(header, i + 1, PageImage(i), records);
      if (i == 3) records[start + 100] ^= 1;  // torn
    }
    file->WriteAt(journal::kHeaderSize, records);
  }
  auto file = testing::FaultInjectingEnv().Open(path, os::OpenMode::kReadOnly);
  const journal::Reading read = journal::ReadJournal(*file);
  ASSERT_EQ(read.state, journal::State::kWhole);
  EXPECT_EQ(read.contents.originals.size(), 3u);
  file.reset();
  testing::FaultInjectingEnv().Remove(path);
}

TEST_F(JournalTest, CommitWritesThePagesGrowsTheFileAndLeavesNothingBehind) {
  RunChange(kRewriteAndGrow);
  EXPECT_EQ(ReadFile(db_path_), Apply(InitialFile(), kRewriteAndGrow));
  EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"});
}

TEST_F(JournalTest, APageWrittenTwiceKeepsItsLastImage) {
  auto db = testing::FaultInjectingEnv().Open(db_path_, os::OpenMode::kReadWrite);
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
        auto db = testing::FaultInjectingEnv().Open(db_path_, os::OpenMode::kReadWrite);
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
      auto db = testing::FaultInjectingEnv().Open(db_path_, os::OpenMode::kReadWrite);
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
    ASSERT_TRUE(testing::FaultInjectingEnv().Exists(JournalPath())) << explicit_rollback;
    RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
    EXPECT_EQ(ReadFile(db_path_), InitialFile()) << explicit_rollback;
    EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"}) << explicit_rollback;
  }
}

TEST_F(JournalTest, MisuseIsRefusedWithoutTouchingTheFile) {
  auto db = testing::FaultInjectingEnv().Open(db_path_, os::OpenMode::kReadWrite);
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
      if (seen ==
          Apply(InitialFile(), Change(order.begin(), order.begin() + static_cast<long>(m)))) {
        prefixes_seen.insert(m);
        matched = true;
      }
    }
    EXPECT_TRUE(matched) << "killed at write " << k << ": pages out of order";
    RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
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

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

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
      RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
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
    ::testing::Values(
        CrashCase{"Write", false, {}}, CrashCase{"Sync", true, {}},
        CrashCase{"WriteLosingAllUnsynced", false, {.power_cut = true}},
        CrashCase{"WriteLosingSomeUnsynced", false, {.power_cut = true, .power_cut_seed = 1}},
        CrashCase{"WriteLosingOthers", false, {.power_cut = true, .power_cut_seed = 0x9E3779B9}},
        CrashCase{"SyncLosingAllUnsynced", true, {.power_cut = true}},
        CrashCase{"SyncLosingSomeUnsynced", true, {.power_cut = true, .power_cut_seed = 1}},
        CrashCase{"SyncLosingOthers", true, {.power_cut = true, .power_cut_seed = 0x9E3779B9}},
        CrashCase{"WriteTearingSectors",
                  false,
                  {.power_cut = true, .power_cut_seed = 1, .torn_sectors = true}},
        CrashCase{"WriteTearingOtherSectors",
                  false,
                  {.power_cut = true, .power_cut_seed = 0x9E3779B9, .torn_sectors = true}},
        CrashCase{"SyncTearingSectors",
                  true,
                  {.power_cut = true, .power_cut_seed = 1, .torn_sectors = true}},
        CrashCase{"InTheMiddleOfAWrite", false, {.torn_write = true}},
        CrashCase{"InTheMiddleOfAWriteLosingSomeUnsynced",
                  false,
                  {.power_cut = true, .power_cut_seed = 1, .torn_write = true}}),
    [](const auto& param) { return std::string(param.param.name); });

// A second cut, in the recovery itself: after a change is killed at each of
// its writes (also by a power cut that tears sectors), its recovery is
// killed at each of its own writes in turn, by a kill or a power cut. The
// journal still belongs to what the broken recovery left, and the next
// recovery ends exactly as one uninterrupted recovery of the first cut.
TEST_F(JournalTest, ARecoveryCutShortEndsAsOneThatWasNot) {
  const Script script{kSpillingChange, kSpillEvery};
  const Bytes before = InitialFile();
  const Bytes after = Apply(before, script.change);
  const testing::FaultPlan first_cuts[] = {
      {}, {.power_cut = true, .power_cut_seed = 1, .torn_sectors = true}};
  const testing::FaultPlan second_cuts[] = {
      {}, {.power_cut = true}, {.power_cut = true, .power_cut_seed = 3, .torn_sectors = true}};
  int double_cuts = 0;
  for (const testing::FaultPlan& first : first_cuts) {
    for (int k = 1; k < 100; ++k) {
      WriteFile(db_path_, before);
      if (!CrashingWriter({script}, first, false, k).killed) break;
      if (!std::filesystem::exists(JournalPath())) continue;
      const Bytes db_cut = ReadFile(db_path_);
      const Bytes journal_cut = ReadFile(JournalPath());
      RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
      const Bytes expected = ReadFile(db_path_);
      ASSERT_TRUE(expected == before || expected == after) << "k=" << k;
      for (const testing::FaultPlan& second : second_cuts) {
        for (int j = 1; j < 100; ++j) {
          SCOPED_TRACE("change killed at write " + std::to_string(k) + ", its recovery at write " +
                       std::to_string(j) + (second.power_cut ? " by a power cut" : ""));
          WriteFile(db_path_, db_cut);
          WriteFile(JournalPath(), journal_cut);
          testing::ChildProcess recovery("crashing-recovery",
                                         {db_path_, std::to_string(j),
                                          second.torn_sectors ? "2"
                                          : second.power_cut  ? "1"
                                                              : "0",
                                          std::to_string(second.power_cut_seed)});
          const testing::ChildEnd end = recovery.Finish();
          if (!end.killed) {
            EXPECT_EQ(end.exit_code, 0);
            EXPECT_TRUE(ReadFile(db_path_) == expected);
            break;
          }
          ++double_cuts;
          RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
          EXPECT_TRUE(ReadFile(db_path_) == expected);
          EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"});
        }
      }
    }
  }
  std::cout << "[ cuts     ] " << double_cuts << " recoveries cut short, each recovered again\n";
  EXPECT_GT(double_cuts, 20);
}

// The k-th read, write or sync fails (once, or from then on), for every k
// until a change gets through: the call reports an I/O error and, after the
// next recovery, the file is as before; a change that gets through is whole.
struct FaultCase {
  const char* name;
  int testing::FaultPlan::*counter;
  bool persistent;
  bool torn_write = false;  // the failing write gets part of its data in first
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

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
      testing::FaultPlan plan{.persistent = c.persistent, .torn_write = c.torn_write};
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
      EXPECT_FALSE(testing::FaultInjectingEnv().Exists(JournalPath())) << "k=" << k;
    }
    RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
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
                      FaultCase{"WriteCutShort", &testing::FaultPlan::fail_write_at, false, true},
                      FaultCase{"SyncOnce", &testing::FaultPlan::fail_sync_at, false},
                      FaultCase{"SyncFromThenOn", &testing::FaultPlan::fail_sync_at, true}),
    [](const auto& param) { return std::string(param.param.name); });

// A spill and a commit that each journal hundreds of original images, more
// than one write of the journal takes: a write that fails anywhere, also
// after it got part of its data in, leaves the old file at once, and a
// writer killed at any write or in the middle of one (also by a power cut)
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

  for (bool torn_write : {false, true}) {
    int failures = 0;
    for (int k = 1;; ++k) {
      ASSERT_LT(k, 100) << "the change never got through";
      WriteFile(db_path_, before);
      testing::ArmFaults({.fail_write_at = k, .torn_write = torn_write});
      bool failed = false;
      try {
        RunChange(script.change, script.spill_every);
      } catch (const Error& e) {
        failed = true;
        EXPECT_EQ(e.kind(), ErrorKind::kIo) << "k=" << k << ": " << e.what();
      }
      testing::DisarmFaults();
      EXPECT_TRUE(ReadFile(db_path_) == (failed ? before : after))
          << "write " << k << (torn_write ? " cut short" : "");
      EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"}) << "write " << k;
      if (!failed) break;
      ++failures;
    }
    EXPECT_GT(failures, 0);
  }

  const testing::FaultPlan crashes[] = {
      {},
      {.power_cut = true},
      {.power_cut = true, .power_cut_seed = 5},
      {.torn_write = true},
      {.power_cut = true, .power_cut_seed = 5, .torn_write = true}};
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
      RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
      const Bytes recovered = ReadFile(db_path_);
      EXPECT_TRUE(recovered == before || recovered == after)
          << "killed at write " << k << (crash.torn_write ? " in its middle" : "")
          << (crash.power_cut ? " by a power cut" : "");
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
      RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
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

// A journal that is not whole was never durable, unless the database shows
// that its change had begun: beside an untouched database such a journal is
// removed and nothing changed; beside a database its change had begun to
// write (page 1 here) it is the only copy of what undoes the change, so both
// files stay and recovery refuses. Where the journal's own records cannot
// tell, the probe of the layers above decides.
TEST_F(JournalTest, AJournalThatIsNotWholeIsRemovedOnlyWhenTheDatabaseIsUntouched) {
  const Change change = {{1, 1}, {3, 2}, {8, 3}};
  const Bytes half_written = Apply(InitialFile(), {{1, 1}});
  Bytes journal_bytes;
  for (int k = 1; k < 50 && journal_bytes.empty(); ++k) {
    WriteFile(db_path_, InitialFile());
    ASSERT_TRUE(CrashingWriter({Script{change}}, {}, false, k).killed);
    if (ReadFile(db_path_) == half_written)
      journal_bytes = ReadFile(JournalPath());
    else
      RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
  }
  ASSERT_FALSE(journal_bytes.empty()) << "no kill left the first page written alone";

  enum Outcome { kUndone, kRemoved, kKept };
  const size_t first_record = journal::kHeaderSize;
  const size_t second_record = first_record + journal::kRecordHeaderSize + kPageSize;
  const struct {
    const char* name;
    std::function<void(Bytes&)> damage;
    Outcome untouched;  // beside the file before the change
    Outcome half;       // beside the file with page 1 written
  } cases[] = {
      {"intact", [](Bytes&) {}, kUndone, kUndone},
      {"empty", [](Bytes& j) { j.clear(); }, kRemoved, kRemoved},
      {"header zeroed (change complete)",
       [&](Bytes& j) { std::fill(j.begin(), j.begin() + first_record, 0); }, kRemoved, kRemoved},
      // The header's own damage leaves the journal nothing to compare with.
      {"header cut short", [](Bytes& j) { j.resize(20); }, kRemoved, kRemoved},
      {"wrong magic", [](Bytes& j) { j[0] ^= 0x20; }, kRemoved, kRemoved},
      {"header field changed", [](Bytes& j) { j[12] ^= 0x01; }, kRemoved, kRemoved},
      {"records missing", [&](Bytes& j) { j.resize(first_record); }, kRemoved, kRemoved},
      // The record of page 1 checks, and page 1 is no longer what it holds.
      {"last record cut short", [](Bytes& j) { j.pop_back(); }, kRemoved, kKept},
      {"byte of the second image changed",
       [&](Bytes& j) { j[second_record + journal::kRecordHeaderSize + 100] ^= 0x01; }, kRemoved,
       kKept},
      {"byte of the first image changed",
       [&](Bytes& j) { j[first_record + journal::kRecordHeaderSize + 100] ^= 0x01; }, kRemoved,
       kRemoved},
      {"garbage",
       [](Bytes& j) {
         for (size_t i = 0; i < j.size(); ++i) j[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
       },
       kRemoved, kRemoved},
  };
  const ChangeUnderWayProbe marked = [](os::File&) -> std::optional<std::string> {
    return "a definition is marked";
  };
  for (const auto& c : cases) {
    for (const bool half : {false, true}) {
      for (const bool with_probe : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (half ? ", half written" : ", untouched") +
                     (with_probe ? ", the probe finds a sign" : ""));
        Bytes damaged = journal_bytes;
        c.damage(damaged);
        const Bytes db_before = half ? half_written : InitialFile();
        WriteFile(db_path_, db_before);
        WriteFile(JournalPath(), damaged);
        Outcome expected = half ? c.half : c.untouched;
        // Only a journal with nothing to undo goes whatever the probe says.
        const bool nothing =
            damaged.empty() || c.name == std::string("header zeroed (change complete)");
        if (with_probe && expected == kRemoved && !nothing) expected = kKept;
        try {
          RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize, kDefaultLockWait,
                            with_probe ? marked : ChangeUnderWayProbe());
          EXPECT_NE(expected, kKept) << "a journal that cannot be read whole was dropped";
        } catch (const Error& e) {
          EXPECT_EQ(expected, kKept) << e.what();
          EXPECT_EQ(e.kind(), ErrorKind::kJournalUnreadable) << e.what();
          EXPECT_NE(std::string(e.what()).find("backup"), std::string::npos) << e.what();
        }
        if (expected == kKept) {
          EXPECT_EQ(ReadFile(db_path_), db_before);
          EXPECT_EQ(ReadFile(JournalPath()), damaged);
        } else {
          EXPECT_EQ(ReadFile(db_path_), expected == kUndone ? InitialFile() : db_before);
          EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"});
        }
      }
    }
  }
  std::filesystem::remove(JournalPath());

  // A journal for another page size is not applied to this file, nor dropped.
  WriteFile(db_path_, half_written);
  WriteFile(JournalPath(), journal_bytes);
  try {
    RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, 2048);
    ADD_FAILURE() << "a journal of 4096-byte pages was applied to 2048-byte pages";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kJournalForeign) << e.what();
  }
  EXPECT_EQ(ReadFile(db_path_), half_written);
  EXPECT_EQ(ReadFile(JournalPath()), journal_bytes);
  RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, 0);  // the journal's own page size
  EXPECT_EQ(ReadFile(db_path_), InitialFile());
}

// A complete journal beside a file its change cannot have left: another
// database, the file put back from a copy taken before an earlier change, a
// page rewritten since. Nothing is applied, nothing removed, and every way
// in refuses, saying the journal does not belong here. A state the change
// can have left, torn sectors of the pages it wrote included, is undone.
TEST_F(JournalTest, AJournalIsAppliedOnlyToTheDatabaseItWasMadeFor) {
  const Bytes earlier = InitialFile();
  // An earlier change edits page 1 too, as every change that allocates edits
  // the global map: the journal checks only the pages its own change wrote.
  const Change first = {{1, 40}, {4, 41}};
  const Bytes before = Apply(earlier, first);  // the state the killed change began from
  const Change change = {{8, 3}, {9, 4}, {1, 1}, {3, 2}};
  Bytes journal_bytes;
  Bytes half;
  for (int k = 1; k < 50 && journal_bytes.empty(); ++k) {
    WriteFile(db_path_, before);
    ASSERT_TRUE(CrashingWriter({Script{change}}, {}, false, k).killed);
    const Bytes seen = ReadFile(db_path_);
    if (seen.size() > before.size() && seen != Apply(before, change)) {
      journal_bytes = ReadFile(JournalPath());
      half = seen;
    } else {
      RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
    }
  }
  ASSERT_FALSE(journal_bytes.empty()) << "no kill left the file grown and half written";

  const auto torn = [&](const Bytes& file) {
    // Page 1 with its first sector new and the rest old, as a cut in the middle of its write leaves
    // it.
    Bytes t = file;
    const Bytes next = PageImage(1);
    std::copy(next.begin(), next.begin() + 512, t.begin() + kPageSize);
    std::copy(before.begin() + kPageSize + 512, before.begin() + 2 * kPageSize,
              t.begin() + kPageSize + 512);
    return t;
  };
  const struct {
    const char* name;
    Bytes db;
    bool belongs;
  } cases[] = {
      {"the half-written file", half, true},
      {"the file before the change", before, true},
      {"a page torn between its two images", torn(half), true},
      {"the copy taken before an earlier change", earlier, false},
      {"another database", Apply(before, {{3, 77}}), false},
      {"a page torn between its image and another",
       [&] {
         Bytes t = torn(half);
         t[kPageSize + 700] ^= 1;
         return t;
       }(),
       false},
      {"grown past the change's largest size", Apply(half, {{10, 5}}), false},
      {"shorter than before the change", Bytes(before.begin(), before.end() - kPageSize), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const int way : {0, 1, 2}) {
      WriteFile(db_path_, c.db);
      WriteFile(JournalPath(), journal_bytes);
      try {
        if (way == 0) RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
        if (way == 1) OpenForReading(testing::FaultInjectingEnv(), db_path_, kDefaultLockWait);
        if (way == 2) {
          // A file that may not be written: read through the journal.
          testing::ArmFaults({.read_only_media = true});
          const std::unique_ptr<os::File> file =
              OpenForReading(testing::FaultInjectingEnv(), db_path_, kDefaultLockWait);
          testing::DisarmFaults();
          if (c.belongs) {
            Bytes read(file->Size());
            read.resize(file->ReadAt(0, read));
            EXPECT_EQ(read, before);
          }
        }
        EXPECT_TRUE(c.belongs) << "way " << way << ": applied to a database it was not made for";
        if (way != 2) {
          EXPECT_EQ(ReadFile(db_path_), before) << "way " << way;
          EXPECT_FALSE(std::filesystem::exists(JournalPath())) << "way " << way;
        }
      } catch (const Error& e) {
        testing::DisarmFaults();
        EXPECT_FALSE(c.belongs) << "way " << way << ": " << e.what();
        EXPECT_EQ(e.kind(), ErrorKind::kJournalForeign) << e.what();
        EXPECT_NE(std::string(e.what()).find("Sample.mdb-journal does not belong to this database"),
                  std::string::npos)
            << e.what();
        EXPECT_EQ(ReadFile(db_path_), c.db) << "way " << way;
        EXPECT_EQ(ReadFile(JournalPath()), journal_bytes) << "way " << way;
      }
    }
  }
  std::filesystem::remove(JournalPath());
}

// Journals the engine wrote before they knew their database still undo
// their change; of the file they can only tell its size before the change.
TEST_F(JournalTest, AJournalOfTheEarlierLayoutIsStillRecovered) {
  const Bytes before = InitialFile();
  const Bytes page1(before.begin() + kPageSize, before.begin() + 2 * kPageSize);
  const Bytes page3(before.begin() + 3 * kPageSize, before.begin() + 4 * kPageSize);
  const Bytes journal_bytes = V1Journal(before.size(), 99, {{1, page1}, {3, page3}});
  const Bytes half = Apply(before, {{1, 1}, {8, 2}});
  WriteFile(db_path_, half);
  WriteFile(JournalPath(), journal_bytes);
  RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
  EXPECT_EQ(ReadFile(db_path_), before);
  EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"});

  // Beside a file shorter than the one it was made for, it is refused.
  const Bytes shorter(before.begin(), before.end() - kPageSize);
  WriteFile(db_path_, shorter);
  WriteFile(JournalPath(), journal_bytes);
  try {
    RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
    ADD_FAILURE() << "applied to a shorter file";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kJournalForeign) << e.what();
  }
  EXPECT_EQ(ReadFile(db_path_), shorter);
  EXPECT_EQ(ReadFile(JournalPath()), journal_bytes);
  std::filesystem::remove(JournalPath());
}

TEST_F(JournalTest, RecoveryWithoutAJournalCreatesNothing) {
  RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
  EXPECT_EQ(ReadFile(db_path_), InitialFile());
  std::filesystem::remove(db_path_);
  RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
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
      {"read-only file", [] { testing::ArmFaults({.read_only_media = true}); },
       ErrorKind::kReadOnly},
      {"database missing", [&] { std::filesystem::remove(db_path_); }, ErrorKind::kFileNotFound},
  };
  for (const auto& c : cases) {
    c.arrange();
    try {
      RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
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
  ASSERT_TRUE(testing::FaultInjectingEnv().Exists(JournalPath()));
  try {
    RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
    ADD_FAILURE() << "recovered the journal of a live writer";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kInUse) << e.what();
  }
  EXPECT_TRUE(testing::FaultInjectingEnv().Exists(JournalPath()));

  writer.reset();  // the writer dies without cleaning up
  RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
  EXPECT_EQ(ReadFile(db_path_), InitialFile());
  EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"});
}

TEST_F(JournalTest, AChangeCannotStartWhileAJournalAwaitsRecovery) {
  const Bytes journal_bytes(100, 0x5A);
  WriteFile(JournalPath(), journal_bytes);
  auto db = testing::FaultInjectingEnv().Open(db_path_, os::OpenMode::kReadWrite);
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
      RecoverHotJournal(testing::FaultInjectingEnv(), db_path_, kPageSize);
    }
    EXPECT_GT(seen, 0u);
  }
}

// Jet's limit: no change takes the file past 2,147,483,648 bytes. The file
// here is sparse, two pages short of the limit, so that nothing large is
// written. A change that would end a page past the limit is refused before
// that page reaches the file, and undone whole; one that ends exactly at the
// limit goes through; a file past the limit already takes no change.
TEST_F(JournalTest, NoChangeTakesTheFilePastJetsLimit) {
  constexpr uint64_t kLimit = uint64_t{1} << 31;
  constexpr uint32_t kLastPage = static_cast<uint32_t>(kLimit / kPageSize) - 1;
  const auto page_of = [&](uint32_t page) {
    auto db = testing::FaultInjectingEnv().Open(db_path_, os::OpenMode::kReadOnly);
    Bytes bytes(kPageSize);
    bytes.resize(db->ReadAt(uint64_t{page} * kPageSize, bytes));
    return bytes;
  };
  const auto sparse_file = [&](uint64_t size) {
    WriteFile(db_path_, InitialFile());
    std::filesystem::resize_file(db_path_, size);
  };
  for (const bool spill_first : {false, true}) {
    SCOPED_TRACE(spill_first ? "after a spill" : "in one commit");
    sparse_file(kLimit - 2 * kPageSize);
    const Bytes page1 = page_of(1);
    {
      auto db = testing::FaultInjectingEnv().Open(db_path_, os::OpenMode::kReadWrite);
      auto tx = WriteTransaction::Begin(*db, db_path_, kPageSize);
      tx->WritePage(1, PageImage(1));
      tx->WritePage(kLastPage - 1, PageImage(2));
      tx->WritePage(kLastPage, PageImage(3));
      if (spill_first) tx->Spill();
      try {
        tx->WritePage(kLastPage + 1, PageImage(4));
        ADD_FAILURE() << "a page past the limit was taken";
      } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::kTooLarge) << e.what();
        EXPECT_NE(std::string(e.what()).find("would be too large"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Compact it in Access"), std::string::npos)
            << e.what();
      }
    }  // abandoned: undone
    EXPECT_EQ(std::filesystem::file_size(db_path_), kLimit - 2 * kPageSize);
    EXPECT_EQ(page_of(1), page1);
    EXPECT_EQ(Listing(), std::vector<std::string>{"Sample.mdb"});
  }
  {
    auto db = testing::FaultInjectingEnv().Open(db_path_, os::OpenMode::kReadWrite);
    auto tx = WriteTransaction::Begin(*db, db_path_, kPageSize);
    tx->WritePage(kLastPage - 1, PageImage(2));
    tx->WritePage(kLastPage, PageImage(3));
    tx->Commit();
  }
  EXPECT_EQ(std::filesystem::file_size(db_path_), kLimit);
  EXPECT_EQ(page_of(kLastPage), PageImage(3));

  sparse_file(kLimit + kPageSize);
  auto db = testing::FaultInjectingEnv().Open(db_path_, os::OpenMode::kReadWrite);
  try {
    WriteTransaction::Begin(*db, db_path_, kPageSize);
    ADD_FAILURE() << "a change began on a file past the limit";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kTooLarge) << e.what();
  }
  db.reset();
  EXPECT_EQ(std::filesystem::file_size(db_path_), kLimit + kPageSize);
  std::filesystem::remove(db_path_);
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
