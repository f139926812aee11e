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
// A broken promise aborts, which the fuzzer reports as a crash. The change
// spills after a few pages, so that large statements write ahead of their
// commit and a failing one has to be undone from its journal.
//
// A first line that is one digit picks the database from kDatabases; without
// it the statements run on the order database.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch_file.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/index_check.h"
#include "jet/sql_execute.h"
#include "tools/utf.h"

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
    std::fprintf(stderr, "  %s\n", jet_tool::ToUtf8(statement).c_str());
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
    if (!report.ok())
      Broken(jet_tool::ToUtf8(entry.name) + ": " + report.problems.front(), statements);
  }
}

std::vector<std::u16string> Statements(std::string_view text) {
  std::vector<std::u16string> statements;
  while (!text.empty() && statements.size() < kMaxStatements) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (auto statement = jet_tool::FromUtf8(line); statement && !statement->empty())
      statements.push_back(*std::move(statement));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return statements;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t database = 0;
  if (text.size() >= 2 && text[1] == '\n' && text[0] >= '0' &&
      text[0] - '0' < static_cast<int>(kDatabaseCount)) {
    database = static_cast<size_t>(text[0] - '0');
    text.remove_prefix(2);
  }
  const std::vector<std::u16string> statements = Statements(text);
  if (statements.empty()) return 0;
  const std::string& path = fuzz::ScratchFile("jet_sql_fuzz");
  WriteFile(path, Template(database));

  jet::OpenOptions options;
  options.password = std::u16string();
  options.writable = true;
  options.cache_pages = 16;
  options.spill_budget_pages = 8;
  auto db = jet::Database::Open(path, options);
  for (const std::u16string& statement : statements) {
    const std::vector<char> before = ReadFile(path);
    try {
      jet::sql::Execute(*db, statement);
    } catch (const jet::Error& e) {
      if (ReadFile(path) != before)
        Broken(std::string("failed and changed the file: ") + e.what(), {statement});
      if (std::filesystem::exists(path + "-journal"))
        Broken(std::string("failed and left its journal: ") + e.what(), {statement});
    }
  }
  db.reset();

  options.writable = false;
  auto reopened = jet::Database::Open(path, options);
  CheckEveryTable(*reopened, statements);
  return 0;
}
