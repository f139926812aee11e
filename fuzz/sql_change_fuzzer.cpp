// Runs arbitrary SQL text, one statement a line, against a fresh copy of a
// small database, and holds the engine to what it promises of every
// statement:
//   - it never crashes, hangs or leaks, and fails only with a jet::Error;
//   - a statement that fails leaves the file byte for byte as it was, with no
//     journal left beside it, and the open database goes on working;
//   - the file the statements leave opens again, every row reads, and every
//     index of every table holds exactly the entries its rows call for (once,
//     at the end: checking after each statement would take most of the time,
//     and an index one statement breaks seldom comes right by the next).
// A broken promise aborts, which the fuzzer reports as a crash. A change
// spills as soon as the engine lets it, so that large statements write ahead
// of their commit and a failing one has to be undone from its journal.
//
// A first line that starts with one digit picks the database from
// kDatabases; without it the statements run on the order database. That
// line may go on with a fault for the last statement: a space, a letter and
// a count k, as in "0 w12". w, s, r: the k-th write, sync or read of the
// statement fails once; W, S: it fails and every later one of its kind with
// it, as a dying disk does; f: the disk is full, with room for k pages. The
// statement must then either fail with an I/O error and, once the database
// is opened again, leave the file as it was before the statement, or get
// through with the very bytes it writes without the fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch_file.h"
#include "jet/base/error.h"
#include "jet/database/database.h"
#include "jet/database/index_check.h"
#include "jet/os/clock.h"
#include "jet/os/env.h"
#include "jet/page/change.h"
#include "jet/sql/sql_execute.h"
#include "tests/support/fault_env.h"
#include "util/utf8.h"

namespace {

// Statements past this many are ignored: eight already let every kind of
// change follow every other, and more only slow each run down.
constexpr size_t kMaxStatements = 8;

// The order database, then files Access wrote, with a descending index,
// indexes behind relationships, a text and a GUID primary key, a table of
// many text columns with several indexes, and an index on long texts.
constexpr const char* kDatabases[] = {
    "tavi/tavi-v5.mdb",
    "access/V2000/indexTestV2000.mdb",
    "access/V2000/compIndexTestV2000.mdb",
    "access/V2003/testV2003.mdb",
    "access/V2003/bigIndexTestV2003.mdb",
};
constexpr size_t kDatabaseCount = std::size(kDatabases);

// One read of the whole file: the fuzzer reads it twice a statement.
std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<char> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void WriteFile(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::abort();
  }
}

[[noreturn]] void Broken(const std::string& what, const std::vector<std::u16string>& statements) {
  std::fprintf(stderr, "%s\nstatements:\n", what.c_str());
  for (const std::u16string& statement : statements)
    std::fprintf(stderr, "  %s\n", util::ToUtf8(statement).c_str());
  std::abort();
}

// The bytes of kDatabases[index], read once.
const std::vector<char>& Template(size_t index) {
  static const std::vector<std::vector<char>> templates = [] {
    std::vector<std::vector<char>> read;
    for (const char* name : kDatabases) {
      const std::string path = std::string(JET_FUZZ_DATA_DIR) + "/" + name;
      read.push_back(ReadFile(path));
      if (read.back().empty()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::abort();
      }
    }
    return read;
  }();
  return templates[index];
}

// Reads every row of every table and checks every index; a problem aborts.
void CheckEveryTable(jet::Database& db, const std::vector<std::u16string>& statements) {
  for (const jet::CatalogEntry& entry : db.Tables()) {
    const jet::TableDef table = db.ReadTableDef(entry.id);
    db.ScanRows(table, [](const jet::Row&) { return true; });
    const jet::IndexCheckReport report = jet::CheckTableIndexes(db, table);
    if (!report.ok()) Broken(util::ToUtf8(entry.name) + ": " + report.problems.front(), statements);
  }
}

// A fault for the last statement. A full disk leaves room for `room_pages`
// pages past the file as it is before that statement.
struct Fault {
  jet::testing::FaultPlan plan;
  uint64_t room_pages = 0;
};

// The fault of a header line's rest (" w12"), or none when it names none.
std::optional<Fault> ParseFault(std::string_view rest) {
  if (rest.size() < 3 || rest.size() > 7 || rest[0] != ' ') return std::nullopt;
  int k = 0;
  for (char c : rest.substr(2)) {
    if (c < '0' || c > '9') return std::nullopt;
    k = k * 10 + (c - '0');
  }
  Fault fault;
  jet::testing::FaultPlan& plan = fault.plan;
  switch (rest[1]) {
    case 'W': plan.persistent = true; [[fallthrough]];
    case 'w': plan.fail_write_at = k; break;
    case 'S': plan.persistent = true; [[fallthrough]];
    case 's': plan.fail_sync_at = k; break;
    case 'r': plan.fail_read_at = k; break;
    case 'f':
      plan.no_space = true;
      fault.room_pages = static_cast<uint64_t>(k);
      break;
    default: return std::nullopt;
  }
  if (k == 0 && !plan.no_space) return std::nullopt;
  return fault;
}

