// Writes a large order database of the old release for the benchmarks:
//
//   generate_tavi OUT.mdb --orders N [--seed S] [--template FILE]
//
// OUT is a copy of the template (tests/data/tavi/tavi-v5.mdb unless given)
// with N orders added: about N/3 customers, N/100 items (at least 200), one
// delivery address per order and five line items per order on average. The
// same N and S give the same rows. --orders 200000 makes about 500 MB.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/tavi_generator.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: generate_tavi OUT.mdb --orders N [--seed S] [--template FILE]\n");
  return 2;
}

bool ParseNumber(const char* text, uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  tavi_bench::GenerateOptions options;
  options.template_path = std::string(TAVI_TEST_DATA_DIR) + "/tavi/tavi-v5.mdb";
  bool have_orders = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    uint64_t number = 0;
    if (arg == "--orders" && i + 1 < argc && ParseNumber(argv[i + 1], number) && number > 0 &&
        number <= 100'000'000) {
      options.orders = static_cast<uint32_t>(number);
      have_orders = true;
      ++i;
    } else if (arg == "--seed" && i + 1 < argc && ParseNumber(argv[i + 1], number)) {
      options.seed = number;
      ++i;
    } else if (arg == "--template" && i + 1 < argc) {
      options.template_path = argv[++i];
    } else if (options.out_path.empty() && !arg.starts_with("--")) {
      options.out_path = arg;
    } else {
      return Usage();
    }
  }
  if (options.out_path.empty() || !have_orders) return Usage();

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  uint32_t last_tenth = 0;
  options.progress = [&](uint32_t done) {
    const uint32_t tenth = static_cast<uint32_t>(uint64_t{done} * 10 / options.orders);
    if (tenth == last_tenth) return;
    last_tenth = tenth;
    std::fprintf(stderr, "generate_tavi: %u of %u orders, %.1f s\n", done, options.orders,
                 elapsed());
  };

  try {
    const tavi_bench::GenerateReport report = tavi_bench::GenerateTaviDatabase(options);
    const double seconds = elapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto bytes = std::filesystem::file_size(options.out_path);
    std::printf("%s: %u orders, %u customers, %u items, %llu line items (seed %llu)\n",
                options.out_path.c_str(), report.sizes.orders, report.sizes.customers,
                report.sizes.items, static_cast<unsigned long long>(report.line_items),
                static_cast<unsigned long long>(options.seed));
    std::printf("  %llu rows in %u commits, %.1f s, %.0f rows/s\n",
                static_cast<unsigned long long>(report.rows_inserted), report.commits, seconds,
                static_cast<double>(report.rows_inserted) / seconds);
    std::printf("  file size %.1f MB (%llu bytes)\n", static_cast<double>(bytes) / 1e6,
                static_cast<unsigned long long>(bytes));
    std::printf("  peak memory (ru_maxrss): %ld KiB\n", usage.ru_maxrss);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "generate_tavi: %s\n", e.what());
    return 1;
  }
  return 0;
}
