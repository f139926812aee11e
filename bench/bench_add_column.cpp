// Adding one column to OrderSub2, on the order database fixture and on a
// large generated one:
//
//   bench_add_column [LARGE.mdb] [ROUNDS]
//
// Each round opens a scratch copy, adds a Text(50) column and closes it.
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
        "add column OrderSub2.追加N Text(50)", {tavi_bench::FixturePath("tavi/tavi-v5.mdb")}, large,
        rounds, [](jet::Database& db, int round) {
          jet::NewColumn column;
          column.name = u"追加" + std::u16string(1, static_cast<char16_t>(u'A' + round));
          column.type = jet::ColumnType::kText;
          column.text_length = 50;
          jet::AddColumn(db, u"OrderSub2", column);
        });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_add_column: %s\n", e.what());
    return 1;
  }
  return 0;
}
