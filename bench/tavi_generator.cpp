/*
 * Grows a copy of a template database by inserting generated rows into five of its tables.
 * Target() looks up a table and pairs its columns with the value order used by TaviRows;
 * InTableOrder() then rearranges each generated row before Inserter passes it to that table's
 * writer. Customers and items are committed first, then orders go in with their delivery and
 * lines. The counters in GenerateReport are shared: Inserter updates rows and commits, the main
 * function the rest.
 */
#include "bench/tavi_generator.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "jet/database/database.h"
#include "jet/database/database_internal.h"
#include "jet/storage/journal_file.h"
#include "jet/table/table_writer.h"
#include "util/utf8.h"

namespace tavi_bench {
namespace {

// Cache pages: the right edge of each index and the last data pages stay hot
// while rows go in key order, so a few MB serve the whole run.
constexpr size_t kCachePages = 2048;

// The tables written by one run, each with its writer in the current change.
// The change is committed every `rows_per_commit` rows, at the end of a whole
// order, so an interrupted run leaves only whole orders behind.
class Inserter {
 public:
  // `tdef_pages` fixes the table numbers that Insert() takes: its first page is table 0, the next
  // table 1. No change is opened until the first row arrives.
  Inserter(jet::Database& db, std::vector<uint32_t> tdef_pages, uint32_t rows_per_commit,
           GenerateReport& report)
      : db_(db),
        tdef_pages_(std::move(tdef_pages)),
        rows_per_commit_(rows_per_commit),
        report_(report) {}
  // The writers were built on *change_, so they go before it.
  ~Inserter() { writers_.clear(); }

  // Opens a change on demand, so the first row after a commit starts the next one.
  void Insert(size_t table, Values values) {
    if (!change_) Begin();
    writers_[table]->Insert(std::move(values));
    ++rows_in_change_;
    ++report_.rows_inserted;
  }

  // Commits if the change holds enough rows; true if it did.
  bool CommitIfFull() {
    // A threshold, not a cap: with a limit of 5000, a change at 4998 rows that takes an order of
    // 11 rows commits at 5009. Callers ask only between whole units, which is what keeps an order
    // in one change.
    if (rows_in_change_ < rows_per_commit_) return false;
    Commit();
    return true;
  }

  void Commit() {
    // Nothing staged, nothing counted: a closing Commit() right after a full one adds no empty
    // commit to the report.
    if (!change_) return;
    // Writers belong to one change, so they are dropped before it ends; Begin() builds new ones
    // for the next.
    writers_.clear();
    change_->Commit();
    change_.reset();
    rows_in_change_ = 0;
    ++report_.commits;
  }

 private:
  // Expects writers_ to be empty, and fills it in the order of tdef_pages_ so that table numbers
  // stay the same from change to change.
  void Begin() {
    change_ = BeginChange(db_);
    for (const uint32_t page : tdef_pages_)
      writers_.push_back(std::make_unique<jet::TableWriter>(db_, *change_, page));
  }

