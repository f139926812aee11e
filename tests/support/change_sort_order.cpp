// change_sort_order FILE LCID: changes, in place, the sort order of a Jet 4
// database without a password to LCID (version 0) with the engine's
// ChangeSortOrder: the header, every text column and every text index. Makes
// the test databases in the Japanese sort order (make_japanese_sorted.sh).
#include <cstdio>
#include <exception>
#include <string>

#include "jet/database/database.h"
#include "jet/table/sort_order_change.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: change_sort_order FILE LCID\n");
    return 2;
  }
  try {
    jet::OpenOptions options;
    options.writable = true;
    auto db = jet::Database::Open(argv[1], options);
    const unsigned long lcid = std::stoul(argv[2]);
    if (lcid == 0 || lcid > 0xFFFF) throw std::invalid_argument("LCID out of range");
    jet::ChangeSortOrder(*db, jet::SortOrder{static_cast<uint16_t>(lcid), 0});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "change_sort_order: %s\n", e.what());
    return 1;
  }
  return 0;
}
