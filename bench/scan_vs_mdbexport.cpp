// Reads every user table of one database with our engine and with mdbtools'
// mdb-export, several rounds each, and prints the times and their ratio; then
// the cost of opening the database and listing one table's columns, and the
// peak memory of this process.
//
//   scan_vs_mdbexport [FILE] [ROUNDS]
//
// Our side decodes every value and formats every row as `jet dump` does, so
// that both sides do the same work; mdb-export is run once per table, as a
// person exporting a database would.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "jet/database/database.h"
#include "jet/database/database_internal.h"
#include "tools/dump_format.h"
#include "tools/json_writer.h"
#include "util/utf8.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct ScanResult {
  size_t rows = 0;
  size_t bytes = 0;
};

ScanResult ScanWithEngine(const std::string& path) {
  ScanResult result;
  auto db = jet::Database::Open(path);
  jet_tool::JsonWriter out;
  for (const auto& entry : db->Tables()) {
    if (entry.is_system) continue;
    const jet::TableDef table = db->ReadTableDef(entry.id);
    const jet_tool::RowFormat format(table);
    db->ScanRows(table, [&](const jet::Row& row) {
      out.Clear();
      format.Write(out, row);
      result.bytes += out.text().size() + 1;
      ++result.rows;
      return true;
    });
  }
  return result;
}

ScanResult ExportWithMdbTools(const std::string& path, const std::vector<std::string>& tables) {
  ScanResult result;
  for (const auto& table : tables) {
    const std::string command = std::string(MDB_EXPORT_PROGRAM) +
                                " -H -D '%Y-%m-%d %H:%M:%S' -b hex " + ShellQuote(path) + " " +
                                ShellQuote(table);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run mdb-export");
    char buffer[1 << 16];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      result.bytes += n;
      for (size_t i = 0; i < n; ++i) result.rows += buffer[i] == '\n';
    }
    if (pclose(pipe) != 0) throw std::runtime_error("mdb-export failed on " + table);
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path =
      argc > 1 ? argv[1] : std::string(TAVI_TEST_DATA_DIR) + "/tavi/tavi-v5-2003.mdb";
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
  try {
    std::vector<std::string> tables;
    {
      auto db = jet::Database::Open(path);
      for (const auto& entry : db->Tables()) {
        if (!entry.is_system) tables.push_back(util::ToUtf8(entry.name));
      }
    }

    ScanResult ours;
    const auto ours_start = Clock::now();
    for (int i = 0; i < rounds; ++i) ours = ScanWithEngine(path);
    const double ours_seconds = Seconds(Clock::now() - ours_start) / rounds;

    ScanResult theirs;
    const auto theirs_start = Clock::now();
    for (int i = 0; i < rounds; ++i) theirs = ExportWithMdbTools(path, tables);
    const double theirs_seconds = Seconds(Clock::now() - theirs_start) / rounds;

    std::printf("%s: %zu user tables, %d rounds\n", path.c_str(), tables.size(), rounds);
    std::printf("  engine scan + format: %8.3f ms per round, %zu rows, %zu bytes\n",
                ours_seconds * 1e3, ours.rows, ours.bytes);
    std::printf("  mdb-export:           %8.3f ms per round, %zu lines, %zu bytes\n",
                theirs_seconds * 1e3, theirs.rows, theirs.bytes);
    std::printf("  ratio mdb-export / engine: %.1fx (goal: at least 3x)\n",
                theirs_seconds / ours_seconds);

    // Open and list the columns of the first user table: what a schema look-up costs.
    const auto open_start = Clock::now();
    auto db = jet::Database::Open(path);
    const jet::CatalogEntry* entry = db->FindTable(util::ParseUtf8(tables.at(0)).value());
    const jet::TableDef table = db->ReadTableDef(entry->id);
    const double open_seconds = Seconds(Clock::now() - open_start);
    std::printf("  open + columns of %s: %.3f ms, %zu columns, %llu of %u pages read\n",
                tables[0].c_str(), open_seconds * 1e3, table.columns.size(),
                static_cast<unsigned long long>(PagerOf(*db).pages_read()),
                PagerOf(*db).page_count());

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  peak memory (ru_maxrss) of this process: %ld KiB\n", usage.ru_maxrss);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scan_vs_mdbexport: %s\n", e.what());
    return 1;
  }
  return 0;
}
