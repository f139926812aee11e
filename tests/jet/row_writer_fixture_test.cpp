// The row encoder against every row Access (and the tavi fixtures' writer)
// stored: each row is decoded by the reader, encoded again from its values,
// and compared byte for byte. MEMO/OLE cells pass their stored field through,
// since where a long value lives is not a property of its value.
#include <gtest/gtest.h>

#include <map>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/database/database.h"
#include "jet/database/database_internal.h"
#include "jet/page/page_rows.h"
#include "jet/page/row_codec.h"
#include "jet/page/row_writer.h"
#include "tests/jet/fixture_page.h"

namespace jet {
namespace {

struct Tally {
  int rows = 0;
  int identical = 0;         // same bytes
  int identical_padded = 0;  // same bytes once padded to the stored span
  int null_bytes = 0;        // same once the stale bytes of NULL fixed columns are zeroed
  int differ = 0;
  int unsupported = 0;  // rows of tables with a type the writer refuses
  std::vector<std::string> examples;
};

// A NULL fixed column's bytes are never read; some writers leave old data
// there, the encoder writes zeros.
bool SameIgnoringNullFixedBytes(const TableDef& table, const std::vector<Value>& values,
                                Bytes original, std::span<const RowCell> cells) {
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const Column& c = table.columns[i];
    if (!c.IsFixed() || !IsNull(values[i])) continue;
    const size_t at = 2 + size_t{c.fixed_offset};
    for (size_t k = 0; k < FixedDataSize(c) && at + k < original.size(); ++k) original[at + k] = 0;
  }
  return EncodeRow(table, cells, original.size()) == original;
}

Tally ReencodeAll(const std::string& file) {
  Tally tally;
  auto db = Database::Open(testing::FixturePath(file));
  const Header header = db->header();
  for (const CatalogEntry& entry : db->Tables()) {
    const TableDef table = db->ReadTableDef(entry.id);
    db->ScanRows(table, [&](const Row& row) {
      LocatedRow stored = ReadRowAt(PagerOf(*db), row.location, header.version);
      if (stored.slot.state != RowState::kLive) return true;  // moved rows: the copy is elsewhere
      const RowLayout layout =
          ParseRowLayout(stored.slot.bytes, table, header.version, row.location.page);
      // Rows written before columns were added are shorter than a new row; the
      // encoder always writes the current column count.
      if (layout.column_count != table.max_cols) return true;
      std::vector<RowCell> cells;
      for (size_t i = 0; i < table.columns.size(); ++i) {
        const Column& column = table.columns[i];
        if (IsLongValueType(column.type)) {
          auto bytes = ColumnBytes(layout, column, row.location.page);
          if (bytes)
            cells.emplace_back(LongValueField{Bytes(bytes->begin(), bytes->end())});
          else
            cells.emplace_back(std::in_place_type<Value>);
        } else {
          cells.emplace_back(std::in_place_type<Value>, row.values[i]);
        }
      }
      const Bytes original(stored.slot.bytes.begin(), stored.slot.bytes.end());
      Bytes encoded;
      try {
        encoded = EncodeRow(table, cells);
      } catch (const Error& e) {
        if (e.kind() != ErrorKind::kUnsupported) throw;
        ++tally.unsupported;  // e.g. type 0x11 in MSysAccessStorage
        return true;
      }
      ++tally.rows;
      if (encoded == original) {
        ++tally.identical;
      } else if (encoded.size() < original.size() &&
                 EncodeRow(table, cells, original.size()) == original) {
        ++tally.identical_padded;
      } else if (SameIgnoringNullFixedBytes(table, row.values, original, cells)) {
        ++tally.null_bytes;
      } else {
        ++tally.differ;
        if (tally.examples.size() < 5)
          tally.examples.push_back(ToUtf8(entry.name) + " page " +
                                   std::to_string(row.location.page) + " row " +
                                   std::to_string(row.location.row));
      }
      // Whatever the bytes, the reader must see the same values.
      const std::vector<Value> decoded = DecodeRow(
          encoded, table, header,
          [&](std::span<const uint8_t> slot) { return db->ReadLongValue(slot); },
          row.location.page);
      EXPECT_EQ(decoded, row.values) << ToUtf8(entry.name) << " row at page " << row.location.page;
      return true;
    });
  }
  return tally;
}

TEST(RowWriterFixtures, ReencodesStoredRows) {
  struct FixtureCase {
    const char* file;
    int differ;  // rows known to hold more than their values
  };
  // delColTestV2000's two user rows still carry the data of the columns
  // deleted after they were written (encoded exactly in row_writer_test).
  const FixtureCase cases[] = {{"access/V2000/testV2000.mdb", 0},
                               {"access/V2003/testV2003.mdb", 0},
                               {"access/V2003/testUnicodeCompV2003.mdb", 0},
                               {"access/V2000/delColTestV2000.mdb", 2},
                               {"access/V2000/fixedNumericTestV2000.mdb", 0},
                               {"access/misc/adox_jet4.mdb", 0},
                               {"tavi/tavi-v5.mdb", 0},
                               {"tavi/tavi-v5-2003.mdb", 0}};
  for (const auto& [file, expected_differ] : cases) {
    const Tally t = ReencodeAll(file);
    std::string examples;
    for (const auto& e : t.examples) examples += "\n  " + e;
    std::printf(
        "%-40s rows %5d  identical %5d  padded %2d  null bytes %3d  differ %2d  unsupported %d\n",
        file, t.rows, t.identical, t.identical_padded, t.null_bytes, t.differ, t.unsupported);
    EXPECT_GT(t.rows, 0) << file;
    EXPECT_EQ(t.differ, expected_differ) << file << examples;
  }
}

}  // namespace
}  // namespace jet