  jet::Database& db_;
  std::vector<uint32_t> tdef_pages_;
  uint32_t rows_per_commit_;
  GenerateReport& report_;
  std::unique_ptr<jet::Change> change_;
  std::vector<std::unique_ptr<jet::TableWriter>> writers_;
  // Rows since the last commit, over all tables of this inserter.
  uint32_t rows_in_change_ = 0;
};

struct TargetTable {
  uint32_t tdef_page = 0;
  std::vector<size_t> positions;
};

// The catalog entry's id serves both to read the definition and as the page given to the writer.
TargetTable Target(jet::Database& db, std::u16string_view name,
                   std::span<const std::u16string_view> columns) {
  const jet::CatalogEntry* entry = db.FindTable(name);
  if (entry == nullptr) throw std::runtime_error("the template has no table " + util::ToUtf8(name));
  return TargetTable{entry->id, ColumnPositions(db.ReadTableDef(entry->id), columns)};
}

}  // namespace

// Names must match exactly. With names {A, B, C} and table columns C, A, B the result is {2, 0,
// 1}. Equal counts plus a match for each column rule out a missing column, as long as names do not
// repeat.
std::vector<size_t> ColumnPositions(const jet::TableDef& table,
                                    std::span<const std::u16string_view> names) {
  if (table.columns.size() != names.size()) {
    throw std::runtime_error("table has " + std::to_string(table.columns.size()) +
                             " columns, expected " + std::to_string(names.size()));
  }
  std::vector<size_t> positions;
  for (const jet::Column& column : table.columns) {
    size_t i = 0;
    while (i < names.size() && names[i] != column.name) ++i;
    if (i == names.size())
      throw std::runtime_error("unexpected column " + util::ToUtf8(column.name));
    positions.push_back(i);
  }
  return positions;
}

// Values are moved out, so a position may occur only once; a row too short for a position throws
// from at().
Values InTableOrder(const std::vector<size_t>& positions, Values values) {
  Values out;
  out.reserve(positions.size());
  for (const size_t i : positions) out.push_back(std::move(values.at(i)));
  return out;
}

GenerateReport GenerateTaviDatabase(const GenerateOptions& options) {
  // A journal left at this path belongs to the file about to be replaced, so it goes before the
  // new copy is opened. A missing one is no error.
  std::filesystem::remove(jet::journal::JournalPathFor(options.out_path));
  std::filesystem::copy_file(options.template_path, options.out_path,
                             std::filesystem::copy_options::overwrite_existing);
  auto db = jet::Database::Open(options.out_path, {.cache_pages = kCachePages, .writable = true});

  const TargetTable customers = Target(*db, u"Main", kMainColumns);
  const TargetTable items = Target(*db, u"ItemData", kItemDataColumns);
  const TargetTable orders = Target(*db, u"OrderMain", kOrderMainColumns);
  const TargetTable deliveries = Target(*db, u"OrderSub1", kOrderSub1Columns);
  const TargetTable lines = Target(*db, u"OrderSub2", kOrderSub2Columns);

  GenerateReport report;
  report.sizes = SizesFor(options.orders);
  // Read before any insert, while the counter still describes the template alone.
  report.template_customers = db->ReadTableDef(customers.tdef_page).autonumber;
  const TaviRows rows(options.seed, report.sizes, report.template_customers);

  {
    // This inserter lives in its own block, so its change is finished before the order inserter
    // starts one.
    Inserter inserter(*db, {customers.tdef_page, items.tdef_page}, options.rows_per_commit, report);
    for (uint32_t i = 0; i < report.sizes.customers; ++i) {
      inserter.Insert(0, InTableOrder(customers.positions, rows.Customer(i)));
      inserter.CommitIfFull();
    }
    for (uint32_t i = 0; i < report.sizes.items; ++i) {
      inserter.Insert(1, InTableOrder(items.positions, rows.Item(i)));
      inserter.CommitIfFull();
    }
    inserter.Commit();
  }

  Inserter inserter(*db, {orders.tdef_page, deliveries.tdef_page, lines.tdef_page},
                    options.rows_per_commit, report);
  for (uint32_t i = 0; i < report.sizes.orders; ++i) {
    Order order = rows.OrderAt(i);
    inserter.Insert(0, InTableOrder(orders.positions, std::move(order.main)));
    inserter.Insert(1, InTableOrder(deliveries.positions, std::move(order.delivery)));
    for (Values& line : order.lines)
      inserter.Insert(2, InTableOrder(lines.positions, std::move(line)));
    report.line_items += order.lines.size();
    // Asked after the last line of the order, never between its rows.
    if (inserter.CommitIfFull() && options.progress) options.progress(i + 1);
  }
  inserter.Commit();
  // Reports the full count even when the last change was too small to commit in the loop; the same
  // number may be reported twice.
  if (options.progress) options.progress(report.sizes.orders);
  return report;
}

}  // namespace tavi_bench
