// A run of the upgrade with nothing left to change: on a copy of a database
// that one run has upgraded already, a second run, as the window runs it.
// It writes nothing, and what it reads must not grow with the file: the
// goal is at most 10% more pages than on the small template database
// (tavi-v5.mdb, upgraded the same way), whatever the size of FILE.
//
//   bench_noop_run FILE.mdb [ROUNDS]      (ROUNDS 5; FILE upgraded or not)
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "schema/jet_provider.h"
#include "tests/support/fault_env.h"
#include "upgrade/operator.h"
#include "upgrade/run_upgrade.h"

namespace {

namespace fs = std::filesystem;

class AlwaysOk : public upgrade::Operator {
 public:
  bool ConfirmBackup() override { return true; }
  void ReportCompletion() override { completed = true; }
  void ReportCannotChange(schema::AccessRefusal) override {}
  void ReportChangesNotMade(const upgrade::RunReport&) override {}
  std::u16string CurrentPassword() override { return u""; }
  bool completed = false;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct RunFigures {
  double seconds = 0;
  double cpu = 0;
  jet::testing::FaultCounters io;  // whole-page reads, writes, syncs
  bool completed = false;
};

// One run on TAVIServer.mdb in the current folder. Every read of the engine
// goes through the OS file layer, whose counters count whole-page reads.
RunFigures Run() {
  AlwaysOk op;
  schema::JetProvider provider;
  RunFigures figures;
  jet::testing::ArmFaults({});
  const double cpu_before = CpuSeconds();
  const tavi_bench::Stopwatch watch;
  upgrade::RunUpgrade(op, provider);
  figures.seconds = watch.Seconds();
  figures.cpu = CpuSeconds() - cpu_before;
  figures.io = jet::testing::FaultCountersSinceArm();
  jet::testing::DisarmFaults();
  figures.completed = op.completed;
  return figures;
}

struct NoOpFigures {
  std::vector<double> seconds;
  std::vector<double> cpu;
  RunFigures last;
};

// Upgrades a copy of `source` in `dir` once, then runs again `rounds` times.
NoOpFigures MeasureNoOp(const std::string& source, const fs::path& dir, int rounds) {
  const fs::path target = dir / "TAVIServer.mdb";
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  if (!Run().completed) throw std::runtime_error("the first run did not complete: " + source);
  NoOpFigures figures;
  for (int i = 0; i < rounds; ++i) {
    figures.last = Run();
    if (!figures.last.completed) throw std::runtime_error("a second run did not complete");
    if (figures.last.io.writes != 0) throw std::runtime_error("a second run wrote to the file");
    figures.seconds.push_back(figures.last.seconds);
    figures.cpu.push_back(figures.last.cpu);
  }
  fs::current_path(back);
  fs::remove(target);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bench_noop_run FILE.mdb [ROUNDS]\n");
    return 2;
  }
  const std::string source = fs::absolute(argv[1]).string();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const fs::path dir = fs::temp_directory_path() / ("bench_noop_run-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const double mb = static_cast<double>(fs::file_size(source)) / 1e6;

  const NoOpFigures small = MeasureNoOp(tavi_bench::FixturePath("tavi/tavi-v5.mdb"), dir, rounds);
  const NoOpFigures large = MeasureNoOp(source, dir, rounds);
  fs::remove_all(dir);

  const double small_pages = small.last.io.reads;
  const double large_pages = large.last.io.reads;
  std::printf("database          %s (%.1f MB), upgraded once, then %d runs, medians below\n",
              source.c_str(), mb, rounds);
  std::printf("no-op run         %.1f ms, CPU %.1f ms; on tavi-v5.mdb %.1f ms, CPU %.1f ms\n",
              1e3 * tavi_bench::Median(large.seconds), 1e3 * tavi_bench::Median(large.cpu),
              1e3 * tavi_bench::Median(small.seconds), 1e3 * tavi_bench::Median(small.cpu));
  std::printf("pages read        %d, %d on tavi-v5.mdb: %.2fx (goal <= 1.10)\n",
              large.last.io.reads, small.last.io.reads, large_pages / small_pages);
  std::printf("writes, syncs     %d, %d\n", large.last.io.writes, large.last.io.syncs);
  std::printf("peak RSS          %.1f MB\n",
              static_cast<double>(tavi_bench::PeakRssKiB()) / 1024.0);
  return 0;
}
