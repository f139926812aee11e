// The whole upgrade as the window runs it (every batch, the fix-ups, the two
// column type changes) on a copy of a database, against a copy of the same
// file synced to disk (`dd bs=4M conv=fsync`), measured in pairs that take
// turns going first. Each run starts on a copy that is already on disk, so
// that the system's flush of that copy is not counted in the run. Goals: the
// run at most 1.0x the synced copy, its CPU at most 1.5 ms per MB of file, its
// peak memory at most 64 MB. Also the syncs and writes of one run, and the
// pages the eleven marker probes read before and after it, which must not grow
// with the file.
//
//   bench_upgrade_run FILE.mdb [PAIRS]      (e.g. a file made by generate_tavi;
//   PAIRS 5)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "jet/database/database.h"
#include "jet/database/database_check.h"
#include "jet/os/env.h"
#include "schema/connection_setup.h"
#include "schema/jet_provider.h"
#include "tests/support/fault_env.h"
#include "upgrade/marker_probes.h"
#include "upgrade/operator.h"
#include "upgrade/run_upgrade.h"

namespace {

namespace fs = std::filesystem;

class AlwaysOk : public upgrade::Operator {
public:
  bool ConfirmBackup() override { return true; }
  void ReportCompletion() override { completed = true; }
  void ReportCannotChange(schema::AccessRefusal) override {}
  void ReportChangesNotMade(const upgrade::RunReport &) override {}
  std::u16string CurrentPassword() override { return u""; }
  bool completed = false;
};

// Pages the probes read: every read of the engine goes through the OS file
// layer, whose counters count whole-page reads.
uint64_t ProbeReads() {
  schema::JetProvider provider;
  schema::AccessContext access(provider, [] { return std::u16string(); });
  jet::testing::ArmFaults({});
  upgrade::ProbeMarkerColumns(access);
  uint64_t reads =
      static_cast<uint64_t>(jet::testing::FaultCountersSinceArm().reads);
  jet::testing::DisarmFaults();
  return reads;
}

struct Cpu {
  double user = 0;
  double system = 0;
};

Cpu CpuNow() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

void SyncPath(const fs::path &path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0 || fsync(fd) != 0)
    throw std::runtime_error("cannot sync " + path.string());
  close(fd);
}

// The run's own copy, on disk before the run starts.
void PrepareRunCopy(const std::string &source, const fs::path &target) {
  std::error_code ignored;
  fs::remove(target.string() + "-journal", ignored);
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  SyncPath(target);
  SyncPath(target.parent_path());
}

// The whole-file check the run makes before its first change, alone, on the
// run's copy: what the check adds to the run.
double TimeWholeFileCheck(const fs::path &target) {
  const tavi_bench::Stopwatch watch;
  auto db = jet::Database::Open(target.string(), {.password = u""});
  const jet::DatabaseCheckReport report = jet::CheckDatabase(*db);
  if (!report.ok()) throw std::runtime_error("the database does not pass the check");
  return watch.Seconds();
}

double TimeSyncedCopy(const std::string &source, const fs::path &target) {
  const tavi_bench::Stopwatch watch;
  const std::string command = "dd if=" + tavi_bench::ShellQuote(source) +
                              " of=" + tavi_bench::ShellQuote(target.string()) +
                              " bs=4M conv=fsync status=none";
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("dd failed");
  const double seconds = watch.Seconds();
  fs::remove(target);
  return seconds;
}

struct RunFigures {
  double seconds = 0;
  double cpu = 0;    // user and system
  double system = 0; // of which in the system
  jet::testing::FaultCounters io;
  bool completed = false;
};

RunFigures TimeRun() {
  AlwaysOk op;
  schema::JetProvider provider;
  RunFigures figures;
  jet::testing::ArmFaults({});
  const Cpu cpu_before = CpuNow();
  const tavi_bench::Stopwatch watch;
  upgrade::RunUpgrade(op, provider);
  figures.seconds = watch.Seconds();
  const Cpu cpu_after = CpuNow();
  figures.system = cpu_after.system - cpu_before.system;
  figures.cpu = cpu_after.user - cpu_before.user + figures.system;
  figures.io = jet::testing::FaultCountersSinceArm();
  jet::testing::DisarmFaults();
  figures.completed = op.completed;
  return figures;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bench_upgrade_run FILE.mdb [PAIRS]\n");
    return 2;
  }
  const std::string source = fs::absolute(argv[1]).string();
  const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const fs::path dir = fs::temp_directory_path() /
                       ("bench_upgrade_run-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path target = dir / "TAVIServer.mdb";
  const fs::path dd_target = dir / "synced-copy.mdb";
  const double mb = static_cast<double>(fs::file_size(source)) / 1e6;
  fs::current_path(dir);

  std::vector<double> runs, copies, cpus, systems, checks;
  RunFigures last;
  uint64_t probe_reads_before = 0, probe_reads_after = 0;
  bool all_completed = true;
  for (int i = 0; i < pairs; ++i) {
    PrepareRunCopy(source, target);
    checks.push_back(TimeWholeFileCheck(target));
    if (i == 0)
      probe_reads_before = ProbeReads();
    // The copy goes first in even pairs, the run in odd ones.
    if (i % 2 == 0)
      copies.push_back(TimeSyncedCopy(source, dd_target));
    last = TimeRun();
    if (i % 2 == 1)
      copies.push_back(TimeSyncedCopy(source, dd_target));
    if (i == 0)
      probe_reads_after = ProbeReads();
    runs.push_back(last.seconds);
    cpus.push_back(last.cpu);
    systems.push_back(last.system);
    all_completed = all_completed && last.completed;
    std::printf("pair %d: run %.2f s (CPU %.2f s, %s), synced copy %.2f s\n",
                i + 1, last.seconds, last.cpu,
                last.completed ? "completed" : "NOT completed", copies.back());
  }

  const double run = tavi_bench::Median(runs);
  const double copy = tavi_bench::Median(copies);
  const double cpu = tavi_bench::Median(cpus);
  std::printf("database          %s (%.1f MB), %d pairs, medians below\n",
              source.c_str(), mb, pairs);
  // A disk behind a caching host may finish one synced copy five times faster
  // than the next: the spread says how far the median can be trusted.
  const auto [fastest, slowest] = std::minmax_element(copies.begin(), copies.end());
  std::printf("synced copy       %.2f s (dd bs=4M conv=fsync), from %.2f to %.2f s\n", copy,
              *fastest, *slowest);
  std::printf("upgrade run       %.2f s\n", run);
  std::printf("ratio run / copy  %.2fx (goal <= 1.0)\n", run / copy);
  const double check = tavi_bench::Median(checks);
  std::printf("whole-file check  %.2f s of the run, alone; the run without it %.2f s, "
              "%.2fx the copy\n",
              check, run - check, (run - check) / copy);
  std::printf("run CPU           %.2f s, %.2f ms per MB (goal <= 1.5), %.2f s "
              "of it in the system\n",
              cpu, cpu * 1e3 / mb, tavi_bench::Median(systems));
  std::printf("run I/O           %d syncs, %d writes, %d reads (last run)\n",
              last.io.syncs, last.io.writes, last.io.reads);
  std::printf("probe page reads  %llu before the run, %llu after it\n",
              static_cast<unsigned long long>(probe_reads_before),
              static_cast<unsigned long long>(probe_reads_after));
  std::printf("peak RSS          %.1f MB (goal <= 64)\n",
              static_cast<double>(tavi_bench::PeakRssKiB()) / 1024.0);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return all_completed ? 0 : 1;
}
