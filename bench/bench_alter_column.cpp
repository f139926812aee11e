// ALTER COLUMN of OrderSub2.オプション from MEMO to Text(255) on a large
// generated database (generate_tavi), against copying the whole file with
// cp, and the peak memory of the change:
//
//   bench_alter_column LARGE.mdb
//
// Goals: the change takes no longer than the copy (ratio <= 1.0x) and holds
// at most 64 MB. Also printed: the ratio to the copy synced to disk, as the
// change is, and how much the file grew. Both run on a file the system has
// just read, so the disk's speed counts the same on both sides.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/bench_util.h"
#include "jet/database/database.h"

#include "jet/table/alter_column.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_alter_column LARGE.mdb\n");
    return 2;
  }
  const std::string large = argv[1];
  try {
    const double mb = static_cast<double>(std::filesystem::file_size(large)) / 1e6;
    std::printf("%s (%.1f MB): ALTER TABLE OrderSub2 ALTER COLUMN オプション Text(255)\n",
                large.c_str(), mb);
    // The scratch copy also brings the file into the system's cache.
    const tavi_bench::ScratchCopy copy(large, "bench_alter_column");
    const std::string cp_target = copy.path() + ".cp";
    const tavi_bench::CopyTimes copy_times = tavi_bench::TimeCopy(large, cp_target);
    std::filesystem::remove(cp_target);
    std::printf("  cp of the whole file: %.2f s, %.2f s with the copy synced to disk\n",
                copy_times.cp, copy_times.cp_and_sync);

    const long rss_before = tavi_bench::PeakRssKiB();
    const tavi_bench::Stopwatch watch;
    {
      auto db = jet::Database::Open(copy.path(), {.writable = true});
      jet::AlterColumnType(*db, u"OrderSub2", u"オプション",
                           {.type = jet::ColumnType::kText, .text_length = 255});
    }
    const double alter_seconds = watch.Seconds();
    const long rss_after = tavi_bench::PeakRssKiB();
    const double mb_after = static_cast<double>(std::filesystem::file_size(copy.path())) / 1e6;

    auto db = jet::Database::Open(copy.path());
    const jet::TableDef table = db->ReadTableDef(db->FindTable(u"OrderSub2")->id);
    const jet::Column* column = table.FindColumn(u"オプション");
    std::printf("  open + alter + close: %.2f s; the column is now %s(%u), %u rows\n",
                alter_seconds, jet::ColumnTypeName(column->type), column->length / 2u,
                table.row_count);
    std::printf("  ratio alter / cp: %.2fx (goal: at most 1.0x); alter / (cp + sync): %.2fx\n",
                alter_seconds / copy_times.cp, alter_seconds / copy_times.cp_and_sync);
    std::printf("  file: %.1f MB before, %.1f MB after (%+.1f%%)\n", mb, mb_after,
                (mb_after / mb - 1) * 100);
    std::printf(
        "  peak memory (ru_maxrss): %ld KiB before, %ld KiB after (goal: at most 65536 KiB)\n",
        rss_before, rss_after);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_alter_column: %s\n", e.what());
    return 1;
  }
  return 0;
}
