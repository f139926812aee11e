/*
 * Inserts, updates and deletes rows of one table inside a change the caller supplies; nothing here
 * commits it. Insert and update encode a trial row first, read it back, and make and check the
 * index keys from what was read, so that these refusals come before long values, the row, its
 * index entries and the counters are written, in that order. An update or delete first locates and
 * decodes the stored row, because its old values and long-value fields are needed to undo what the
 * row holds. One state object keeps the table definition, which the index code shares by
 * reference, and the counters are read from the change again before each use.
 */
#include "jet/table/table_writer.h"

#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/page/data_page.h"
#include "jet/page/format.h"
#include "jet/page/long_value_writer.h"
#include "jet/page/row_codec.h"
#include "jet/page/row_page_choice.h"
#include "jet/page/row_rewrite.h"
#include "jet/page/row_writer.h"
#include "jet/page/tdef_counters.h"
#include "jet/table/row_indexes.h"

namespace jet {
namespace {

// A row as stored: where its bytes are (the header slot itself, or the moved
// copy the slot points at), and a copy of them.
struct StoredRow {
  StoredRowSpan span;
  Bytes bytes;
  // The slot and the data differ only for a row stored away from its slot; such a row occupies two
  // slots, and both must go when it is deleted.
  bool moved() const { return span.data != span.header; }
};

// Called from the State initialiser list, so a Jet 3 file is refused before the indexes are set
// up.
TableDef ReadWritableTable(Database& db, uint32_t tdef_page) {
  if (db.header().IsJet3()) throw Error(ErrorKind::kReadOnly, "Jet 3 tables are read-only");
  return db.ReadTableDef(tdef_page);
}

}  // namespace

struct TableWriter::State {
  Database& db;
  Change& change;
  // Must be declared before `indexes`: members are initialised in declaration order, and
  // RowIndexes keeps a reference to this definition. State must therefore not be moved or copied
  // while in use.
  TableDef table;
  RowIndexes indexes;
  std::unique_ptr<RowPlacer> placer;  // made on the first row placed

  State(Database& d, Change& c, uint32_t tdef_page)
      : db(d), change(c), table(ReadWritableTable(d, tdef_page)), indexes(d, c, table) {}

  JetVersion version() const { return db.header().version; }
  uint32_t tdef() const { return table.tdef_page; }

  // The cells of a row before any page is written: NULL, inline long values
  // (which need no page), `reuse` fields kept from the stored row, and
  // 12-byte placeholders for the long values still to be written, whose
  // positions go to `pending`.
  std::vector<RowCell> PrepareCells(const std::vector<Value>& values,
                                    const std::vector<std::optional<Bytes>>* reuse,
                                    std::vector<size_t>& pending) {
    std::vector<RowCell> cells(values.begin(), values.end());
    for (size_t i = 0; i < values.size(); ++i) {
      const Column& column = table.columns[i];
      if (!IsLongValueType(column.type) || IsNull(values[i])) continue;
      if (reuse && (*reuse)[i]) {
        cells[i] = LongValueField{*(*reuse)[i]};
        continue;
      }
      // Encoded here only to learn the size; WriteLongValue is given the plain value and not these
      // bytes.
      const Bytes data = EncodeLongValueData(column, values[i]);
      if (data.size() <= long_value::kMaxInline) {
        cells[i] = WriteLongValue(change, column, values[i]);
        continue;
      }
      // Checked now, not when the value is written, so that the refusal comes while the row's
      // pages are still unedited.
      if (column.lv_owned_map.IsNull())
        throw Error(ErrorKind::kUnsupported,
                    "column " + Quoted(column.name) + " has no long-value usage maps");
      // The zeros only hold the field's place, so that the trial row can be encoded and measured;
      // they must be replaced by WritePending before the row is stored.
      cells[i] = LongValueField{Bytes(long_value::kHeaderSize, 0)};
      pending.push_back(i);
    }
    return cells;
  }

  // Run this only after every check has passed: it writes the long values that PrepareCells put
  // off and turns their placeholders into real fields.
  void WritePending(std::vector<RowCell>& cells, const std::vector<Value>& values,
                    const std::vector<size_t>& pending) {
    for (size_t i : pending) cells[i] = WriteLongValue(change, table.columns[i], values[i]);
  }

