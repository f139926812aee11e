// The upgrade as the operator runs it, `tavi-upgrade --yes` in the database's
// folder, against the yardstick of whole-file work: `cp FILE COPY && sync -f
// COPY`, a copy of the same file on disk. Rounds take turns going first; each
// run starts on a fresh copy that is already on disk, so that the system's
// flush of that copy is not counted in the run. `jet verify` of the file (the
// whole-file check the run makes before its first change) is measured in the
// same rounds. Then, once each under strace: the run's syncs, writes, reads
// and distinct pages read; a second, no-op run on the upgraded file; and
// verify's reads.
//
// Goals: the run at most 1.0x the synced copy, its CPU at most 0.8 ms per MB
// of file, its peak memory and verify's under 64 MB, a no-op run whose reads
// do not grow with the file, verify reading each page once.
//
//   bench_upgrade_run FILE.mdb [ROUNDS]      (e.g. a file made by
//   generate_tavi; ROUNDS 5)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/process_trace.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kNoPassword = {"JET_PASSWORD="};

void SyncPath(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0 || fsync(fd) != 0) throw std::runtime_error("cannot sync " + path.string());
  close(fd);
}

// The run's own copy, on disk before the run starts.
void PrepareRunCopy(const std::string& source, const fs::path& target) {
  std::error_code ignored;
  fs::remove(target.string() + "-journal", ignored);
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  SyncPath(target);
  SyncPath(target.parent_path());
}

struct Series {
  std::vector<double> values;
  double Median() const { return tavi_bench::Median(values); }
  double Min() const { return *std::min_element(values.begin(), values.end()); }
  double Max() const { return *std::max_element(values.begin(), values.end()); }
};

void PrintSeries(const char* label, const Series& series, const Series& copy) {
  std::printf("%-17s %.3f s median (%.3f to %.3f), %.2fx the copy\n", label, series.Median(),
              series.Min(), series.Max(), series.Median() / copy.Median());
}

// The yardstick: `cp source target && sync -f target`; the copy is removed
// afterwards, untimed.
double TimeSyncedCopy(const std::string& source, const std::string& target) {
  const double seconds = tavi_bench::TimeCopy(source, target).cp_and_sync;
  fs::remove(target);
  return seconds;
}

tavi_bench::ProcessFigures Checked(const tavi_bench::ProcessFigures& figures, const char* what) {
  if (figures.exit_code != 0)
    throw std::runtime_error(std::string(what) + " exited with " +
                             std::to_string(figures.exit_code));
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bench_upgrade_run FILE.mdb [ROUNDS]\n");
    return 2;
  }
  try {
    const std::string source = fs::absolute(argv[1]).string();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path dir =
        fs::temp_directory_path() / ("bench_upgrade_run-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path target = dir / "TAVIServer.mdb";
    const std::string folder = dir.string();
    const uint64_t bytes = fs::file_size(source);
    const double mb = static_cast<double>(bytes) / 1e6;
    const std::vector<std::string> upgrade = {TAVI_UPGRADE_PROGRAM, "--yes"};
    const std::vector<std::string> verify = {JET_PROGRAM, "verify", source};

    Series copies, runs, run_cpu, run_system, verifies, verify_cpu;
    double run_peak = 0, verify_peak = 0;
    for (int i = 0; i < rounds; ++i) {
      PrepareRunCopy(source, target);
      // The copy goes first in even rounds, the run in odd ones.
      if (i % 2 == 0) copies.values.push_back(TimeSyncedCopy(source, folder + "/copy"));
      const auto run = Checked(tavi_bench::RunProcess(upgrade, folder, kNoPassword), "the run");
      if (i % 2 == 1) copies.values.push_back(TimeSyncedCopy(source, folder + "/copy"));
      const auto check = Checked(tavi_bench::RunProcess(verify, folder), "jet verify");
      runs.values.push_back(run.seconds);
      run_cpu.values.push_back(run.user + run.system);
      run_system.values.push_back(run.system);
      verifies.values.push_back(check.seconds);
      verify_cpu.values.push_back(check.user + check.system);
      run_peak = std::max(run_peak, run.peak_mib);
      verify_peak = std::max(verify_peak, check.peak_mib);
      std::printf("round %d: synced copy %.3f s, run %.3f s (CPU %.3f s), verify %.3f s\n", i + 1,
                  copies.values.back(), run.seconds, run.user + run.system, check.seconds);
    }

    PrepareRunCopy(source, target);
    const auto run_trace = tavi_bench::TraceProcess(upgrade, folder, "TAVIServer.mdb", kNoPassword);
    const auto noop = Checked(tavi_bench::RunProcess(upgrade, folder, kNoPassword), "no-op run");
    const auto noop_trace =
        tavi_bench::TraceProcess(upgrade, folder, "TAVIServer.mdb", kNoPassword);
    const auto verify_trace =
        tavi_bench::TraceProcess(verify, folder, fs::path(source).filename().string());

    const uint64_t pages = bytes / 4096;
    std::printf("database          %s (%.1f MB, %llu pages), %d rounds\n", source.c_str(), mb,
                static_cast<unsigned long long>(pages), rounds);
    std::printf("synced copy       %.3f s median (%.3f to %.3f): cp FILE COPY && sync -f COPY\n",
                copies.Median(), copies.Min(), copies.Max());
    PrintSeries("upgrade run", runs, copies);
    std::printf("  goal            at most 1.0x the copy\n");
    std::printf(
        "  CPU             %.3f s, %.2f ms per MB (goal <= 0.8), %.3f s of it in the "
        "system\n",
        run_cpu.Median(), run_cpu.Median() * 1e3 / mb, run_system.Median());
    std::printf("  peak memory     %.1f MiB (goal < 64)\n", run_peak);
    std::printf(
        "  I/O             %llu syncs, %llu writes, %llu reads of %llu distinct pages "
        "(%.2f reads a page)\n",
        static_cast<unsigned long long>(run_trace.syncs),
        static_cast<unsigned long long>(run_trace.writes),
        static_cast<unsigned long long>(run_trace.reads),
        static_cast<unsigned long long>(run_trace.distinct_pages),
        static_cast<double>(run_trace.reads) /
            static_cast<double>(std::max<uint64_t>(1, run_trace.distinct_pages)));
    std::printf(
        "no-op run         %.3f s, %llu reads of %llu distinct pages, %llu writes "
        "(must not grow with the file)\n",
        noop.seconds, static_cast<unsigned long long>(noop_trace.reads),
        static_cast<unsigned long long>(noop_trace.distinct_pages),
        static_cast<unsigned long long>(noop_trace.writes));
    PrintSeries("jet verify", verifies, copies);
    std::printf("  CPU             %.3f s, %.2f ms per MB\n", verify_cpu.Median(),
                verify_cpu.Median() * 1e3 / mb);
    std::printf("  peak memory     %.1f MiB (goal < 64)\n", verify_peak);
    std::printf("  reads           %llu of %llu distinct pages (%.2f reads a page; goal 1)\n",
                static_cast<unsigned long long>(verify_trace.reads),
                static_cast<unsigned long long>(verify_trace.distinct_pages),
                static_cast<double>(verify_trace.reads) /
                    static_cast<double>(std::max<uint64_t>(1, verify_trace.distinct_pages)));
    fs::remove_all(dir);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_upgrade_run: %s\n", e.what());
    return 1;
  }
}
