#include "jet/table/sort_order_change.h"

#include <string>
#include <utility>
#include <vector>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/index/index_bulk_build.h"
#include "jet/index/index_key.h"
#include "jet/page/header.h"
#include "jet/page/tdef_column_edit.h"
#include "jet/page/tdef_writer.h"
#include "jet/table/operation_change.h"

namespace jet {
namespace {

// Where Jet 4 keeps the database's sort order in the header page, inside its
// masked region: the LCID (u16), and the sort version one byte after it.
constexpr size_t kHeaderSortLcid = 0x6E;
constexpr size_t kHeaderSortVersion = 0x71;

struct RebuiltIndex {
  size_t real_index = 0;  // place in TableDef::real_indexes
  std::vector<IndexEntry> entries;
};

struct TablePlan {
  TableDef table;  // with the new sort order in its text columns
  std::vector<size_t> changed_columns;
  std::vector<RebuiltIndex> indexes;
};

bool HasTextColumn(const TableDef& table, const RealIndex& index) {
  for (const IndexColumn& part : index.columns)
    for (const Column& c : table.columns)
      if (c.number == part.column_number && IsTextType(c.type)) return true;
  return false;
}

// Every key of every index over a text column, under the new order, from
// the rows as they are stored; nothing is written here.
TablePlan PlanTable(Database& db, const CatalogEntry& entry, SortOrder order) {
  TablePlan plan{db.ReadTableDef(entry.id), {}, {}};
  for (size_t i = 0; i < plan.table.columns.size(); ++i) {
    Column& c = plan.table.columns[i];
    if (!IsTextType(c.type) || c.sort_order == order) continue;
    c.sort_order = order;
    plan.changed_columns.push_back(i);
  }
  for (size_t r = 0; r < plan.table.real_indexes.size(); ++r)
    if (HasTextColumn(plan.table, plan.table.real_indexes[r])) plan.indexes.push_back({r, {}});
  if (plan.indexes.empty()) return plan;
  db.ScanRows(plan.table, [&](const Row& row) {
    for (RebuiltIndex& rebuilt : plan.indexes) {
      const RealIndex& index = plan.table.real_indexes[rebuilt.real_index];
      bool all_null = true;
      for (const IndexColumn& part : index.columns)
        for (size_t i = 0; i < plan.table.columns.size(); ++i)
          if (plan.table.columns[i].number == part.column_number && !IsNull(row.values[i]))
            all_null = false;
      if (all_null && index.IgnoresNulls()) continue;
      KeyResult key = EncodeIndexKey(plan.table, index, row.values, JetVersion::kJet4);
      if (!key.ok())
        throw Error(ErrorKind::kUnsupported, "cannot change the sort order to " +
                                                 std::to_string(order.lcid) + ": table \"" +
                                                 ToUtf8(entry.name) + "\", index " +
                                                 std::to_string(index.number) + ": " + key.refusal);
      rebuilt.entries.push_back({std::move(key.key), row.location, 0});
    }
    return true;
  });
  return plan;
}

void WriteHeaderSortOrder(PageSpace& space, const Header& header, SortOrder order) {
  PageBuffer& page = space.Edit(0);
  // The field is masked: XOR in the difference between the old and new
  // plain bytes, which leaves the mask as it is.
  const SortOrder old = header.sort_order;
  page[kHeaderSortLcid] ^= static_cast<uint8_t>((old.lcid ^ order.lcid) & 0xFF);
  page[kHeaderSortLcid + 1] ^= static_cast<uint8_t>((old.lcid ^ order.lcid) >> 8);
  page[kHeaderSortVersion] ^= static_cast<uint8_t>(old.version ^ order.version);
}

}  // namespace

void ChangeSortOrder(Database& db, SortOrder order) {
  if (db.header().IsJet3())
    throw Error(ErrorKind::kReadOnly,
                "Jet 3 databases are read-only: the sort order is not changed");
  std::vector<TablePlan> plans;
  for (const CatalogEntry& entry : db.Tables()) {
    TablePlan plan = PlanTable(db, entry, order);
    if (!plan.changed_columns.empty()) plans.push_back(std::move(plan));
  }
  if (plans.empty() && db.header().sort_order == order) return;

  OperationChange change(db);
  for (TablePlan& plan : plans) {
    const TableDef stored = db.ReadTableDef(plan.table.tdef_page);
    Bytes buffer = ReadDefinitionBuffer(*change, stored);
    for (size_t i : plan.changed_columns)
      buffer = DefinitionWithColumnType(buffer, stored, i, plan.table.columns[i]);
    WriteDefinitionBuffer(*change, stored.tdef_pages, buffer);
    for (RebuiltIndex& rebuilt : plan.indexes)
      RebuildIndex(*change, plan.table.tdef_page, plan.table.real_indexes[rebuilt.real_index],
                   std::move(rebuilt.entries));
  }
  if (db.header().sort_order != order) WriteHeaderSortOrder(*change, db.header(), order);
  change.Commit();
}

}  // namespace jet