  // The values a row of `row_bytes` reads back as (integers in the column's
  // own width, fixed text padded, NULL Yes/No as No), with the long values
  // as given: the values the keys are made of.
  std::vector<Value> Canonical(const Bytes& row_bytes, const std::vector<Value>& given) {
    // Long values are left out of the decoding because a trial row may hold zeroed placeholders,
    // which lead to no data. The reader below throws should one be asked for anyway.
    std::vector<bool> wanted(table.columns.size());
    for (size_t i = 0; i < wanted.size(); ++i) wanted[i] = !IsLongValueType(table.columns[i].type);
    LongValueReader unused = [](std::span<const uint8_t>) -> Bytes {
      throw Error(ErrorKind::kInvalidArgument, "long value read while making keys");
    };
    std::vector<Value> values = DecodeRow(row_bytes, table, db.header(), unused, 0, &wanted);
    for (size_t i = 0; i < values.size(); ++i)
      if (!wanted[i]) values[i] = given[i];
    return values;
  }

  // Accepts only a row's header slot in a live data page of this table and throws for anything
  // else, so a stale or foreign pointer cannot reach another table's rows.
  StoredRow Locate(RowPointer at) {
    const auto not_a_row = [&] {
      return Error(ErrorKind::kInvalidArgument,
                   "no row of the table at page " + std::to_string(tdef()) + " at page " +
                       std::to_string(at.page) + " row " + std::to_string(at.row));
    };
    if (at.page == 0 || at.page >= change.page_count()) throw not_a_row();
    {
      PageRef page = change.Read(at.page);
      // The order matters: the owner and row count are read only once the page is known to be a
      // data page, and the slot only once its number is in range.
      if ((*page)[0] != page_type::kData || PageOwner(*page, at.page) != tdef() ||
          at.row >= RowCount(*page, at.page))
        throw not_a_row();
      const RowSpan span = ReadRowSpan(*page, at.page, at.row);
      // A moved copy is refused because callers and index entries name a row by its header slot;
      // the copy is reached through that slot.
      if (span.flags == data_page::kDeleted || span.flags == data_page::kMovedCopy)
        throw not_a_row();
    }
    StoredRow row;
    row.span = LocateStoredRow(change, table, at);
    PageRef data = change.Read(row.span.data.page);
    const RowSpan data_span = ReadRowSpan(*data, row.span.data.page, row.span.data.row);
    // A copy, not a view, so the old row can still be parsed after its page is edited.
    row.bytes.assign(data->begin() + data_span.offset,
                     data->begin() + data_span.offset + data_span.length);
    return row;
  }

  std::vector<Value> DecodeStored(const StoredRow& row) {
    LongValueReader read_long = [this](std::span<const uint8_t> slot) {
      return db.ReadLongValue(slot);
    };
    return DecodeRow(row.bytes, table, db.header(), read_long, row.span.data.page);
  }

  // The stored fields of the row's long values (nullopt for NULL ones).
  std::vector<std::optional<Bytes>> LongFields(const StoredRow& row) {
    std::vector<std::optional<Bytes>> fields(table.columns.size());
    const RowLayout layout = ParseRowLayout(row.bytes, table, version(), row.span.data.page);
    for (size_t i = 0; i < table.columns.size(); ++i) {
      if (!IsLongValueType(table.columns[i].type)) continue;
      if (auto bytes = ColumnBytes(layout, table.columns[i], row.span.data.page))
        fields[i] = Bytes(bytes->begin(), bytes->end());
    }
    return fields;
  }

  // Insert and Replace share one placer for the writer's life; Delete never needs it.
  RowPlacer& Placer() {
    if (!placer) placer = std::make_unique<RowPlacer>(change, table);
    return *placer;
  }

  void AddToRowCount(int delta) {
    const uint32_t rows = ReadRowCount(change, tdef());
    // A count already at 0 stays there on a delete; 0 - 1 would otherwise be stored as 4294967295.
    table.row_count =
        delta < 0 && rows == 0 ? 0 : static_cast<uint32_t>(static_cast<int64_t>(rows) + delta);
    WriteRowCount(change, tdef(), table.row_count);
  }

