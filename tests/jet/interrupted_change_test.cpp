// A column type change killed part way, then read without writing it. With
// its journal beside it, every read-only open (the engine's own, `jet dump`,
// `jet verify`) must give the database as it was before the change, whether
// it may undo the change first or must read through the journal. With the
// journal lost, the half-changed file must fail the whole-file check unless
// it is, byte for byte, the file before or after the change.
//
// The change runs with a tiny spill budget, so that it writes the database
// many times before its commit: that is how a large change on a large file
// goes, and what leaves half states to find.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>

#include "jet/base/text.h"
#include "jet/database/database_check.h"
#include "jet/os/env.h"
#include "jet/sql/sql_execute.h"
#include "jet/storage/journal_file.h"
#include "tests/jet/change_series.h"
#include "tests/jet/db_test_util.h"
#include "tests/oracle/run_command.h"
#include "tests/support/crash_sweep.h"
#include "tests/support/fault_env.h"

namespace jet {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kTinySpillBudget = 20;

// Every row of every table, system tables included, as the engine reads them.
using Contents = std::map<std::u16string, std::vector<std::vector<Value>>>;

Contents ReadContents(const std::string& path) {
  auto db = Database::Open(path, {.env = &testing::FaultInjectingEnv()});
  Contents contents;
  for (const CatalogEntry& t : db->Tables()) {
    auto& rows = contents[t.name];
    db->ScanRows(db->ReadTableDef(t.id), [&](const Row& row) {
      rows.push_back(row.values);
      return true;
    });
  }
  return contents;
}

// For every k until the change gets through: a child runs `statement` on a
// copy of `before`, killed at its k-th write (or sync); `visit` sees the path
// of each killed state in turn. Returns the number of killed states.
int KillAtEvery(bool at_sync, const std::string& path, const Bytes& before,
                const std::u16string& statement,
                const std::function<void(const testing::CrashedRun&)>& visit) {
  return testing::KillAtEveryWrite(
      {.at_sync = at_sync, .max_k = 20000}, path, before,
      [&](const std::string& copy, const testing::FaultPlan& plan) {
        auto db = Database::Open(copy, {.writable = true,
                                        .spill_budget_pages = kTinySpillBudget,
                                        .env = &testing::FaultInjectingEnv()});
        testing::ArmFaults(plan);
        sql::Execute(*db, statement);
      },
      [&](const testing::CrashedRun& run) {
        // A run below got through: its later kills add nothing.
        if (run.killed && !run.after_a_complete_run) visit(run);
      });
}

class InterruptedChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::FixClock();
    path_ = testing::MutatedCopy("tavi/tavi-v5.mdb", "interrupted.mdb", [](Bytes&) {});
    testing::GrowOrderSub1(path_, 400);
    before_ = testing::ReadFileBytes(path_);
  }
  void TearDown() override { testing::DisarmFaults(); }

  // The file after the change, made without faults.
  Bytes After(const std::u16string& statement) {
    const std::string copy = path_ + ".after";
    testing::WriteFileBytes(copy, before_);
    {
      auto db = Database::Open(copy, {.writable = true,
                                      .spill_budget_pages = kTinySpillBudget,
                                      .env = &testing::FaultInjectingEnv()});
      sql::Execute(*db, statement);
    }
    return testing::ReadFileBytes(copy);
  }

  std::string path_;
  Bytes before_;
};

const std::u16string kToMemo = u"ALTER TABLE OrderSub1 ALTER COLUMN 送付先住所 MEMO";

