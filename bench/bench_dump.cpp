// `jet dump FILE` of every user table, as a person runs it (a process of its
// own), against mdbtools' mdb-export of every user table, one process per
// table, in rounds that take turns going first; prints the medians and their
// ratio (goal: dump at least 5x faster) and the peak memory of the children.
// Both outputs go to /dev/null: the system's cost of caching an output file
// is not the programs' work, and it scatters with the dirty pages that other
// processes leave. The bytes of each output are counted once, untimed.
//
//   bench_dump FILE.mdb [ROUNDS]      (e.g. a file made by generate_tavi;
//   ROUNDS 5)
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "jet/database/database.h"
#include "util/utf8.h"

namespace {

namespace fs = std::filesystem;

void Run(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("failed: " + command);
}

double TimeDump(const std::string& path, const std::string& out) {
  const tavi_bench::Stopwatch watch;
  Run("exec " + tavi_bench::ShellQuote(JET_PROGRAM) + " dump " + tavi_bench::ShellQuote(path) +
      " > " + tavi_bench::ShellQuote(out));
  return watch.Seconds();
}

double TimeMdbExport(const std::string& path, const std::vector<std::string>& tables,
                     const std::string& out) {
  const tavi_bench::Stopwatch watch;
  if (out != "/dev/null") Run(": > " + tavi_bench::ShellQuote(out));
  for (const auto& table : tables) {
    Run("exec " + tavi_bench::ShellQuote(MDB_EXPORT_PROGRAM) + " -D '%Y-%m-%d %H:%M:%S' -b hex " +
        tavi_bench::ShellQuote(path) + " " + tavi_bench::ShellQuote(table) + " >> " +
        tavi_bench::ShellQuote(out));
  }
  return watch.Seconds();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bench_dump FILE.mdb [ROUNDS]\n");
    return 2;
  }
  const std::string path = fs::absolute(argv[1]).string();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  try {
    std::vector<std::string> tables;
    {
      auto db = jet::Database::Open(path);
      for (const auto& entry : db->Tables()) {
        if (!entry.is_system) tables.push_back(util::ToUtf8(entry.name));
      }
    }
    std::vector<double> dumps, exports;
    for (int i = 0; i < rounds; ++i) {
      if (i % 2 == 0) dumps.push_back(TimeDump(path, "/dev/null"));
      exports.push_back(TimeMdbExport(path, tables, "/dev/null"));
      if (i % 2 == 1) dumps.push_back(TimeDump(path, "/dev/null"));
      std::printf("round %d: jet dump %.2f s, mdb-export %.2f s\n", i + 1, dumps.back(),
                  exports.back());
    }
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);

    const double dump = tavi_bench::Median(dumps), exported = tavi_bench::Median(exports);
    std::printf(
        "database            %s (%.1f MB), %zu user tables, %d rounds, "
        "medians below\n",
        path.c_str(), static_cast<double>(fs::file_size(path)) / 1e6, tables.size(), rounds);
    const std::string tag = std::to_string(getpid());
    const std::string dump_out =
        (fs::temp_directory_path() / ("bench_dump-" + tag + ".json")).string();
    const std::string export_out =
        (fs::temp_directory_path() / ("bench_dump-" + tag + ".csv")).string();
    TimeDump(path, dump_out);
    TimeMdbExport(path, tables, export_out);
    std::printf("jet dump            %.2f s, %.1f MB of output\n", dump,
                static_cast<double>(fs::file_size(dump_out)) / 1e6);
    std::printf("mdb-export          %.2f s, %.1f MB of output\n", exported,
                static_cast<double>(fs::file_size(export_out)) / 1e6);
    std::printf("ratio export / dump %.2fx (goal >= 5)\n", exported / dump);
    std::printf("peak RSS of a child %.1f MB (the largest of jet and mdb-export)\n",
                static_cast<double>(children.ru_maxrss) / 1024.0);
    fs::remove(dump_out);
    fs::remove(export_out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_dump: %s\n", e.what());
    return 1;
  }
  return 0;
}
