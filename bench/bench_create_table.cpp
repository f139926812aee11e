// Creating one empty table, on the smallest Jet 4 fixture, on the order
// database fixture (the template of the large one, so the same catalog) and
// on a large generated database:
//
//   bench_create_table [LARGE.mdb] [ROUNDS]
//
// Each round opens a scratch copy, creates a table and closes it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench/schema_op_timing.h"

#include "jet/table/schema_ops.h"

int main(int argc, char** argv) {
  const std::string large = argc > 1 ? argv[1] : "";
  // Each round adds a name of its own, A to Z.
  const int rounds = std::clamp(argc > 2 ? std::atoi(argv[2]) : 9, 1, 26);
  try {
    tavi_bench::CompareSmallAndLarge(
        "create table NewTableN",
        {tavi_bench::FixturePath("access/misc/emptyJet4.mdb"),
         tavi_bench::FixturePath("tavi/tavi-v5.mdb")},
        large, rounds, [](jet::Database& db, int round) {
          jet::CreateTable(db,
                           u"NewTable" + std::u16string(1, static_cast<char16_t>(u'A' + round)));
        });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_create_table: %s\n", e.what());
    return 1;
  }
  return 0;
}