TEST_F(InterruptedChangeTest, ReadOnlyOpensReadTheStateBeforeTheChange) {
  const Contents old_contents = ReadContents(path_);
  const std::string old_dump = [&] {
    const oracle::CommandResult r = oracle::RunCommand({JET_PROGRAM, "dump", path_});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.out;
  }();
  int half_states = 0;
  int visited = 0;
  const int kills = KillAtEvery(false, path_, before_, kToMemo, [&](const testing::CrashedRun& s) {
    const std::string journal_path = journal::JournalPathFor(s.copy);
    const Bytes half = testing::ReadFileBytes(s.copy);
    if (half == before_ || !testing::FaultInjectingEnv().Exists(journal_path)) return;
    ++half_states;
    // Every fourth state is read all three ways; reading is the slow part.
    if (half_states % 4 != 1) return;
    ++visited;
    SCOPED_TRACE("killed at write " + std::to_string(s.k));
    const Bytes journal_bytes = testing::ReadFileBytes(journal_path);

    // A file that may not be written: read through the journal, nothing written.
    testing::ArmFaults({.read_only_media = true});
    EXPECT_TRUE(ReadContents(s.copy) == old_contents);
    auto db = Database::Open(s.copy, {.env = &testing::FaultInjectingEnv()});
    EXPECT_TRUE(CheckDatabase(*db).ok());
    db.reset();
    testing::DisarmFaults();
    EXPECT_TRUE(testing::ReadFileBytes(s.copy) == half);
    EXPECT_TRUE(testing::ReadFileBytes(journal_path) == journal_bytes);

    // The shell's commands, on a file they may write: undone first.
    const std::string copy = s.copy + ".shell";
    testing::WriteFileBytes(copy, half);
    testing::WriteFileBytes(journal::JournalPathFor(copy), journal_bytes);
    const oracle::CommandResult verify = oracle::RunCommand({JET_PROGRAM, "verify", copy});
    EXPECT_EQ(verify.exit_status, 0) << verify.err;
    EXPECT_TRUE(testing::ReadFileBytes(copy) == before_);
    testing::WriteFileBytes(copy, half);
    testing::WriteFileBytes(journal::JournalPathFor(copy), journal_bytes);
    const oracle::CommandResult dump = oracle::RunCommand({JET_PROGRAM, "dump", copy});
    EXPECT_EQ(dump.exit_status, 0) << dump.err;
    EXPECT_TRUE(dump.out == old_dump) << "jet dump differs from the state before the change";

    // The engine's own read-only open, on a file it may write.
    EXPECT_TRUE(ReadContents(s.copy) == old_contents);
    EXPECT_TRUE(testing::ReadFileBytes(s.copy) == before_);
    EXPECT_FALSE(testing::FaultInjectingEnv().Exists(journal_path));
  });
  std::cout << "[ states   ] killed at writes 1.." << kills << ": " << half_states
            << " half-changed files with their journal, " << visited << " read three ways\n";
  EXPECT_GT(visited, 3);
}

// One half-changed file the change left at a kill, with its journal.
struct HalfState {
  Bytes half;
  Bytes journal;
};

// The one halfway through those that left the file grown with its journal:
// deep in the change, the definition marked.
HalfState HalfStateInTheMiddle(const std::string& path, const Bytes& before) {
  std::vector<HalfState> grown;
  KillAtEvery(false, path, before, kToMemo, [&](const testing::CrashedRun& s) {
    const std::string journal_path = journal::JournalPathFor(s.copy);
    if (!testing::FaultInjectingEnv().Exists(journal_path)) return;
    const Bytes half = testing::ReadFileBytes(s.copy);
    if (half.size() > before.size()) grown.push_back({half, testing::ReadFileBytes(journal_path)});
  });
  return grown.empty() ? HalfState{} : grown[grown.size() / 2];
}

// Every way in: a writable open, a read-only one (which would undo first, or
// read through the journal), and the shell's commands.
void ExpectEveryOpenRefuses(const std::string& path, ErrorKind kind, const std::string& says) {
  for (const bool writable : {true, false}) {
    try {
      Database::Open(path, {.writable = writable, .env = &testing::FaultInjectingEnv()});
      ADD_FAILURE() << (writable ? "writable" : "read-only") << " open accepted it";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), kind) << e.what();
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
  }
  for (const char* command : {"tables", "verify"}) {
    const oracle::CommandResult r = oracle::RunCommand({JET_PROGRAM, command, path});
    EXPECT_NE(r.exit_status, 0) << command;
    EXPECT_NE(r.err.find(says), std::string::npos) << command << ": " << r.err;
  }
}

