// Builds a large order database of the old release: a copy of the template
// (tests/data/tavi/tavi-v5.mdb, which brings every system table and the
// reference rows) with the rows of TaviRows added through the table writer,
// so that every index stays exact. The same seed and order count give the
// same rows.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/tavi_rows.h"
#include "jet/page/table_def.h"

namespace tavi_bench {

struct GenerateOptions {
  std::string template_path;
  std::string out_path;  // replaced if it exists
  uint32_t orders = 0;
  uint64_t seed = 1;
  // Rows staged in memory before each commit; a change keeps every page it
  // edits until then.
  uint32_t rows_per_commit = 5000;
  // Called after each commit with the orders written so far.
  std::function<void(uint32_t orders_done)> progress;
};

struct GenerateReport {
  TaviSizes sizes;
  uint32_t template_customers = 0;  // Main rows of the template: IDs 1..n
  uint64_t rows_inserted = 0;       // all tables
  uint64_t line_items = 0;          // OrderSub2 rows added
  uint32_t commits = 0;
};

// Throws jet::Error from the engine, or std::runtime_error when the template
// lacks a table or column or the copy fails.
GenerateReport GenerateTaviDatabase(const GenerateOptions& options);

// For each column of `table` in display order, the position of its value in
// a row laid out as `names` (one of the k*Columns lists). Throws
// std::runtime_error when the two do not hold the same columns.
std::vector<size_t> ColumnPositions(const jet::TableDef& table,
                                    std::span<const std::u16string_view> names);

// `values` laid out as `names` -> in the table's display order.
Values InTableOrder(const std::vector<size_t>& positions, Values values);

}  // namespace tavi_bench
