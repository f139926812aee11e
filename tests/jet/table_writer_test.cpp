// Row inserts, updates and deletes on copies of real Access files and of the
// order-management fixture. After every committed change the table's indexes
// are checked entry by entry against its rows, our reader must show exactly
// the rows expected, and two independent readers (mdb-export and mdb-reader,
// run as programs) must show the same rows as our own dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/database/database.h"
#include "jet/database/database_internal.h"
#include "jet/database/index_check.h"
#include "jet/index/index_key.h"
#include "jet/index/index_tree.h"
#include "jet/page/data_page.h"
#include "jet/table/table_writer.h"
#include "jet/table/text_key_evidence.h"
#include "tests/jet/db_test_util.h"
#include "tests/oracle/quirks.h"
#include "tests/oracle/readers.h"
#include "tests/oracle/run_command.h"

namespace jet {
namespace {

using testing::Fixture;
using testing::ReadFileBytes;

// Copies a fixture into the scratch directory and returns the copy's path, so a test changes the
// copy and the shared fixture stays intact. An older copy under the same name is overwritten, so
// tests whose files may exist at the same time need different names.
std::string ScratchCopy(const std::string& fixture, const std::string& name) {
  const std::string path = jet::testing::ScratchDir() + "/table_writer_" + name;
  std::filesystem::copy_file(Fixture(fixture), path,
                             std::filesystem::copy_options::overwrite_existing);
  return path;
}

// Opens with the writable option set, which the tests do before BeginChange. Plain reads in this
// file call Database::Open(path) without options instead.
std::unique_ptr<Database> OpenWritable(const std::string& path) {
  OpenOptions options;
  options.writable = true;
  return Database::Open(path, options);
}

// Turns a table name into the id its catalog entry holds, which ReadTableDef and TableWriter take
// as the table's definition page. An unknown name throws std::runtime_error rather than Error, so
// the refusal tests, which catch Error, cannot mistake a misspelt table for a refusal.
uint32_t TablePage(Database& db, const std::string& table) {
  const CatalogEntry* entry = db.FindTable(FromUtf8(table));
  if (!entry) throw std::runtime_error("no table " + table);
  return entry->id;
}

// Runs `body` on a writer of `table` in one change, and commits it.
void Commit(const std::string& path, const std::string& table,
            const std::function<void(TableWriter&)>& body) {
  // The order of these locals matters: the writer refers to the change and the database, and they
  // are destroyed in reverse order. If `body` throws, Commit() is not reached.
  auto db = OpenWritable(path);
  auto change = BeginChange(*db);
  TableWriter writer(*db, *change, TablePage(*db, table));
  body(writer);
  change->Commit();
}

using Values = std::vector<Value>;

// Renders a value as text, so rows can be sorted, compared and printed in failures. Some detail is
// lost: a Byte 7 and a Long 7 both show as "7", and two different GUIDs both show as "guid", so
// equal text does not prove equal values.
std::string Show(const Value& v) {
  struct {
    std::string operator()(std::monostate) const { return "NULL"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(uint8_t x) const { return std::to_string(x); }
    std::string operator()(int16_t x) const { return std::to_string(x); }
    std::string operator()(int32_t x) const { return std::to_string(x); }
    // Shows the stored integer over its scale instead of a rounded amount: Currency{123450} gives
    // "123450/10000", that is 12.345.
    std::string operator()(Currency x) const { return std::to_string(x.scaled) + "/10000"; }
    std::string operator()(float x) const { return std::to_string(x); }
    std::string operator()(double x) const { return std::to_string(x); }
    // The day count keeps six decimals, so Day(40000.5) shows as "40000.500000d" and the time of
    // day takes part in the comparison.
    std::string operator()(DateTime x) const { return std::to_string(x.days) + "d"; }
    std::string operator()(const Guid&) const { return "guid"; }
    std::string operator()(const Numeric&) const { return "numeric"; }
    std::string operator()(const std::u16string& s) const {
      // Text over 40 UTF-16 units is cut, and its full length is appended. 95 times z shows as 40
      // z and "...(95)", so two long texts differ here if their first 40 units or their lengths
      // do.
      return "'" +
             (s.size() > 40 ? ToUtf8(s.substr(0, 40)) + "...(" + std::to_string(s.size()) + ")"
                            : ToUtf8(s)) +
             "'";
    }
    // Binary values are compared by length alone; their content does not show.
    std::string operator()(const Bytes& b) const { return std::to_string(b.size()) + " bytes"; }
  } show;
  return std::visit(show, v);
}

// Joins the values as "(1, 'a', NULL)", with the separator placed before each value but the first.
// An empty row gives "()".
std::string Show(const Values& row) {
  std::string out = "(";
  for (size_t i = 0; i < row.size(); ++i) out += (i ? ", " : "") + Show(row[i]);
  return out + ")";
}

// Collects the rows in scan order. The callback returns true to keep the scan going; FindRow uses
// the same return value to stop early.
std::vector<Values> RowsOf(Database& db, const TableDef& table) {
  std::vector<Values> rows;
  db.ScanRows(table, [&](const Row& row) {
    rows.push_back(row.values);
    return true;
  });
  return rows;
}

// The readers' rows as multisets: a moved row is listed where its data lies
// by the other readers, at its original slot by ours.
void ExpectOraclesAgree(const std::string& path, const std::string& table_name) {
  const oracle::Fixture db{path, std::nullopt};
  std::optional<oracle::TableSchema> schema;
  // Looks the table up in the schema mdb-reader reports, because the dumps below take their
  // columns from it. If the table is not listed, the assertion after the loop ends this helper,
  // not the calling test.
  for (auto& t : oracle::MdbReaderSchema(db))
    if (t.name == table_name) schema = t;
  ASSERT_TRUE(schema) << "mdb-reader does not list " << table_name;
  const oracle::Rows ours = oracle::JetDump(db, *schema);
  for (oracle::Oracle which : {oracle::Oracle::kMdbTools, oracle::Oracle::kMdbReader}) {
    const char* name = which == oracle::Oracle::kMdbTools ? "mdb-export" : "mdb-reader";
    const oracle::Rows theirs = which == oracle::Oracle::kMdbTools
                                    ? oracle::MdbToolsExport(db, *schema)
                                    : oracle::MdbReaderDump(db, *schema);
    // Equal counts are needed for the matching below to be complete: it looks for a partner for
    // each of our rows, and only with equal counts does that leave no extra row on the other side.
    ASSERT_EQ(ours.size(), theirs.size()) << name << " row count, table " << table_name;
    // Marks the other reader's rows that already have a partner. Without it, two equal rows of
    // ours could both match one row of theirs, and a lost duplicate would go unnoticed.
    std::vector<bool> taken(theirs.size(), false);
    for (size_t r = 0; r < ours.size(); ++r) {
      bool found = false;
      for (size_t k = 0; k < theirs.size() && !found; ++k) {
        if (taken[k]) continue;
        bool same = true;
        // Cells agree if they are equal or if ExcuseFor returns a non-empty reason for the
        // difference with this reader. The first cell that neither matches nor is excused ends the
        // comparison of the pair.
        for (size_t c = 0; c < schema->columns.size() && same; ++c)
          same = ours[r][c] == theirs[k][c] ||
                 !oracle::ExcuseFor(which, schema->columns[c], ours[r][c], theirs[k][c]).empty();
        if (same) found = taken[k] = true;
      }
      // Builds the row's text for the failure message, cut to 200 bytes so that a long memo does
      // not flood the log.
      std::string shown;
      for (const auto& cell : ours[r]) shown += (cell ? *cell : std::string("NULL")) + " | ";
      EXPECT_TRUE(found) << name << " has no row matching ours: " << shown.substr(0, 200);
    }
  }
}

// Everything a committed change must leave behind: exact indexes, the
// expected rows (in any order) and row count, and readers that agree.
void ExpectTable(const std::string& path, const std::string& table_name,
                 std::vector<Values> expected) {
  SCOPED_TRACE(table_name);
  // Opens the file afresh, so what is checked is what the commit left on disk and not the state of
  // the database object that wrote it.
  auto db = Database::Open(path);
  const TableDef table = db->ReadTableDef(TablePage(*db, table_name));
  const IndexCheckReport report = CheckTableIndexes(*db, table);
  // Each problem becomes a failure of its own, so one run shows the whole list.
  for (const auto& problem : report.problems) ADD_FAILURE() << "index check: " << problem;

  // Sorting the shown rows on both sides compares them as multisets: order does not count, but a
  // row that appears twice must be expected twice.
  std::vector<std::string> got, want;
  for (const Values& row : RowsOf(*db, table)) got.push_back(Show(row));
  for (const Values& row : expected) want.push_back(Show(row));
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  // The row count comes from the table definition, not from the scan, so a writer that adds a row
  // but forgets the counter fails here even when the rows match.
  EXPECT_EQ(table.row_count, expected.size());
  ExpectOraclesAgree(path, table_name);
}

// Returns the location of the first row `match` accepts, in scan order. Taking an open database
// lets a refusal case search the one its change is made in. No match throws, so a test cannot go
// on with a made-up pointer.
RowPointer FindRow(Database& db, const std::string& table_name,
                   const std::function<bool(const Values&)>& match) {
  const TableDef table = db.ReadTableDef(TablePage(db, table_name));
  std::optional<RowPointer> at;
  db.ScanRows(table, [&](const Row& row) {
    if (match(row.values)) at = row.location;
    // Continues while nothing has been found; the first match stops the scan, so a later match
    // cannot replace it.
    return !at;
  });
  if (!at) throw std::runtime_error("no such row in " + table_name);
  return *at;
}

// The temporary database lives until the end of the return statement, long enough for the search,
// and the RowPointer comes back by value.
RowPointer FindRow(const std::string& path, const std::string& table_name,
                   const std::function<bool(const Values&)>& match) {
  return FindRow(*Database::Open(path), table_name, match);
}

// Returns the definition by value and closes the database, so the result is a snapshot: counters
// taken before a commit stay as they were and can be compared with a later read.
TableDef ReadTable(const std::string& path, const std::string& table_name) {
  auto db = Database::Open(path);
  return db->ReadTableDef(TablePage(*db, table_name));
}

// Reads the unique-entry count of the index with this name. The name belongs to the logical index
// and the count to the real one, so the two are joined through the real index number.
uint32_t UniqueCount(const std::string& path, const std::string& table_name,
                     const std::u16string& index_name) {
  const TableDef table = ReadTable(path, table_name);
  for (const LogicalIndex& li : table.indexes)
    for (const RealIndex& ri : table.real_indexes)
      if (li.name == index_name && ri.number == li.real_index) return ri.unique_count;
  throw std::runtime_error("no index " + ToUtf8(index_name));
}

// Builds texts of a chosen size: the result has times * part.size() UTF-16 units, so Repeat(u"memo
// ", 200) has 1000. Zero times gives an empty text.
std::u16string Repeat(const std::u16string& part, size_t times) {
  std::u16string out;
  for (size_t i = 0; i < times; ++i) out += part;
  return out;
}

DateTime Day(double days) { return DateTime{days}; }

// testV2003.mdb Table1: A TEXT(100) primary key, B TEXT(200) indexed, then
// Byte, Integer, Long, Double, Date/Time, Currency, Yes/No.
Values Table1Row(const std::u16string& a, const std::u16string& b, int32_t e) {
  // Only A, B and the Long column vary. The other values are fixed, so a difference between two
  // rows comes from the arguments.
  return {a, b, uint8_t{7}, int16_t{-3}, e, 2.25, Day(40000.5), Currency{123450}, true};
}

// Takes one row through its life: insert, a rewrite in place, two moves and a delete. `rows` is
// the expected content, changed by hand beside each commit, and `added` must keep addressing the
// row throughout, even after its data has moved.
TEST(TableWriterTest, InsertUpdateInPlaceAndMovedDeleteKeepAccessTableExact) {
  const std::string path = ScratchCopy("access/V2003/testV2003.mdb", "table1.mdb");
  std::vector<Values> rows = RowsOf(*Database::Open(path), ReadTable(path, "Table1"));
  ASSERT_EQ(rows.size(), 2u);
  // Taken before the first change, because the checks at the end count from these values.
  const uint32_t pk_count_before = UniqueCount(path, "Table1", u"PrimaryKey");
  const uint32_t b_count_before = UniqueCount(path, "Table1", u"B");

  RowPointer added;
  Commit(path, "Table1", [&](TableWriter& w) {
    added = w.Insert(Table1Row(u"new one", u"middle", 42));
    // NULL in every column but the key. The last one is the Yes/No column, which reads back as
    // false, as the expected row below has it.
    w.Insert({u"nulls", Value{}, Value{}, Value{}, Value{}, Value{}, Value{}, Value{}, Value{}});
  });
  rows.push_back(Table1Row(u"new one", u"middle", 42));
  rows.push_back({u"nulls", Value{}, Value{}, Value{}, Value{}, Value{}, Value{}, Value{}, false});
  ExpectTable(path, "Table1", rows);
  EXPECT_EQ(UniqueCount(path, "Table1", u"PrimaryKey"), pk_count_before + 2);

  // Shorter: rewritten in its own span.
  Commit(path, "Table1", [&](TableWriter& w) { w.Update(added, Table1Row(u"new one", u"m", 43)); });
  // The fixture's two rows are at 0 and 1, so the inserted row is at 2 and the row of NULLs at 3.
  rows[2] = Table1Row(u"new one", u"m", 43);
  ExpectTable(path, "Table1", rows);

  // Longer than its span, twice: moved, then moved again (the header slot
  // points at the newest copy, the older copy is deleted).
  for (size_t length : {70u, 95u}) {
    // 95 is longer than 70, so the second update outgrows the copy the first one made. The key
    // `new key` is the same both times and adds just one distinct primary key.
    const std::u16string b = Repeat(u"x", length);
    Commit(path, "Table1", [&](TableWriter& w) { w.Update(added, Table1Row(u"new key", b, 44)); });
    rows[2] = Table1Row(u"new key", b, 44);
    ExpectTable(path, "Table1", rows);
    EXPECT_EQ(FindRow(path, "Table1", [](const Values& v) { return v[0] == Value{u"new key"}; }),
              added);
  }
  {
    auto db = Database::Open(path);
    // Looks at the raw slots, since a scan hides the move. The original slot must be flagged as a
    // pointer, and the slot it leads to as a moved copy.
    PageRef page = PagerOf(*db).Read(added.page);
    EXPECT_EQ(ReadRowSpan(*page, added.page, added.row).flags, data_page::kMovedPointer);
    const RowPointer copy = ReadMovedPointer(*page, added.page, added.row);
    EXPECT_EQ(ReadRowSpan(*PagerOf(*db).Read(copy.page), copy.page, copy.row).flags,
              data_page::kMovedCopy);
  }

  // Delete the moved row and one of Access's own rows.
  const RowPointer original =
      FindRow(path, "Table1", [](const Values& v) { return v[0] == Value{u"a"}; });
  // Both rows are deleted by their original location; for the moved row that is the slot holding
  // the pointer, not the copy.
  Commit(path, "Table1", [&](TableWriter& w) {
    w.Delete(added);
    w.Delete(original);
  });
  // Erased by position first, while index 2 still means the inserted row. Erasing `a` first would
  // shift the rows, and index 2 would be the row of NULLs.
  rows.erase(rows.begin() + 2);
  rows.erase(
      std::find_if(rows.begin(), rows.end(), [](const Values& v) { return v[0] == Value{u"a"}; }));
  ExpectTable(path, "Table1", rows);
  // One more for every new distinct key (inserts, and updates that change
  // the key); Access never lowers the count, not even for deletes.
  EXPECT_EQ(UniqueCount(path, "Table1", u"PrimaryKey"), pk_count_before + 3);
  // For B the five are `middle` and NULL from the inserts, then `m`, 70 times x and 95 times x
  // from the updates. The primary key's three are `new one`, `nulls` and `new key`.
  EXPECT_EQ(UniqueCount(path, "Table1", u"B"), b_count_before + 5);
}

// The moved-row slots of a table's data pages: every pointer must lead to a
// live moved copy, and no copy may be left without its pointer.
struct MovedSlots {
  // Slots that hold the address of a row's data instead of the data.
  size_t pointers = 0;
  // Slots that hold data moved away from its original slot.
  size_t copies = 0;
  // Pointers whose target slot is flagged as a moved copy. If this is less than `pointers`, some
  // pointer leads to a slot of another kind.
  size_t pointers_to_copies = 0;
};

// Walks every slot of the table's data pages through the pager instead of scanning rows, so a copy
// without a pointer is counted too. It opens the file itself and sees the last committed state.
MovedSlots CountMovedSlots(const std::string& path, const std::string& table_name) {
  auto db = Database::Open(path);
  const TableDef table = db->ReadTableDef(TablePage(*db, table_name));
  MovedSlots slots;
  for (uint32_t number : db->DataPages(table)) {
    PageRef page = PagerOf(*db).Read(number);
    for (uint16_t r = 0; r < RowCount(*page, number); ++r) {
      const uint16_t flags = ReadRowSpan(*page, number, r).flags;
      if (flags == data_page::kMovedCopy) ++slots.copies;
      // Copies have been counted by now; only pointers go on to have their target looked up.
      if (flags != data_page::kMovedPointer) continue;
      ++slots.pointers;
      const RowPointer target = ReadMovedPointer(*page, number, r);
      // The target is read into its own PageRef, so `page` stays valid for the remaining slots of
      // the loop.
      PageRef copy = PagerOf(*db).Read(target.page);
      if (ReadRowSpan(*copy, target.page, target.row).flags == data_page::kMovedCopy)
        ++slots.pointers_to_copies;
    }
  }
  return slots;
}

// Both moves in one change, through one writer: the second copy is placed
// while the first is still on the page list the writer keeps, and the first
// copy must be deleted, not left for the readers to list as a second row.
TEST(TableWriterTest, RowGrowingTwiceInOneChangeKeepsOnePointerToItsNewestCopy) {
  const std::string path = ScratchCopy("access/V2003/testV2003.mdb", "moved_twice.mdb");
  std::vector<Values> rows = RowsOf(*Database::Open(path), ReadTable(path, "Table1"));
  RowPointer added;
  Commit(path, "Table1", [&](TableWriter& w) { added = w.Insert(Table1Row(u"grows", u"b", 1)); });
  rows.push_back(Table1Row(u"grows", u"b", 1));
  // Counted after the insert and before the row grows, so the differences below come from the two
  // moves alone.
  const MovedSlots before = CountMovedSlots(path, "Table1");

  // Both updates pass the original location. The second must follow the pointer the first one
  // wrote, although that is not committed yet.
  Commit(path, "Table1", [&](TableWriter& w) {
    w.Update(added, Table1Row(u"grows", Repeat(u"y", 60), 2));
    w.Update(added, Table1Row(u"grows more", Repeat(u"z", 95), 3));
  });
  rows.back() = Table1Row(u"grows more", Repeat(u"z", 95), 3);
  ExpectTable(path, "Table1", rows);
  EXPECT_EQ(FindRow(path, "Table1", [](const Values& v) { return v[0] == Value{u"grows more"}; }),
            added);
  const MovedSlots after = CountMovedSlots(path, "Table1");
  // One pointer and one copy more, although the row moved twice. If the first copy were left
  // behind, copies would rise by 2 while pointers rose by 1.
  EXPECT_EQ(after.pointers, before.pointers + 1);
  EXPECT_EQ(after.copies, before.copies + 1);
  EXPECT_EQ(after.pointers_to_copies, after.pointers);
}

// One change that must be refused, with the error it must give. `name` also becomes part of the
// scratch file name and of the test name, so it has to be unique and made of letters, digits and
// underscores.
struct RefusalCase {
  std::string name;
  std::string fixture;
  std::string table;
  // `db` is the database the change is made in, to read it as it is.
  std::function<void(TableWriter&, Database& db)> act;
  // Checked together with `message_part`, a piece of the message: the kind alone would not tell a
  // duplicate key from a missing required value, as both are kConstraint.
  ErrorKind kind;
  std::string message_part;
};

// gtest finds this overload by argument-dependent lookup and prints the case's name in place of
// the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class TableWriterRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Runs one case on its own copy. Two things must hold after the error: the change has no edited
// page, and the file has the same bytes as before it was opened.
TEST_P(TableWriterRefusalTest, RefusedBeforeAnyPageIsEditedAndTheFileStaysAsItWas) {
  const RefusalCase& c = GetParam();
  const std::string path = ScratchCopy(c.fixture, "refusal_" + c.name + ".mdb");
  // Read before the writable open, so a write made by opening or by BeginChange would show up as
  // well.
  const std::vector<uint8_t> before = ReadFileBytes(path);
  {
    // These objects live in an inner block, so the change is dropped without a commit and the
    // database is closed before the file is read again.
    auto db = OpenWritable(path);
    auto change = BeginChange(*db);
    TableWriter writer(*db, *change, TablePage(*db, c.table));
    try {
      // Returning normally is the failure here. An exception of a type other than Error is not
      // caught below and fails the test too.
      c.act(writer, *db);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
    // Stricter than comparing the file: an edit held in an uncommitted change need not reach the
    // disk, but it would show here.
    EXPECT_TRUE(change->empty()) << "a page was edited before the refusal";
  }
  EXPECT_EQ(ReadFileBytes(path), before);
}

// The closing lambda names each test after its case, so a failure reads as the case's name instead
// of an index.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableWriterRefusalTest,
    ::testing::Values(
        RefusalCase{"duplicate_primary_key", "access/V2003/testV2003.mdb", "Table1",
                    [](TableWriter& w, Database&) { w.Insert(Table1Row(u"abcdefg", u"q", 1)); },
                    ErrorKind::kConstraint, "duplicate key"},
        // Keys compare as index bytes: letters have no case there.
        RefusalCase{"duplicate_key_other_case", "access/V2003/testV2003.mdb", "Table1",
                    [](TableWriter& w, Database&) { w.Insert(Table1Row(u"ABCDEFG", u"q", 1)); },
                    ErrorKind::kConstraint, "duplicate key"},
        RefusalCase{
            "required_primary_key", "access/V2003/testV2003.mdb", "Table1",
            [](TableWriter& w, Database&) {
              // Only the primary key is NULL; the other columns hold values of the right kinds, so
              // the refusal can come from nothing else.
              w.Insert({Value{}, u"q", uint8_t{1}, int16_t{1}, 1, 1.0, Day(1), Currency{}, false});
            },
            ErrorKind::kConstraint, "required"},
        RefusalCase{"update_to_duplicate", "access/V2003/testV2003.mdb", "Table1",
                    [](TableWriter& w, Database& db) {
                      // The search goes through the database the change is made in, so no second
                      // one is opened while the change is in progress. The row `a` is then given
                      // the key of the fixture's other row.
                      const RowPointer a = FindRow(
                          db, "Table1", [](const Values& v) { return v[0] == Value{u"a"}; });
                      w.Update(a, Table1Row(u"abcdefg", u"b", 0));
                    },
                    ErrorKind::kConstraint, "duplicate key"},
        RefusalCase{
            "value_too_long", "access/V2003/testV2003.mdb", "Table1",
            [](TableWriter& w, Database&) { w.Insert(Table1Row(Repeat(u"y", 101), u"q", 1)); },
            ErrorKind::kInvalidArgument, "A"},
        RefusalCase{"unencodable_text_key", "tavi/tavi-v5.mdb", "HDS_Invoice",
                    [](TableWriter& w, Database&) {
                      // The expected kind is kUnsupported: a text whose index key cannot be made
                      // exactly stops the insert, rather than going into the index under an
                      // approximate key.
                      w.Insert({int32_t{9}, u"らーめん", u"5"});
                    },
                    ErrorKind::kUnsupported, "cannot be made exactly"},
        RefusalCase{"unique_text_key_from_evidence", "tavi/tavi-v5.mdb", "HDS_Invoice",
                    [](TableWriter& w, Database&) {
                      // Expecting kConstraint shows that a key could be made for this text and was
                      // found to exist already; a text without a key would give kUnsupported, as
                      // in the case above.
                      w.Insert({int32_t{3}, u"着払", u"5"});
                    },
                    ErrorKind::kConstraint, "duplicate key"},
        RefusalCase{"wrong_value_kind", "tavi/tavi-v5.mdb", "Main",
                    [](TableWriter& w, Database&) {
                      // The Long 5 stands in the last column, which holds memo text in this table.
                      // The NULL in the first column is no error, as it asks for the next
                      // autonumber.
                      w.Insert({Value{}, u"n", u"n", u"1", u"x", Value{}, Value{}, Value{}, Value{},
                                int32_t{5}});
                    },
                    ErrorKind::kInvalidArgument, "text"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return param.param.name; });

// Moves one memo through its storage forms and back, checking the whole table after each step, and
// then checks that replaced values give their space back.
TEST(TableWriterTest, LongValuesGrowFromInlineToLvalAndChainAndShrinkBack) {
  const std::string path = ScratchCopy("tavi/tavi-v5.mdb", "memo.mdb");
  std::vector<Values> rows = RowsOf(*Database::Open(path), ReadTable(path, "Main"));
  const uint32_t last_id = ReadTable(path, "Main").autonumber;
  // The ids below are written as the literal 61, which is right only while the fixture's last
  // autonumber is 60.
  ASSERT_EQ(last_id, 60u);
  // Everything but the id and the memo is fixed, so successive updates of the row differ in the
  // memo alone.
  const auto main_row = [](int32_t id, Value memo) {
    return Values{
        id,      u"試験 太郎",    u"シケン タロウ",   u"100-0001",        u"東京都千代田区1-1",
        Value{}, u"03-0000-0000", u"taro@example.jp", DateTime{41000.25}, std::move(memo)};
  };
  RowPointer at;
  Commit(path, "Main", [&](TableWriter& w) {
    // The 0 is a placeholder; the next line replaces it with NULL.
    Values given = main_row(0, u"short");
    given[0] = Value{};  // takes the next autonumber
    at = w.Insert(given);
  });
  rows.push_back(main_row(61, u"short"));
  ExpectTable(path, "Main", rows);
  EXPECT_EQ(ReadTable(path, "Main").autonumber, 61u);

  // The order makes each update replace a value stored in another form, and the second round
  // starts from the inline text the first one ended with. The first entry has 5 characters * 500 =
  // 2500, at two bytes each 5000 bytes.
  const std::vector<std::u16string> memos = {
      Repeat(u"長い備考。", 500),  // 5000 bytes: a chain of LVAL rows
      Repeat(u"memo ", 200),       // 1000 compressed bytes: one LVAL row
      Repeat(u"memo ", 2000),      // 10000 bytes, compressed form too long: chain
      u"inline again",
  };
  std::vector<uintmax_t> sizes;
  for (int round = 0; round < 2; ++round) {
    for (const std::u16string& memo : memos) {
      Commit(path, "Main", [&](TableWriter& w) { w.Update(at, main_row(61, memo)); });
      rows.back() = main_row(61, memo);
      ExpectTable(path, "Main", rows);
    }
    // Taken at the same point of both rounds, with the same memo in place, so any growth between
    // the two is space that was not reused.
    sizes.push_back(std::filesystem::file_size(path));
  }
  // Replaced values are freed and their pages reused: the second round of
  // the same values needs no new page.
  EXPECT_EQ(sizes[1], sizes[0]);

  // The long value is written and deleted within one change, so the delete must find and free a
  // value that has not been committed yet.
  Commit(path, "Main", [&](TableWriter& w) {
    w.Update(at, main_row(61, memos[0]));
    w.Delete(at);
  });
  rows.pop_back();
  ExpectTable(path, "Main", rows);
  // The delete does not hand the number back: the counter stays at 61 though row 61 is gone.
  EXPECT_EQ(ReadTable(path, "Main").autonumber, 61u);
  // A separate process checks the file after the databases opened above are closed, so it sees
  // just what is on disk.
  const oracle::CommandResult verify = oracle::RunCommand({JET_PROGRAM, "verify", path});
  EXPECT_EQ(verify.exit_status, 0) << verify.err;
}

// Runs the same inserts on an index that leaves out NULLs and on a unique one that keeps them, and
// tells the two apart by the number of index entries.
TEST(TableWriterTest, IgnoreNullsAndUniqueIndexesOfAccess) {
  const std::string path = ScratchCopy("access/V2000/testIndexPropertiesV2000.mdb", "props.mdb");
  for (const std::string table : {"TableIgnoreNulls1", "TableUnique1_temp"}) {
    SCOPED_TRACE(table);
    std::vector<Values> rows = RowsOf(*Database::Open(path), ReadTable(path, table));
    // Opens the file again at each call, so it counts what the latest commit left. The logical
    // index named DataIndex gives a real index number, and the entry count is looked up by that
    // number.
    const auto data_entries = [&] {
      auto db = Database::Open(path);
      const TableDef def = db->ReadTableDef(TablePage(*db, table));
      uint32_t number = 0;
      for (const LogicalIndex& li : def.indexes)
        if (li.name == u"DataIndex") number = li.real_index;
      for (const IndexCheckCounts& counts : CheckTableIndexes(*db, def).counts)
        if (counts.index_number == number) return counts.entries;
      ADD_FAILURE() << "no DataIndex";
      // Written as size_t so that both returns have one type, which the deduced return type of a
      // lambda requires.
      return size_t{0};
    };
    const size_t entries_before = data_entries();
    Commit(path, table, [&](TableWriter& w) {
      w.Insert({u"n1", Value{}});
      w.Insert({u"n2", Value{}});  // all-null keys may repeat, even in a unique index
      w.Insert({u"v1", u"brand new value"});
    });
    rows.push_back({u"n1", Value{}});
    rows.push_back({u"n2", Value{}});
    rows.push_back({u"v1", u"brand new value"});
    ExpectTable(path, table, rows);
    const bool ignores_nulls = table == "TableIgnoreNulls1";
    // Three rows were added. With ignore-nulls only `v1` gets an entry, so 1 more; otherwise the
    // two NULL rows have entries too, so 3.
    EXPECT_EQ(data_entries(), entries_before + (ignores_nulls ? 1 : 3));

    // A NULL becoming a value gains an entry (or, with ignore-nulls, gets one).
    const RowPointer n1 =
        FindRow(path, table, [](const Values& v) { return v[0] == Value{u"n1"}; });
    Commit(path, table, [&](TableWriter& w) { w.Update(n1, {u"n1", u"now set"}); });
    // The last three rows are n1, n2 and v1 in that order, so n1 is third from the end.
    rows[rows.size() - 3] = {u"n1", u"now set"};
    ExpectTable(path, table, rows);
    // With ignore-nulls n1 now gets its first entry, so the total goes from 1 to 2. Otherwise its
    // NULL entry is replaced by one for the new value, and the total stays at 3.
    EXPECT_EQ(data_entries(), entries_before + (ignores_nulls ? 2 : 3));
  }
  // In the unique index the new value is now taken.
  auto db = OpenWritable(path);
  auto change = BeginChange(*db);
  TableWriter writer(*db, *change, TablePage(*db, "TableUnique1_temp"));
  try {
    // Written in capitals on purpose: the stored value is `now set`, and the two have the same
    // index key.
    writer.Insert({u"n3", u"NOW SET"});
    ADD_FAILURE() << "duplicate accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kConstraint);
  }
}

TEST(TableWriterTest, ForeignKeyAndDescendingMultiLevelIndexesStayExact) {
  {
    const std::string path = ScratchCopy("access/V2000/indexTestV2000.mdb", "fk.mdb");
    std::vector<Values> rows = RowsOf(*Database::Open(path), ReadTable(path, "Table1"));
    RowPointer at;
    Commit(path, "Table1", [&](TableWriter& w) {
      at = w.Insert({int32_t{1000}, int32_t{1}, int32_t{2}, u"added", int32_t{3}});
    });
    rows.push_back({int32_t{1000}, int32_t{1}, int32_t{2}, u"added", int32_t{3}});
    ExpectTable(path, "Table1", rows);
    Commit(path, "Table1", [&](TableWriter& w) {
      // Changes every column but the third and turns the last into NULL, so index entries have to
      // be replaced by ones with other values, including NULL.
      w.Update(at, {int32_t{1001}, int32_t{2}, int32_t{2}, u"changed", Value{}});
    });
    rows.back() = {int32_t{1001}, int32_t{2}, int32_t{2}, u"changed", Value{}};
    ExpectTable(path, "Table1", rows);
    Commit(path, "Table1", [&](TableWriter& w) { w.Delete(at); });
    rows.pop_back();
    ExpectTable(path, "Table1", rows);
  }
  {
    // 512 rows under a descending Long index of several levels, with a tail.
    const std::string path = ScratchCopy("access/V2000/compIndexTestV2000.mdb", "comp.mdb");
    std::vector<Values> rows = RowsOf(*Database::Open(path), ReadTable(path, "Table1"));
    // Pins the fixture's size; with fewer rows the index might no longer have several levels.
    ASSERT_EQ(rows.size(), 512u);
    Commit(path, "Table1", [&](TableWriter& w) {
      for (int32_t id : {-5, 0, 7777, 100000})
        w.Insert({id, u"RS " + FromUtf8(std::to_string(id)), u"DC"});
    });
    for (int32_t id : {-5, 0, 7777, 100000})
      rows.push_back({id, u"RS " + FromUtf8(std::to_string(id)), u"DC"});
    ExpectTable(path, "Table1", rows);
    // Delete every third of Access's own rows, and renumber some others.
    std::vector<std::pair<RowPointer, Values>> located;
    {
      // The rows are collected first, in a block that closes this database, so the changes below
      // do not alter pages under a running scan. The values are copied because they are needed
      // after the scan.
      auto db = Database::Open(path);
      db->ScanRows(db->ReadTableDef(TablePage(*db, "Table1")), [&](const Row& row) {
        located.emplace_back(row.location, row.values);
        return true;
      });
    }
    // The expected rows are rebuilt from nothing in the same loop that makes the changes, so each
    // located row is either deleted, renumbered or kept as it is.
    rows.clear();
    Commit(path, "Table1", [&](TableWriter& w) {
      // There are 516 rows, the fixture's 512 and the four just added: 172 are deleted, 172
      // renumbered and 172 kept, which leaves 344.
      for (size_t i = 0; i < located.size(); ++i) {
        if (i % 3 == 0) {
          w.Delete(located[i].first);
        } else if (i % 3 == 1) {
          Values changed = located[i].second;
          // The new ids run from 50001 to 50514, since i is at most 514 here. They differ from one
          // another and from the 100000 inserted above.
          changed[0] = int32_t{50000 + static_cast<int32_t>(i)};
          w.Update(located[i].first, changed);
          rows.push_back(changed);
        } else {
          rows.push_back(located[i].second);
        }
      }
    });
    ExpectTable(path, "Table1", rows);
  }
}

TEST(TableWriterTest, ThousandsOfRowsIntoATableWithAPrimaryKey) {
  const std::string path = ScratchCopy("access/V2003/testV2003.mdb", "many.mdb");
  std::vector<Values> rows = RowsOf(*Database::Open(path), ReadTable(path, "Table3"));
  const TableDef before = ReadTable(path, "Table3");
  // The number of data pages before the insert, to show later that the rows really spread over new
  // pages.
  const size_t data_pages_before = Database::Open(path)->DataPages(before).size();
  constexpr int kRows = 3000;
  std::vector<RowPointer> at;
  Commit(path, "Table3", [&](TableWriter& w) {
    for (int i = 0; i < kRows; ++i) {
      const std::u16string b = u"row number " + FromUtf8(std::to_string(i)) + u" of the big insert";
      at.push_back(w.Insert({Value{}, b}));
      // The first new row gets the number after the stored one, and row i gets autonumber + 1 + i,
      // so the order of the inserts decides the ids.
      rows.push_back({static_cast<int32_t>(before.autonumber + 1 + static_cast<uint32_t>(i)), b});
    }
  });
  ExpectTable(path, "Table3", rows);
  const TableDef after = ReadTable(path, "Table3");
  EXPECT_EQ(after.autonumber, before.autonumber + kRows);
  // Guards the test itself: if the rows fitted into a few pages, the run would not exercise adding
  // pages to the table.
  EXPECT_GT(Database::Open(path)->DataPages(after).size(), data_pages_before + 10);
  {
    auto db = Database::Open(path);
    const IndexCheckReport report = CheckTableIndexes(*db, after);
    // Every index of this table must have one entry per row. ExpectTable reports the problems
    // found by the index check but does not look at these counts.
    for (const auto& counts : report.counts) EXPECT_EQ(counts.entries, rows.size());
  }
  // Delete the even ones again in a second change.
  Commit(path, "Table3", [&](TableWriter& w) {
    // `at` and the last kRows entries of `rows` are in the same order, so position i means the
    // same row in both. 1500 rows go.
    for (size_t i = 0; i < at.size(); i += 2) w.Delete(at[i]);
  });
  // The rows that were there before the insert come first, then the odd-numbered new ones, each
  // found at its offset from the start of the last kRows entries.
  std::vector<Values> kept(rows.begin(), rows.end() - kRows);
  for (size_t i = 1; i < at.size(); i += 2) kept.push_back(rows[rows.size() - kRows + i]);
  ExpectTable(path, "Table3", kept);
}

// Both writers are created before either inserts. If each kept its own copy of the autonumber,
// `first` and `second` would hand out the same id; interleaving the inserts shows that each one
// takes up where the other left off.
TEST(TableWriterTest, TwoWritersOfOneTableInOneChangeCountFromTheChange) {
  const std::string path = ScratchCopy("access/V2003/testV2003.mdb", "two_writers.mdb");
  std::vector<Values> rows = RowsOf(*Database::Open(path), ReadTable(path, "Table3"));
  const uint32_t last = ReadTable(path, "Table3").autonumber;
  {
    auto db = OpenWritable(path);
    auto change = BeginChange(*db);
    TableWriter first(*db, *change, TablePage(*db, "Table3"));
    TableWriter second(*db, *change, TablePage(*db, "Table3"));
    first.Insert({Value{}, u"first"});
    second.Insert({Value{}, u"second"});
    first.Insert({Value{}, u"third"});
    change->Commit();
  }
  // The ids follow the order of the calls, not the writer that made them: last + 1, + 2, + 3.
  rows.push_back({static_cast<int32_t>(last + 1), u"first"});
  rows.push_back({static_cast<int32_t>(last + 2), u"second"});
  rows.push_back({static_cast<int32_t>(last + 3), u"third"});
  ExpectTable(path, "Table3", rows);
  EXPECT_EQ(ReadTable(path, "Table3").autonumber, last + 3);
}

// The key bytes of the entries of a table's first real index, by row.
std::map<std::string, Bytes> KeysByRow(const std::string& path, const std::string& table_name) {
  auto db = Database::Open(path);
  const TableDef table = db->ReadTableDef(TablePage(*db, table_name));
  std::map<std::string, Bytes> keys;
  // Links an index entry to its row: entries hold only a row pointer, so the scan stores each
  // row's values under the same packed form, ToLE().
  std::map<uint32_t, Values> by_pointer;
  db->ScanRows(table, [&](const Row& row) {
    by_pointer[row.location.ToLE()] = row.values;
    return true;
  });
  // Read the tree through a change that is never committed, which the
  // reader above would keep waiting.
  db.reset();
  auto wdb = OpenWritable(path);
  auto space = BeginChange(*wdb);
  // The result is keyed by the shown text of the row, so rows with the same text would share one
  // slot. An entry whose pointer matches no scanned row makes at() throw.
  for (const IndexEntry& e :
       IndexTree(*space, table.tdef_page, table.real_indexes[0]).LeafEntries())
    keys[Show(by_pointer.at(e.row.ToLE()))] = e.key;
  return keys;
}

// クール便: its prolonged sound mark after a u-row kana takes the vowel 04,
// and the fixture holds the key Access writes for it: the key of a new row
// holding the same text has exactly the stored text segment.
TEST(TableWriterTest, TextKeyOfANewRowIsTheStoredKeyOfTheSameText) {
  const std::string path = ScratchCopy("tavi/tavi-v5.mdb", "evidence_key.mdb");
  std::vector<Values> rows = RowsOf(*Database::Open(path), ReadTable(path, "HDS_Type"));
  // The row counts in the verify messages below, 4 and then 3, follow from this number.
  ASSERT_EQ(rows.size(), 3u);

  RowPointer added;
  Commit(path, "HDS_Type", [&](TableWriter& w) {
    added = w.Insert({int32_t{2}, u"クール便", u"2"});
  });
  rows.push_back({int32_t{2}, u"クール便", u"2"});
  ExpectTable(path, "HDS_Type", rows);

  // The new key is the Long segment of 2 followed by exactly the text
  // segment stored for (1,'クール便').
  const std::map<std::string, Bytes> keys = KeysByRow(path, "HDS_Type");
  const Bytes& one = keys.at(Show(Values{int32_t{1}, u"クール便", u"2"}));
  const Bytes& two = keys.at(Show(Values{int32_t{2}, u"クール便", u"2"}));
  constexpr size_t kLongSegment = 5;
  // Row 1's key without its leading Long segment, which leaves the text part. It comes from the
  // file, so no expected text key is written out in the test.
  const Bytes stored_text(one.begin() + kLongSegment, one.end());
  // The Long 2 is 00 00 00 02 with the high byte first; flipping its top bit gives 80 00 00 02,
  // after the leading 0x7F. That makes the five bytes of kLongSegment.
  Bytes expected{0x7F, 0x80, 0x00, 0x00, 0x02};
  expected.insert(expected.end(), stored_text.begin(), stored_text.end());
  EXPECT_EQ(two, expected);

  // `jet verify` agrees.
  const oracle::CommandResult verify = oracle::RunCommand({JET_PROGRAM, "verify", path});
  EXPECT_EQ(verify.exit_status, 0) << verify.err;
  // The program's message says that HDS_Type has 4 rows and that its one index has no problems.
  EXPECT_NE(verify.out.find("HDS_Type: 4行、インデックス1個に問題はありません"), std::string::npos)
      << verify.out;

  // Update and delete rows: the old entries are found exactly.
  const RowPointer first = FindRow(path, "HDS_Type", [](const Values& v) {
    // Both columns are needed, because the row inserted above holds the same text and differs only
    // in its number.
    return v[0] == Value{int32_t{1}} && v[1] == Value{u"クール便"};
  });
  // The update changes the number but not the text, so the old entry has to be found by its full
  // key and replaced, in the same change that deletes the other row with this text.
  Commit(path, "HDS_Type", [&](TableWriter& w) {
    w.Update(added, {int32_t{4}, u"クール便", u"2"});
    w.Delete(first);
  });
  rows.back() = {int32_t{4}, u"クール便", u"2"};
  rows.erase(std::find(rows.begin(), rows.end(), Values{int32_t{1}, u"クール便", u"2"}));
  ExpectTable(path, "HDS_Type", rows);
  const oracle::CommandResult again = oracle::RunCommand({JET_PROGRAM, "verify", path});
  EXPECT_EQ(again.exit_status, 0) << again.err;
  // Three rows now: the 4 from before less the deleted one, as the update does not change the
  // count.
  EXPECT_NE(again.out.find("HDS_Type: 3行、インデックス1個に問題はありません"), std::string::npos)
      << again.out;
}

TEST(TextKeyEvidenceTest, OnlyTheSameWholeTextUnderTheSameSortOrderIsEvidence) {
  const std::string path = ScratchCopy("tavi/tavi-v5.mdb", "evidence.mdb");
  auto db = OpenWritable(path);
  auto change = BeginChange(*db);
  // Evidence is looked up among what this table has stored, through a change that is not
  // committed.
  TextKeyEvidence evidence(*db, *change, TablePage(*db, "HDS_Invoice"));
  // No fixture holds a key the encoder refuses any more: a text the encoder
  // makes itself (evidence is only taken for refused texts), under either
  // sort order, and a refused text nobody stored have none.
  EXPECT_FALSE(evidence.AscendingSegment(u"クール便", SortOrder{1033, 0}));
  // The same text as in the line above, with only the sort order changed.
  EXPECT_FALSE(evidence.AscendingSegment(u"クール便", SortOrder{1041, 0}));
  EXPECT_FALSE(evidence.AscendingSegment(u"着払", SortOrder{1033, 0}));
  EXPECT_FALSE(evidence.AscendingSegment(u"らーめん", SortOrder{1033, 0}));
  // Looking for evidence reads but must not edit, so a lookup that finds nothing leaves the change
  // empty.
  EXPECT_TRUE(change->empty());
}

}  // namespace
}  // namespace jet
