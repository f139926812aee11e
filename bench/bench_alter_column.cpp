// ALTER COLUMN of OrderSub2.オプション from MEMO to Text(255) on a large
// generated database (generate_tavi), against copying the whole file with
// cp, and the peak memory of the change:
//
//   bench_alter_column LARGE.mdb
//
// Goals: the change takes no longer than the copy (ratio <= 1.0x) and holds
// at most 64 MB. Both run on a file the system has just read, so the disk's
// speed counts the same on both sides.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/bench_util.h"
#include "jet/database.h"

#if TAVI_HAVE_ALTER_COLUMN
#include "jet/alter_column.h"
#endif

namespace {

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Seconds for `cp SOURCE TARGET` (a child process: its memory is not ours).
double TimeCopy(const std::string& source, const std::string& target) {
  const tavi_bench::Stopwatch watch;
  const int status = std::system(("cp " + ShellQuote(source) + " " + ShellQuote(target)).c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("cp failed");
  return watch.Seconds();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_alter_column LARGE.mdb\n");
    return 2;
  }
  const std::string large = argv[1];
#if TAVI_HAVE_ALTER_COLUMN
  try {
    const double mb = static_cast<double>(std::filesystem::file_size(large)) / 1e6;
    std::printf("%s (%.1f MB): ALTER TABLE OrderSub2 ALTER COLUMN オプション Text(255)\n", large.c_str(), mb);
    const tavi_bench::ScratchCopy copy(large, "bench_alter_column");  // also brings the file into the cache
    const std::string cp_target = copy.path() + ".cp";
    const double copy_seconds = TimeCopy(large, cp_target);
    std::filesystem::remove(cp_target);
    std::printf("  cp of the whole file: %.2f s\n", copy_seconds);

    const long rss_before = tavi_bench::PeakRssKiB();
    const tavi_bench::Stopwatch watch;
    {
      auto db = jet::Database::Open(copy.path(), {.writable = true});
      jet::AlterColumnType(*db, u"OrderSub2", u"オプション", {.type = jet::ColumnType::kText, .text_length = 255});
    }
    const double alter_seconds = watch.Seconds();
    const long rss_after = tavi_bench::PeakRssKiB();

    auto db = jet::Database::Open(copy.path());
    const jet::TableDef table = db->ReadTableDef(db->FindTable(u"OrderSub2")->id);
    const jet::Column* column = table.FindColumn(u"オプション");
    std::printf("  open + alter + close: %.2f s; the column is now %s(%u), %u rows\n", alter_seconds,
                jet::ColumnTypeName(column->type), column->length / 2u, table.row_count);
    std::printf("  ratio alter / cp: %.2fx (goal: at most 1.0x)\n", alter_seconds / copy_seconds);
    std::printf("  peak memory (ru_maxrss): %ld KiB before, %ld KiB after (goal: at most 65536 KiB)\n", rss_before,
                rss_after);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_alter_column: %s\n", e.what());
    return 1;
  }
  return 0;
#else
  (void)large;
  std::printf("alter column: not available (the engine has no ALTER COLUMN in this build)\n");
  return 0;
#endif
}