// A journal left by a killed change beside a file the change cannot have
// left: the backup put back (the file before rows were added ahead of the
// change), another database, an Access 97 file, the file after a later
// change. No open applies it or removes it: both files stay byte for byte,
// and each refusal says the journal does not belong to this database.
TEST_F(InterruptedChangeTest, AJournalBesideAnotherDatabaseIsRefusedAndLeftAsItIs) {
  const HalfState state = HalfStateInTheMiddle(path_, before_);
  ASSERT_FALSE(state.half.empty()) << "no kill left the file grown with its journal";
  const struct {
    const char* name;
    Bytes db;
  } cases[] = {
      {"the backup put back", testing::ReadFileBytes(testing::Fixture("tavi/tavi-v5.mdb"))},
      {"another database", testing::ReadFileBytes(testing::Fixture("access/V2000/testV2000.mdb"))},
      {"an Access 97 file", testing::ReadFileBytes(testing::Fixture("access/V1997/testV1997.mdb"))},
      {"the file after a later change",
       After(u"ALTER TABLE OrderSub2 ALTER COLUMN オプション TEXT(255)")},
  };
  const std::string copy = path_ + ".other";
  const std::string journal_path = journal::JournalPathFor(copy);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteFileBytes(copy, c.db);
    testing::WriteFileBytes(journal_path, state.journal);
    ExpectEveryOpenRefuses(copy, ErrorKind::kJournalForeign,
                           "interrupted.mdb.other-journal does not belong to this database");
    EXPECT_TRUE(testing::ReadFileBytes(copy) == c.db);
    EXPECT_TRUE(testing::ReadFileBytes(journal_path) == state.journal);
  }
  // Beside the file it was made for, the same journal undoes the change.
  testing::WriteFileBytes(copy, state.half);
  EXPECT_TRUE(ReadContents(copy) == ReadContents(path_));
  EXPECT_TRUE(testing::ReadFileBytes(copy) == before_);
  EXPECT_FALSE(testing::FaultInjectingEnv().Exists(journal_path));
}

