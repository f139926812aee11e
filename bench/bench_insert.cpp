// Inserts line items (OrderSub2: AutoNumber key, a text index, a MEMO) into
// a scratch copy of a database through the table writer, committing every
// few thousand rows, and prints the rate overall and per block of rows (a
// rate that falls from block to block means a cost that grows with the
// table), then the peak memory.
//
//   bench_insert [ROWS] [DATABASE]
//
// ROWS defaults to 100000, DATABASE to tests/data/tavi/tavi-v5.mdb; a large
// generated database (generate_tavi) shows what inserting costs there.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_util.h"
#include "bench/tavi_generator.h"
#include "bench/tavi_rows.h"
#include "jet/database/database.h"
#include "jet/database/database_internal.h"
#include "jet/table/table_writer.h"

namespace {

constexpr uint32_t kRowsPerCommit = 5000;
constexpr uint32_t kBlocks = 5;

}  // namespace

int main(int argc, char** argv) {
  using namespace tavi_bench;
  const uint32_t rows =
      argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;
  const std::string source = argc > 2 ? argv[2] : FixturePath("tavi/tavi-v5.mdb");
  if (rows == 0) {
    std::fprintf(stderr, "usage: bench_insert [ROWS] [DATABASE]\n");
    return 2;
  }
  try {
    const ScratchCopy copy(source, "bench_insert");
    const auto size_before = std::filesystem::file_size(copy.path());
    // Enough orders for `rows` line items at five per order.
    const TaviRows generated(1, SizesFor(rows / 4 + 1), 1);

    const Stopwatch total;
    auto db = jet::Database::Open(copy.path(), {.cache_pages = 2048, .writable = true});
    const uint32_t tdef_page = db->FindTable(u"OrderSub2")->id;
    const std::vector<size_t> order =
        ColumnPositions(db->ReadTableDef(tdef_page), kOrderSub2Columns);

    std::printf("%s: %u rows into OrderSub2, a commit every %u rows\n", source.c_str(), rows,
                kRowsPerCommit);
    // Line items of one order after another.
    uint32_t next_order = 0;
    std::vector<Values> pending;
    const auto next_line = [&] {
      while (pending.empty()) {
        pending = generated.OrderAt(next_order++).lines;
        std::reverse(pending.begin(), pending.end());
      }
      Values line = std::move(pending.back());
      pending.pop_back();
      return InTableOrder(order, std::move(line));
    };

    const uint32_t block_rows = std::max(1u, rows / kBlocks);
    uint32_t done = 0, commits = 0;
    Stopwatch block;
    while (done < rows) {
      auto change = BeginChange(*db);
      {
        jet::TableWriter writer(*db, *change, tdef_page);
        for (uint32_t in_change = 0; done < rows && in_change < kRowsPerCommit; ++in_change) {
          writer.Insert(next_line());
          if (++done % block_rows == 0) {
            std::printf("  rows %7u to %7u: %8.0f rows/s\n", done - block_rows + 1, done,
                        block_rows / block.Seconds());
            block = Stopwatch();
          }
        }
      }
      change->Commit();
      ++commits;
    }
    db.reset();
    const double seconds = total.Seconds();
    const auto size_after = std::filesystem::file_size(copy.path());
    std::printf("  %u rows in %.2f s (open, %u commits and close included): %.0f rows/s\n", rows,
                seconds, commits, rows / seconds);
    std::printf("  file grew by %.1f MB to %.1f MB\n",
                static_cast<double>(size_after - size_before) / 1e6,
                static_cast<double>(size_after) / 1e6);
    std::printf("  peak memory (ru_maxrss): %ld KiB\n", PeakRssKiB());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_insert: %s\n", e.what());
    return 1;
  }
  return 0;
}