std::unique_ptr<jet::Database> OpenWritable(const std::string& path) {
  jet::OpenOptions options;
  options.password = std::u16string();
  options.writable = true;
  options.cache_pages = 16;
  // The smallest budget a change takes, so that it spills as often as it can.
  options.spill_budget_pages = jet::kPagesKeptAtSpill + 1;
  options.env = &jet::testing::FaultInjectingEnv();
  return jet::Database::Open(path, options);
}

// Runs `statement` on the database at `path` under `fault` and holds it to
// the promise above.
void RunUnderFault(const std::string& path, const std::u16string& statement, Fault fault) {
  const std::vector<char> before = ReadFile(path);
  if (fault.plan.no_space)
    fault.plan.space_limit = before.size() + uint64_t{4096} * fault.room_pages;
  // The bytes the statement writes without the fault, from a fresh open as
  // below; a statement that fails even so has nothing to hold the fault to.
  const std::string& reference = fuzz::ScratchFile("jet_sql_fuzz_reference");
  WriteFile(reference, before);
  try {
    jet::sql::Execute(*OpenWritable(reference), statement);
  } catch (const jet::Error&) {
    return;
  }
  const std::vector<char> after = ReadFile(reference);

  bool failed = false;
  {
    auto db = OpenWritable(path);
    jet::testing::ArmFaults(fault.plan);
    try {
      jet::sql::Execute(*db, statement);
    } catch (const jet::Error& e) {
      failed = true;
      if (e.kind() != jet::ErrorKind::kIo) {
        jet::testing::DisarmFaults();
        Broken(std::string("failed under a fault, but not as an I/O error: ") + e.what(),
               {statement});
      }
    }
    jet::testing::DisarmFaults();
  }
  if (failed) OpenWritable(path);  // rolls the journal back
  if (std::filesystem::exists(path + "-journal"))
    Broken("a journal is left after a change under a fault", {statement});
  if (ReadFile(path) != (failed ? before : after))
    Broken(failed ? "a change failed under a fault and the file is not as before"
                  : "a change got through a fault, but not whole",
           {statement});
}

// A change that must get through on the order database, tried once before
// fuzzing: were every change refused (by a setting the engine does not take,
// say), every input would keep the file as it was and pass unseen.
void SelfCheck() {
  const std::string& path = fuzz::ScratchFile("jet_sql_fuzz_self_check");
  WriteFile(path, Template(0));
  const std::u16string statement = u"ALTER TABLE OrderSub2 ALTER COLUMN オプション Text(255)";
  try {
    jet::sql::Execute(*OpenWritable(path), statement);
  } catch (const jet::Error& e) {
    Broken(std::string("the self-check change was refused: ") + e.what(), {statement});
  }
  if (ReadFile(path) == Template(0)) Broken("the self-check change wrote nothing", {statement});
}

std::vector<std::u16string> Statements(std::string_view text) {
  std::vector<std::u16string> statements;
  while (!text.empty() && statements.size() < kMaxStatements) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (auto statement = util::ParseUtf8(line); statement && !statement->empty())
      statements.push_back(*std::move(statement));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return statements;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Catalog dates are stamped from the clock: fixed, a statement writes the
  // same bytes with and without a fault.
  static const bool ready = [] {
    jet::SetClockForTesting(jet::FromCivil({2026, 4, 1, 9, 30, 0}));
    SelfCheck();
    return true;
  }();
  (void)ready;

  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t database = 0;
  std::string_view fault_text;
  if (!text.empty() && text[0] >= '0' && text[0] - '0' < static_cast<int>(kDatabaseCount)) {
    const size_t end = text.find('\n');
    if (end != std::string_view::npos) {
      database = static_cast<size_t>(text[0] - '0');
      fault_text = text.substr(1, end - 1);
      text.remove_prefix(end + 1);
    }
  }
  const std::vector<std::u16string> statements = Statements(text);
  if (statements.empty()) return 0;
  const std::string& path = fuzz::ScratchFile("jet_sql_fuzz");
  WriteFile(path, Template(database));
  // With a fault, the statements before the last run on one open database
  // and the last on a fresh one, as its run without the fault does.
  const std::optional<Fault> fault = ParseFault(fault_text);

  {
    auto db = OpenWritable(path);
    for (size_t i = 0; i + (fault ? 1 : 0) < statements.size(); ++i) {
      const std::vector<char> before = ReadFile(path);
      try {
        jet::sql::Execute(*db, statements[i]);
      } catch (const jet::Error& e) {
        if (ReadFile(path) != before)
          Broken(std::string("failed and changed the file: ") + e.what(), {statements[i]});
        if (std::filesystem::exists(path + "-journal"))
          Broken(std::string("failed and left its journal: ") + e.what(), {statements[i]});
      }
    }
  }
  if (fault) RunUnderFault(path, statements.back(), *fault);

  jet::OpenOptions options;
  options.password = std::u16string();
  options.env = &jet::testing::FaultInjectingEnv();
  auto reopened = jet::Database::Open(path, options);
  CheckEveryTable(*reopened, statements);
  return 0;
}