  // An autonumber value given explicitly moves the counter past it.
  void NoteAutoNumbers(const std::vector<Value>& values) {
    // With the counter at 10, a row holding 25 moves it to 25 and a row holding 7 leaves it. Zero
    // and negative values are skipped, since -1 cast to unsigned would look like the largest
    // number of all.
    table.autonumber = ReadAutoNumber(change, tdef());
    uint32_t last = table.autonumber;
    for (size_t i = 0; i < values.size(); ++i) {
      const Column& column = table.columns[i];
      if (column.type != ColumnType::kLong || !(column.flags & column_flags::kAutoLong)) continue;
      if (const auto* v = std::get_if<int32_t>(&values[i]); v && *v > 0)
        last = std::max(last, static_cast<uint32_t>(*v));
    }
    if (last != table.autonumber) {
      table.autonumber = last;
      WriteAutoNumber(change, tdef(), last);
    }
  }

  // Stores `values` as the row at its header slot `row`, found at `stored`
  // and holding `old_values`: the work of Update once the row is read.
  void Replace(RowPointer row, const StoredRow& stored, const std::vector<Value>& old_values,
               std::vector<Value> values);
};

TableWriter::TableWriter(Database& db, Change& change, uint32_t tdef_page)
    : state_(std::make_unique<State>(db, change, tdef_page)) {}

TableWriter::~TableWriter() = default;

const TableDef& TableWriter::table() const { return state_->table; }

// Takes one value per column, in the order of the definition's columns, and returns the row's
// header slot. NULL autonumber and auto-GUID columns are filled in before the row is encoded, so
// the keys include them.
RowPointer TableWriter::Insert(std::vector<Value> values) {
  State& s = *state_;
  const TableDef& t = s.table;
  if (values.size() != t.columns.size())
    throw Error(ErrorKind::kInvalidArgument, std::to_string(values.size()) +
                                                 " values for a table of " +
                                                 std::to_string(t.columns.size()) + " columns");
  // Counted from the definition as the change holds it now, not from the
  // copy read when this writer was made.
  s.table.autonumber = ReadAutoNumber(s.change, s.tdef());
  // Numbers are drawn from this local count and written back only after the row is stored, so a
  // refused row uses none up. With the counter at 41, a NULL autonumber becomes 42.
  uint32_t last_auto = t.autonumber;
  for (size_t i = 0; i < values.size(); ++i) {
    const Column& column = t.columns[i];
    if (!IsNull(values[i])) continue;
    if (column.type == ColumnType::kLong && (column.flags & column_flags::kAutoLong)) {
      // The column is a signed 32-bit integer, so one more than 2147483647 would come out
      // negative.
      if (last_auto >= 0x7FFFFFFFu)
        throw Error(ErrorKind::kUnsupported,
                    "column " + Quoted(column.name) + ": the autonumber has reached its end");
      values[i] = static_cast<int32_t>(++last_auto);
    } else if (column.type == ColumnType::kGuid && (column.flags & column_flags::kAutoGuid)) {
      // A random (version 4) GUID, as Access makes for replication IDs.
      static thread_local std::mt19937_64 random{std::random_device{}()};
      Guid guid;
      for (auto& byte : guid.bytes) byte = static_cast<uint8_t>(random());
      // The third GUID field is stored low byte first, so its version digit sits in the high half
      // of byte 7: 0xAB becomes 0x4B. Byte 8 takes the variant in its top two bits: 0xFF becomes
      // 0xBF.
      guid.bytes[7] = static_cast<uint8_t>((guid.bytes[7] & 0x0F) | 0x40);
      guid.bytes[8] = static_cast<uint8_t>((guid.bytes[8] & 0x3F) | 0x80);
      values[i] = guid;
    }
  }

  // Everything that can refuse the row, before any page is edited.
  std::vector<size_t> pending;
  std::vector<RowCell> cells = s.PrepareCells(values, nullptr, pending);
  const Bytes trial = EncodeRow(t, cells);
  const std::vector<Value> canonical = s.Canonical(trial, values);
  const std::vector<RowKey> keys = s.indexes.NewKeys(canonical);

  s.WritePending(cells, values, pending);
  // Encoded again because the cells now hold the real long-value fields. The index entries have to
  // wait for this step, as they need the slot it returns.
  const RowPointer at = s.Placer().Place(EncodeRow(t, cells), 0);
  s.indexes.Add(keys, at);
  s.AddToRowCount(+1);
  // `t` refers to `s.table`, so the comparison must come before the assignment.
  if (last_auto != t.autonumber) {
    s.table.autonumber = last_auto;
    WriteAutoNumber(s.change, s.tdef(), last_auto);
  }
  // Covers numbers the caller gave explicitly; one drawn above is already in the counter and
  // causes no second write.
  s.NoteAutoNumbers(canonical);
  return at;
}

// Columns not named keep their stored values. A position outside the table makes `at` throw before
// anything is edited, and if a position is repeated the last value wins.
void TableWriter::UpdateColumns(RowPointer row, std::span<const size_t> columns,
                                std::span<const Value> values) {
  State& s = *state_;
  if (columns.size() != values.size())
    throw Error(ErrorKind::kInvalidArgument, std::to_string(values.size()) + " values for " +
                                                 std::to_string(columns.size()) + " columns");
  const StoredRow stored = s.Locate(row);
  const std::vector<Value> old_values = s.DecodeStored(stored);
  std::vector<Value> all = old_values;
  for (size_t k = 0; k < columns.size(); ++k) all.at(columns[k]) = values[k];
  s.Replace(row, stored, old_values, std::move(all));
}

void TableWriter::Update(RowPointer row, std::vector<Value> values) {
  State& s = *state_;
  if (values.size() != s.table.columns.size())
    throw Error(ErrorKind::kInvalidArgument,
                std::to_string(values.size()) + " values for a table of " +
                    std::to_string(s.table.columns.size()) + " columns");
  const StoredRow stored = s.Locate(row);
  s.Replace(row, stored, s.DecodeStored(stored), std::move(values));
}

void TableWriter::State::Replace(RowPointer row, const StoredRow& stored,
                                 const std::vector<Value>& old_values, std::vector<Value> values) {
  const TableDef& t = table;
  const std::vector<std::optional<Bytes>> old_fields = LongFields(stored);

  // An autonumber column given NULL keeps its number; unchanged long values
  // keep their stored fields.
  std::vector<std::optional<Bytes>> reuse(t.columns.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const Column& column = t.columns[i];
    if (IsNull(values[i]) && column.IsAutoNumber()) values[i] = old_values[i];
    // A reused field keeps pointing at the data already stored, which saves writing an equal value
    // again.
    if (IsLongValueType(column.type) && old_fields[i] && values[i] == old_values[i])
      reuse[i] = old_fields[i];
  }

  std::vector<size_t> pending;
  std::vector<RowCell> cells = PrepareCells(values, &reuse, pending);
  const Bytes trial = EncodeRow(t, cells);
  const std::vector<Value> canonical = Canonical(trial, values);
  // The trial row's size decides this, so it must be asked before WritePending starts to write.
  if (!CanStoreRow(stored.span, trial.size()))
    throw Error(ErrorKind::kUnsupported, "the row at page " + std::to_string(row.page) + " row " +
                                             std::to_string(row.row) + " is too short to be moved");

  const std::vector<RowIndexes::KeyChange> key_changes =
      indexes.Changes(row, old_values, canonical);

  WritePending(cells, values, pending);
  StoreRow(change, Placer(), t, stored.span, cells);
  // Frees only what the new row no longer refers to: a changed value or one set to NULL. Freeing a
  // reused field would release data the row still points at.
  for (size_t i = 0; i < t.columns.size(); ++i)
    if (old_fields[i] && !reuse[i]) FreeLongValue(change, t.columns[i], *old_fields[i]);
  // The row keeps its header slot even if its data moved, so only entries whose key changed need
  // work.
  indexes.Apply(key_changes, row);
  NoteAutoNumbers(canonical);
}

// Values, long-value fields and keys are all collected first, since they come from the stored row
// that the next steps delete.
void TableWriter::Delete(RowPointer row) {
  State& s = *state_;
  const TableDef& t = s.table;
  const StoredRow stored = s.Locate(row);
  const std::vector<Value> old_values = s.DecodeStored(stored);
  const std::vector<std::optional<Bytes>> old_fields = s.LongFields(stored);
  const std::vector<RowKey> keys = s.indexes.StoredKeys(old_values, row);

  // The moved copy goes first, then the header slot that leads to it.
  if (stored.moved())
    DeleteRow(s.change.Edit(stored.span.data.page), stored.span.data.page, stored.span.data.row);
  DeleteRow(s.change.Edit(row.page), row.page, row.row);
  for (size_t i = 0; i < t.columns.size(); ++i)
    if (old_fields[i]) FreeLongValue(s.change, t.columns[i], *old_fields[i]);
  s.indexes.Remove(keys, row);
  s.AddToRowCount(-1);
}

}  // namespace jet