// One flipped byte in a record the header counts, while the file is half
// changed: the journal is the only way back, so it is kept and every open
// refuses; with the byte put back, recovery gives the file before the change.
TEST_F(InterruptedChangeTest, AJournalThatCannotBeReadWholeBesideAHalfChangedFileIsKept) {
  const HalfState state = HalfStateInTheMiddle(path_, before_);
  ASSERT_FALSE(state.half.empty()) << "no kill left the file grown with its journal";
  const std::string copy = path_ + ".damaged";
  const std::string journal_path = journal::JournalPathFor(copy);
  const size_t flipped = journal::kHeaderSize + journal::kRecordHeaderSize + 100;
  const struct {
    const char* name;
    Bytes db;
  } cases[] = {
      {"grown and marked", state.half},
      // The same size as before, so that only the mark tells.
      {"marked only",
       [&] {
         Bytes b = state.half;
         b.resize(before_.size());
         return b;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = state.journal;
    damaged[flipped] ^= 0x10;
    testing::WriteFileBytes(copy, c.db);
    testing::WriteFileBytes(journal_path, damaged);
    ExpectEveryOpenRefuses(copy, ErrorKind::kJournalUnreadable, "cannot be read whole");
    EXPECT_TRUE(testing::ReadFileBytes(copy) == c.db);
    EXPECT_TRUE(testing::ReadFileBytes(journal_path) == damaged);
  }
  testing::WriteFileBytes(copy, state.half);
  testing::WriteFileBytes(journal_path, state.journal);
  Database::Open(copy, {.writable = true, .env = &testing::FaultInjectingEnv()});
  EXPECT_TRUE(testing::ReadFileBytes(copy) == before_);
  EXPECT_FALSE(testing::FaultInjectingEnv().Exists(journal_path));
}

// A database of another user, changed by an administrator (root, as the
// tests run here): the journal the change leaves when it is killed belongs
// to the database's owner and group, with the database's mode, so that its
// owner can still read it and move it.
TEST_F(InterruptedChangeTest, TheJournalBelongsToTheDatabasesOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
  constexpr ::uid_t kOwner = 4321;
  constexpr ::gid_t kGroup = 4322;
  const std::string journal_path = journal::JournalPathFor(path_);
  ASSERT_EQ(::chown(path_.c_str(), kOwner, kGroup), 0);
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    int code = 97;
    try {
      auto db = Database::Open(path_, {.writable = true,
                                       .spill_budget_pages = kTinySpillBudget,
                                       .env = &testing::FaultInjectingEnv()});
      testing::ArmFaults({.fail_write_at = 40, .crash_instead = true});
      sql::Execute(*db, kToMemo);
    } catch (...) {
      code = 98;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the change was not killed";
  struct stat st;
  ASSERT_EQ(::stat(journal_path.c_str(), &st), 0) << "no journal left";
  EXPECT_EQ(st.st_uid, kOwner);
  EXPECT_EQ(st.st_gid, kGroup);
  EXPECT_EQ(static_cast<int>(st.st_mode & 0777), 0640);
  Database::Open(path_, {.writable = true, .env = &testing::FaultInjectingEnv()});
  EXPECT_TRUE(testing::ReadFileBytes(path_) == before_);
}

// While another program is changing the database, its journal is live: a
// reader is refused, naming the journal, rather than shown a state the
// change passes through.
TEST_F(InterruptedChangeTest, AReaderIsRefusedWhileAWriterHoldsAJournal) {
  const std::string journal_path = journal::JournalPathFor(path_);
  testing::WriteFileBytes(journal_path, Bytes(100, 0));
  auto writer = testing::FaultInjectingEnv().Open(path_, os::OpenMode::kReadWrite);
  ASSERT_EQ(writer->TryLockForWriting(), os::WriterLock::kTaken);
  try {
    Database::Open(path_, {.env = &testing::FaultInjectingEnv()});
    ADD_FAILURE() << "read a file whose change is under way";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kInUse) << e.what();
    EXPECT_NE(std::string(e.what()).find(journal_path), std::string::npos) << e.what();
  }
  EXPECT_TRUE(testing::ReadFileBytes(path_) == before_);
  EXPECT_TRUE(testing::FaultInjectingEnv().Exists(journal_path));
}

// The journal lost: each state the change leaves at one of its writes fails
// the check, or holds what the file before or after the change holds (every
// definition and every row; pages the change took but never came to name
// are leaked, and nothing reads them). The change marks the table's
// definition while rows of both types are in the file, so that no state in
// between passes.
TEST_F(InterruptedChangeTest, EveryHalfChangedFileWithoutItsJournalFailsTheCheck) {
  struct Case {
    const char* name;
    std::u16string statement;
  };
  const Case cases[] = {
      {"Text to Memo", kToMemo},
      {"Memo to Text(255)", u"ALTER TABLE OrderSub2 ALTER COLUMN オプション TEXT(255)"},
  };
  const auto schema_of = [](const std::string& path) {
    const oracle::CommandResult r = oracle::RunCommand({JET_PROGRAM, "schema", path});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.out;
  };
  const Contents old_contents = ReadContents(path_);
  const std::string old_schema = schema_of(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes after = After(c.statement);
    const std::string after_path = path_ + ".after";
    const Contents new_contents = ReadContents(after_path);
    const std::string new_schema = schema_of(after_path);
    int equal = 0, holds_the_same = 0, reported = 0, marked = 0;
    const int kills =
        KillAtEvery(false, path_, before_, c.statement, [&](const testing::CrashedRun& s) {
          std::filesystem::remove(journal::JournalPathFor(s.copy));
          const Bytes seen = testing::ReadFileBytes(s.copy);
          if (seen == before_ || seen == after) {
            ++equal;
            return;
          }
          bool passes = false;
          try {
            auto db = Database::Open(s.copy, {.env = &testing::FaultInjectingEnv()});
            passes = CheckDatabase(*db).ok();
          } catch (const Error&) {
            // Not even readable: reported too.
          }
          if (!passes) {
            ++reported;
            // Once the marked definition is in the file, the shell refuses it
            // and says what happened.
            const oracle::CommandResult dump = oracle::RunCommand({JET_PROGRAM, "dump", s.copy});
            EXPECT_EQ(dump.exit_status, 1);
            if (dump.err.find("journal that would undo the change is missing") != std::string::npos)
              ++marked;
            return;
          }
          const Contents contents = ReadContents(s.copy);
          const std::string schema = schema_of(s.copy);
          if ((contents == old_contents && schema == old_schema) ||
              (contents == new_contents && schema == new_schema)) {
            ++holds_the_same;
            return;
          }
          ADD_FAILURE() << "killed at write " << s.k << " without its journal: the check passes";
        });
    std::cout << "[ states   ] " << c.name << ": killed at writes 1.." << kills << ", " << equal
              << " equal to the file before or after, " << holds_the_same
              << " holding what one of them holds, " << reported << " reported (" << marked
              << " by the mark)\n";
    EXPECT_GT(marked, reported / 2);
  }
}

}  // namespace
}  // namespace jet
