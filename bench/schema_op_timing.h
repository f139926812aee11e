// Times one schema change the way a person makes it: open the database,
// change it, close it, on a scratch copy, and compares a small file with a
// large one. A change that touches only the catalog and the table's
// definition costs the same on both; a ratio well above 1 means the cost
// grows with the file. Each commit waits for the disk (fsync), so single
// times scatter: the median of several rounds and the pages read are the
// figures to compare.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "jet/database/database.h"
#include "jet/database/database_internal.h"

namespace tavi_bench {

struct OpTiming {
  double best_ms = 0;
  double median_ms = 0;
  uint64_t pages_read = 0;  // by the last round: open, change and commit
  uint32_t file_pages = 0;
};

// `rounds` rounds on one scratch copy of `source`; `change` gets the round
// number, so that each round can pick a new name.
inline OpTiming TimeOpenChangeClose(const std::string& source, int rounds,
                                    const std::function<void(jet::Database&, int round)>& change) {
  const ScratchCopy copy(source, "bench_schema_op");
  OpTiming timing;
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    const Stopwatch watch;
    auto db = jet::Database::Open(copy.path(), {.writable = true});
    change(*db, round);
    timing.pages_read = PagerOf(*db).pages_read();
    timing.file_pages = PagerOf(*db).page_count();
    db.reset();
    times.push_back(watch.Seconds() * 1e3);
  }
  std::sort(times.begin(), times.end());
  timing.best_ms = times.front();
  timing.median_ms = times[times.size() / 2];
  return timing;
}

inline void PrintTiming(const char* label, const std::string& path, const OpTiming& t) {
  std::printf("  %-6s %s (%u pages): best %.2f ms, median %.2f ms, %llu pages read\n", label,
              path.c_str(), t.file_pages, t.best_ms, t.median_ms,
              static_cast<unsigned long long>(t.pages_read));
}

// Prints the timings on each small file and on the large one, and the
// ratios large / small; `large_path` empty: only the small ones.
inline void CompareSmallAndLarge(const char* what, const std::vector<std::string>& small_paths,
                                 const std::string& large_path, int rounds,
                                 const std::function<void(jet::Database&, int round)>& change) {
  std::printf("%s, open + change + close, %d rounds each:\n", what, rounds);
  std::vector<OpTiming> smalls;
  for (const std::string& path : small_paths) {
    smalls.push_back(TimeOpenChangeClose(path, rounds, change));
    PrintTiming("small:", path, smalls.back());
  }
  if (large_path.empty()) {
    std::printf("  large: no file given (make one with generate_tavi and pass its path)\n");
    return;
  }
  const OpTiming large = TimeOpenChangeClose(large_path, rounds, change);
  PrintTiming("large:", large_path, large);
  for (size_t i = 0; i < smalls.size(); ++i) {
    const OpTiming& small = smalls[i];
    std::printf(
        "  ratio large / %s: %.2fx (best), %.2fx (median), %.2fx (pages read); goal: about 1x\n",
        std::filesystem::path(small_paths[i]).filename().c_str(), large.best_ms / small.best_ms,
        large.median_ms / small.median_ms,
        static_cast<double>(large.pages_read) / static_cast<double>(small.pages_read));
  }
}

}  // namespace tavi_bench
