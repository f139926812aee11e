// The index check is what many tests rely on to say that a change kept every
// index exact, so it must see every way an index and its rows can disagree.
// Each case damages one index entry or one row of OrderSub1 in a copy of the
// order database, bypassing the table writer, and names what the check must
// report.
#include "jet/database/index_check.h"
#include "jet/database/database_internal.h"

#include "jet/database/database_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "jet/base/byte_writer.h"
#include "jet/index/index_tree.h"
#include "jet/index/index_writer.h"
#include "jet/page/change.h"
#include "jet/page/data_page.h"
#include "tests/jet/db_test_util.h"

namespace jet {
namespace {

using testing::Fixture;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

struct Damage {
  const char* name;
  // Edits the table (the definition as read) inside a change; `first` is the
  // header slot of the table's first row, stored in place.
  std::function<void(Change&, const TableDef&, RowPointer first)> apply;
  const char* reported;  // a phrase the check's problems must hold
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

const RealIndex& IndexOn(const TableDef& table, const char16_t* column) {
  const Column* c = table.FindColumn(column);
  for (const RealIndex& index : table.real_indexes)
    if (index.columns.size() == 1 && index.columns[0].column_number == c->number) return index;
  throw std::runtime_error("no index on the column");
}

IndexEntry EntryOf(Change& change, const TableDef& table, const RealIndex& index, RowPointer row) {
  for (const IndexEntry& e : IndexTree(change, table.tdef_page, index).LeafEntries())
    if (e.row == row) return e;
  throw std::runtime_error("the row has no entry");
}

const Damage kDamages[] = {
    {"a key column's stored value changed",
     [](Change& change, const TableDef& table, RowPointer first) {
       const Column& id = *table.FindColumn(u"ID");
       PageBuffer& page = change.Edit(first.page);
       const RowSpan span = ReadRowSpan(page, first.page, first.row);
       PutU32(page, span.offset + 2u + id.fixed_offset, 987654321u);
     },
     "its values give"},
    {"a row deleted under its entries",
     [](Change& change, const TableDef&, RowPointer first) {
       DeleteRow(change.Edit(first.page), first.page, first.row);
     },
     "which is not a live row"},
    {"an entry removed",
     [](Change& change, const TableDef& table, RowPointer first) {
       const RealIndex& index = IndexOn(table, u"受注番号");
       const IndexEntry entry = EntryOf(change, table, index, first);
       ASSERT_TRUE(IndexWriter(change, table.tdef_page, index).Remove(entry.key, entry.row));
     },
     "has no entry"},
    {"a second entry for a row",
     [](Change& change, const TableDef& table, RowPointer first) {
       const RealIndex& index = IndexOn(table, u"受注番号");
       Bytes other_key = EntryOf(change, table, index, first).key;
       other_key.back() ^= 0x01;
       IndexWriter(change, table.tdef_page, index).Insert(other_key, first, false);
     },
     "has more than one entry"},
};

class IndexCheckTest : public ::testing::TestWithParam<Damage> {};

TEST_P(IndexCheckTest, ReportsTheDamage) {
  const Damage& damage = GetParam();
  const std::string path =
      ScratchDir() + "/index_check_" + std::to_string(&damage - kDamages) + ".mdb";
  WriteFileBytes(path, ReadFileBytes(Fixture("tavi/tavi-v5.mdb")));
  {
    OpenOptions options;
    options.writable = true;
    auto db = Database::Open(path, options);
    const TableDef table = db->ReadTableDef(db->FindTable(u"OrderSub1")->id);
    ASSERT_TRUE(CheckTableIndexes(*db, table).ok()) << "the copy is damaged already";
    RowPointer first{};
    db->ScanRows(table, [&](const Row& row) {
      first = row.location;
      return false;
    });
    auto change = BeginChange(*db);
    ASSERT_EQ(ReadRowSpan(*change->Read(first.page), first.page, first.row).flags, 0)
        << "the first row is not stored in place";
    damage.apply(*change, table, first);
    change->Commit();
  }
  auto db = Database::Open(path);
  const IndexCheckReport report =
      CheckTableIndexes(*db, db->ReadTableDef(db->FindTable(u"OrderSub1")->id));
  bool found = false;
  for (const std::string& problem : report.problems)
    found = found || problem.find(damage.reported) != std::string::npos;
  EXPECT_TRUE(found) << damage.name << ": no problem says \"" << damage.reported << "\" among "
                     << ::testing::PrintToString(report.problems);

  // The whole-file check, which keeps no key, finds the same damage and
  // names it the same way.
  const DatabaseCheckReport whole = CheckDatabase(*db);
  EXPECT_FALSE(whole.ok());
  for (const TableCheck& table : whole.tables) {
    if (table.name != u"OrderSub1") {
      EXPECT_TRUE(table.ok()) << ::testing::PrintToString(table.problems);
      continue;
    }
    EXPECT_EQ(table.problems, report.problems);
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, IndexCheckTest, ::testing::ValuesIn(kDamages),
                         [](const auto& param) { return std::to_string(param.index); });

}  // namespace
}  // namespace jet
