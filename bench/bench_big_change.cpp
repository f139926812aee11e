// One change far larger than the pages a change holds in memory, and the
// peak memory it takes. On a scratch copy of an empty Jet 4 database, built
// up by the engine itself:
//
//   1. one change appends MB megabytes of data pages (new pages, no journal
//      records, each page spilled to the file once);
//   2. one change rewrites every one of those pages, as a column type change
//      over a large table does (each original image journaled, the journal
//      as large as the data).
//
//   bench_big_change [MB] [BUDGET_PAGES]
//
// MB defaults to 200, BUDGET_PAGES to the engine's spill budget
// (kSpillBudgetPages). Goal: the peak (ru_maxrss, the whole process) stays
// near the budget, far below MB, and within 64 MB. A budget larger than the
// change shows what holding every page costs.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "bench/bench_util.h"
#include "jet/os/env.h"
#include "jet/page/change.h"
#include "jet/page/data_page.h"
#include "jet/storage/pager.h"

namespace {

constexpr uint32_t kPageSize = 4096;

// Marks a data page so that its content depends on its number and the pass.
void FillPage(jet::PageBuffer& page, uint32_t number, uint8_t pass) {
  for (size_t i = 64; i < page.size(); i += 64) page[i] = static_cast<uint8_t>(number + i + pass);
}

double PeakRssMB() { return static_cast<double>(tavi_bench::PeakRssKiB()) / 1024.0; }
double PagesMB(uint64_t pages) { return static_cast<double>(pages * kPageSize) / (1 << 20); }

void Report(const char* step, const tavi_bench::Stopwatch& watch, uint32_t pages) {
  std::printf("%-40s %7.2f s  %8.1f MB/s  peak RSS %6.1f MB\n", step, watch.Seconds(),
              PagesMB(pages) / watch.Seconds(), PeakRssMB());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavi_bench;
  const unsigned long megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const unsigned long budget =
      argc > 2 ? std::strtoul(argv[2], nullptr, 10) : jet::kSpillBudgetPages;
  if (megabytes == 0 || budget <= jet::kPagesKeptAtSpill) {
    std::fprintf(stderr, "usage: bench_big_change [MB] [BUDGET_PAGES > %zu]\n",
                 jet::kPagesKeptAtSpill);
    return 2;
  }
  const auto pages = static_cast<uint32_t>(megabytes * (1 << 20) / kPageSize);
  try {
    ScratchCopy scratch(FixturePath("access/misc/emptyJet4.mdb"), "bench_big_change");
    std::printf("change of %u pages (%lu MB), budget %lu pages (%.1f MB)\n", pages, megabytes,
                budget, PagesMB(budget));
    std::printf("%-40s %7s    %8s       peak RSS %6.1f MB\n", "before", "", "", PeakRssMB());
    jet::Pager pager(jet::os::DefaultEnv().Open(scratch.path(), jet::os::OpenMode::kReadWrite),
                     kPageSize, 0);
    uint32_t first = 0;
    {
      const Stopwatch watch;
      jet::Change change(pager, scratch.path(), budget);
      for (uint32_t i = 0; i < pages; ++i) {
        const uint32_t page = change.Allocate();
        if (i == 0) first = page;
        jet::PageBuffer& image = change.Edit(page);
        jet::InitDataPage(image, 0);
        FillPage(image, page, 1);
      }
      change.Commit();
      Report("1. append, one change", watch, pages);
    }
    {
      const Stopwatch watch;
      jet::Change change(pager, scratch.path(), budget);
      for (uint32_t page = first; page < first + pages; ++page)
        FillPage(change.Edit(page), page, 2);
      change.Commit();
      Report("2. rewrite every page, one change", watch, pages);
    }
    std::printf("file: %.1f MB\n", PagesMB(pager.page_count()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_big_change: %s\n", e.what());
    return 1;
  }
  return 0;
}
