// The whole upgrade as the window runs it (every batch, the fix-ups, the two
// column type changes) on a copy of a database, against `cp` of the same
// file (goal: at most 1.5x), alone and with the copy synced to disk as every
// change of the run is; and the pages the eleven marker probes read, which must not grow with
// the file.
//
//   bench_upgrade_run FILE.mdb      (e.g. a file made by generate_tavi)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_util.h"
#include "jet/env.h"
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
  uint64_t reads = static_cast<uint64_t>(jet::testing::FaultCountersSinceArm().reads);
  jet::testing::DisarmFaults();
  return reads;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_upgrade_run FILE.mdb\n");
    return 2;
  }
  const std::string source = fs::absolute(argv[1]).string();
  const fs::path dir = fs::temp_directory_path() / ("bench_upgrade_run-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string target = (dir / "TAVIServer.mdb").string();

  // The run's copy also brings the file into the system's cache.
  fs::copy_file(source, target);
  const std::string cp_target = (dir / "cp.mdb").string();
  const tavi_bench::CopyTimes copy = tavi_bench::TimeCopy(source, cp_target);
  fs::remove(cp_target);
  fs::current_path(dir);
  const uint64_t probe_reads_before = ProbeReads();

  AlwaysOk op;
  schema::JetProvider provider;
  const tavi_bench::Stopwatch watch;
  upgrade::RunUpgrade(op, provider);
  const double run_seconds = watch.Seconds();
  const uint64_t probe_reads_after = ProbeReads();

  std::printf("database        %s (%.1f MB)\n", source.c_str(),
              static_cast<double>(fs::file_size(source)) / 1e6);
  std::printf("cp              %.2f s, %.2f s with the copy synced to disk\n", copy.cp,
              copy.cp_and_sync);
  std::printf("upgrade run     %.2f s (%s)\n", run_seconds,
              op.completed ? "completed" : "NOT completed");
  std::printf("ratio run / cp  %.2f (goal <= 1.5); run / (cp + sync) %.2f\n",
              run_seconds / copy.cp, run_seconds / copy.cp_and_sync);
  std::printf("probe page reads %llu before the run, %llu after it\n",
              static_cast<unsigned long long>(probe_reads_before),
              static_cast<unsigned long long>(probe_reads_after));
  std::printf("peak RSS        %.1f MB\n", static_cast<double>(tavi_bench::PeakRssKiB()) / 1024.0);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return op.completed ? 0 : 1;
}
