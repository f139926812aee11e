// ALTER COLUMN in one change, in one pass over the table:
//
//   1. define:  the column's descriptor takes the new type; a new MEMO gets
//               its two usage-map rows and its map entry. The definition is
//               marked as under change (tdef.h) until the last write
//   2. rows:    every row's value is converted and the row stored again at
//               its header slot or moved behind it. MEMO <-> TEXT replaces
//               the column's variable slot and leaves every other byte of the
//               row as it was (a NULL is a NULL of either type, so such a row
//               is not touched); a numeric widening encodes the whole row
//               again, since the fixed area changes. A shorter TEXT rewrites
//               nothing and only measures each value. An old MEMO's LVAL
//               page goes back to the file, unedited, once the last value on
//               it is converted, and rows that moved may take it
//   3. finish:  the old MEMO's rows left on pages that hold other rows are
//               deleted and its maps retired, indexes whose keys change are
//               rebuilt, the table's DateUpdate is set; once the rest is in
//               the file, the mark is taken off, and the change commits
//
// A value or row that does not fit stops the statement where it is met: the
// change is abandoned, and the journal puts back whatever it had written,
// so the file is as it was. The column keeps its number and variable slot
// (TEXT and MEMO are both variable, the numbers all fixed), so the whole
// conversion lives inside one journalled change: a crash part way rolls
// back, and no reader of this engine ever sees rows of the old type under
// the new definition. Should the journal be lost, the mark still tells that
// the rows are half converted.
#include "jet/table/alter_column.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/database/database_internal.h"
#include "jet/index/index_bulk_build.h"
#include "jet/index/index_key.h"
#include "jet/page/data_page.h"
#include "jet/page/format.h"
#include "jet/page/long_value_writer.h"
#include "jet/page/new_usage_maps.h"
#include "jet/page/page_rows.h"
#include "jet/page/row_codec.h"
#include "jet/page/row_rewrite.h"
#include "jet/page/row_writer.h"
#include "jet/page/tdef.h"
#include "jet/page/tdef_column_edit.h"
#include "jet/page/tdef_writer.h"
#include "jet/page/usage_map_edit.h"
#include "jet/table/catalog_writer.h"
#include "jet/table/column_conversion.h"
#include "jet/table/operation_change.h"

namespace jet {
namespace {

constexpr size_t kPreviewCharacters = 20;

// One row as stored, copied out of its page so that the page may be edited.
struct StoredRow {
  RowPointer header;
  uint32_t data_page = 0;
  Bytes bytes;
  size_t ordinal = 0;  // 1-based, in scan order
};

// The span of the row whose header slot is `header`, its data copied into
// `bytes` (its moved copy's, when it was moved); nullopt for a deleted slot or
// a moved copy, which is reached through its header slot instead. No page
// stays referenced, so the caller may edit them.
std::optional<StoredRowSpan> CopyStoredRow(PageSpace& space, const TableDef& table,
                                           RowPointer header, Bytes& bytes) {
  {
    const PageRef page = space.Read(header.page);
    const RowSlot slot = DataPageRow(*page, header.page, header.row, JetVersion::kJet4);
    if (slot.state == RowState::kDeleted || slot.state == RowState::kMovedCopy) return std::nullopt;
    if (slot.state == RowState::kLive) {
      bytes.assign(slot.bytes.begin(), slot.bytes.end());
      return StoredRowSpan{header, header, slot.bytes.size(), slot.bytes.size()};
    }
  }
  const StoredRowSpan where = LocateStoredRow(space, table, header);
  const PageRef page = space.Read(where.data.page);
  const RowSlot slot = DataPageRow(*page, where.data.page, where.data.row, JetVersion::kJet4);
  bytes.assign(slot.bytes.begin(), slot.bytes.end());
  return where;
}

// Calls `visit` for every row of `table` in page order, at its header slot,
// with the bytes of its data (its moved copy when it was moved). Moved copies
// met on a page are skipped: they are reached through their header slot.
// Rows the visit adds to a page are moved copies too, so a visit may rewrite
// rows as it goes. One StoredRow serves every row, so its buffer is reused.
template <typename Visit>
void ForEachStoredRow(Database& db, PageSpace& space, const TableDef& table, Visit visit) {
  size_t ordinal = 0;
  StoredRow row;
  for (uint32_t page : db.DataPages(table)) {
    const uint16_t count = [&] {
      const PageRef first = space.Read(page);
      if ((*first)[0] != page_type::kData || DataPageOwner(*first) != table.tdef_page)
        ThrowDamaged(page, "listed as a data page of the table at page " +
                               std::to_string(table.tdef_page) + ", but it is not one");
      return DataPageRowCount(*first, page, JetVersion::kJet4);
    }();
    for (uint16_t r = 0; r < count; ++r) {
      const RowPointer header{page, static_cast<uint8_t>(r)};
      const std::optional<StoredRowSpan> where = CopyStoredRow(space, table, header, row.bytes);
      if (!where) continue;
      row.header = header;
      row.data_page = where->data.page;
      row.ordinal = ++ordinal;
      visit(static_cast<const StoredRow&>(row), *where);
    }
  }
}

// A key column's value as a person types it in a query.
std::u16string KeyValueText(const Value& value) {
  if (const auto* text = std::get_if<std::u16string>(&value)) return u"'" + *text + u"'";
  std::string digits;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>)
          digits = v ? "True" : "False";
        else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> ||
                           std::is_same_v<T, int32_t>)
          digits = std::to_string(v);
        else if constexpr (std::is_same_v<T, std::monostate>)
          digits = "Null";
        else
          digits = "?";
      },
      value);
  return FromUtf8(digits);
}

// The row as its table's key names it: the primary key, else the first
// unique index; empty when the table has neither. Decoding the
// whole row is done only on this path, for a value that is refused.
std::u16string RowKeyText(const TableDef& table, const StoredRow& row, const Header& header,
                          const LongValueReader& read_long) {
  const RealIndex* key = nullptr;
  for (const LogicalIndex& index : table.indexes)
    if (index.kind == LogicalIndexKind::kPrimaryKey && index.real_index < table.real_indexes.size())
      key = &table.real_indexes[index.real_index];
  for (const RealIndex& index : table.real_indexes)
    if (!key && index.IsUnique()) key = &index;
  if (!key) return u"";
  const std::vector<Value> values = DecodeRow(row.bytes, table, header, read_long, row.data_page);
  std::u16string text;
  for (const IndexColumn& part : key->columns) {
    for (size_t i = 0; i < table.columns.size(); ++i) {
      if (table.columns[i].number != part.column_number) continue;
      if (!text.empty()) text += u", ";
      text += table.columns[i].name + u"=" + KeyValueText(values[i]);
    }
  }
  return text;
}

std::string Preview(const Value& value) {
  const auto* text = std::get_if<std::u16string>(&value);
  if (!text) return "";
  if (text->size() <= kPreviewCharacters) return " \"" + ToUtf8(*text) + "\"";
  return " \"" + ToUtf8(text->substr(0, kPreviewCharacters)) + "...\"";
}

std::string RowLabel(const std::u16string& table, const StoredRow& row) {
  return "row " + std::to_string(row.ordinal) + " of table \"" + ToUtf8(table) + "\" (page " +
         std::to_string(row.header.page) + " row " + std::to_string(row.header.row) + ")";
}

// The work of one statement: the table before and after, and how to build
// each row under the new definition.
class ColumnTypeChange {
 public:
  ColumnTypeChange(Database& db, const CatalogEntry& entry, TableDef table, size_t position,
                   ColumnConversion plan)
      : db_(db),
        entry_(entry),
        old_(std::move(table)),
        position_(position),
        plan_(std::move(plan)) {
    new_ = old_;
    new_.columns[position_] = plan_.target;
    for (size_t i = 0; i < old_.columns.size(); ++i)
      wanted_.push_back(!IsLongValueType(old_.columns[i].type) || i == position_);
    if (plan_.ChangesIndexKeys()) {
      for (const RealIndex& index : old_.real_indexes) {
        for (const IndexColumn& c : index.columns) {
          if (c.column_number != plan_.source.number) continue;
          rebuilt_.push_back({index.number, {}});
          break;
        }
      }
      for (const Rebuilt& r : rebuilt_)
        for (const IndexColumn& c : old_.real_indexes[r.index].columns)
          for (size_t i = 0; i < old_.columns.size(); ++i)
            if (old_.columns[i].number == c.column_number) wanted_[i] = true;
    }
  }

  void Run() {
    OperationChange change(db_);
    const uint64_t spills_before = (*change).spills();
    Define(*change);
    MarkDefinition(*change, kTableTypeUnderChange);
    switch (plan_.kind) {
      case ConversionKind::kNone: break;
      case ConversionKind::kTextLength:
        // A longer TEXT takes every value as it is.
        if (plan_.target.length < plan_.source.length) CheckLengths(*change);
        break;
      case ConversionKind::kTextToMemo:
      case ConversionKind::kMemoToText: ReplaceSlots(*change); break;
      case ConversionKind::kNumericWidening: EncodeRowsAgain(*change); break;
    }
    if (plan_.kind == ConversionKind::kMemoToText) ReleaseLongValueMaps(*change, plan_.source);
    for (Rebuilt& r : rebuilt_)
      RebuildIndex(*change, new_.tdef_page, new_.real_indexes[r.index], std::move(r.entries));
    UpdateTableEntry(db_, *change, entry_, nullptr, LocalNow(EnvOf(db_)));
    // Rows of the change already in the file: the real table type goes
    // after every other page of it.
    if ((*change).spills() != spills_before) (*change).Flush();
    MarkDefinition(*change, new_.table_type);
    change.Commit();
  }

 private:
  struct Rebuilt {
    uint32_t index = 0;
    std::vector<IndexEntry> entries;
  };

  // Step 1.
  void Define(PageSpace& space) {
    Column& target = new_.columns[position_];
    if (plan_.kind == ConversionKind::kTextToMemo) {
      // Next to the table's own maps, as Access keeps them.
      const MapPair maps = AddEmptyMapPair(space, old_.owned_map.page);
      target.lv_owned_map = maps.owned;
      target.lv_free_map = maps.free;
    }
    const Bytes buffer = ReadDefinitionBuffer(space, old_);
    WriteDefinitionBuffer(space, old_.tdef_pages,
                          DefinitionWithColumnType(buffer, old_, position_, target));
    TableDef written = db_.ReadTableDef(old_.tdef_page);
    const Column& check = written.columns.at(position_);
    if (check.type != target.type || check.length != target.length ||
        check.number != target.number || check.lv_owned_map != target.lv_owned_map)
      ThrowDamaged(old_.tdef_page, "the rewritten table definition does not read back");
    new_ = std::move(written);
  }

  // The table type on disk, which marks the definition while rows of both
  // types are in the file (tdef.h).
  void MarkDefinition(PageSpace& space, uint8_t table_type) {
    space.Edit(new_.tdef_page)[kJet4Offsets.tdef_table_type] = table_type;
  }

  // Step 2 for a shorter TEXT: every stored byte of every row stays, only
  // the length of the column's value can fail.
  void CheckLengths(PageSpace& space) {
    ForEachStoredRow(db_, space, old_, [&](const StoredRow& row, const StoredRowSpan&) {
      const RowLayout layout = ParseRowLayout(row.bytes, old_, JetVersion::kJet4, row.data_page);
      const auto bytes = ColumnBytes(layout, plan_.source, row.data_page);
      if (!bytes) return;
      Convert(row, DecodeValue(plan_.source, *bytes, db_.header(), read_long_, row.data_page));
    });
  }

  // Step 2 for MEMO <-> TEXT: the value's slot takes the converted value (a
  // new MEMO's long value is written first, an old one's freed after).
  void ReplaceSlots(PageSpace& space) {
    const Column& source = plan_.source;
    const Column& target = new_.columns[position_];
    RowPlacer placer(space, new_);
    ColumnLongValueRelease old_values(space, source);
    ForEachStoredRow(db_, space, old_, [&](const StoredRow& row, const StoredRowSpan& where) {
      const RowLayout layout = ParseRowLayout(row.bytes, old_, JetVersion::kJet4, row.data_page);
      const auto field = ColumnBytes(layout, source, row.data_page);
      if (!field) return;
      const Value value =
          Convert(row, DecodeValue(source, *field, db_.header(), read_long_, row.data_page));
      Bytes stored;
      InRow(row, [&] {
        const Bytes slot = plan_.kind == ConversionKind::kMemoToText
                               ? EncodeCellValue(target, value)
                               : WriteLongValue(space, target, value).stored;
        stored = ReplaceVariableSlot(layout, source.var_index, slot, where.data_span);
      });
      Store(space, placer, row, where, stored);
      if (plan_.kind == ConversionKind::kMemoToText) old_values.Free(*field);
    });
    old_values.Finish();
  }

  // Step 2 for a numeric widening: the row is decoded and encoded under the
  // new definition, its other long values kept byte for byte; the keys of
  // the indexes to rebuild are taken from the new values.
  void EncodeRowsAgain(PageSpace& space) {
    RowPlacer placer(space, new_);
    ForEachStoredRow(db_, space, old_, [&](const StoredRow& row, const StoredRowSpan& where) {
      std::vector<Value> values =
          DecodeRow(row.bytes, old_, db_.header(), read_long_, row.data_page, &wanted_);
      const RowLayout layout = ParseRowLayout(row.bytes, old_, JetVersion::kJet4, row.data_page);
      cells_.clear();
      for (size_t i = 0; i < values.size(); ++i) {
        if (i == position_ && !IsNull(values[i])) values[i] = Convert(row, std::move(values[i]));
        const auto field = IsLongValueType(old_.columns[i].type)
                               ? ColumnBytes(layout, old_.columns[i], row.data_page)
                               : std::nullopt;
        if (field)
          cells_.emplace_back(LongValueField{Bytes(field->begin(), field->end())});
        else
          cells_.emplace_back(values[i]);
      }
      Bytes stored;
      InRow(row, [&] { stored = EncodeRow(new_, cells_, where.data_span); });
      Store(space, placer, row, where, stored);
      for (Rebuilt& r : rebuilt_) AddEntry(r, values, row.header);
    });
  }

  void Store(PageSpace& space, RowPlacer& placer, const StoredRow& row, const StoredRowSpan& where,
             std::span<const uint8_t> stored) {
    if (!CanStoreRow(where, stored.size()))
      throw Error(ErrorKind::kUnsupported,
                  RowLabel(entry_.name, row) + " grows and is too short to be moved");
    StoreBuiltRow(space, placer, where, stored);
  }

  // Runs `build`, naming the row and the change in a value error it throws.
  template <typename Build>
  void InRow(const StoredRow& row, Build build) {
    try {
      build();
    } catch (const Error& e) {
      if (e.kind() != ErrorKind::kInvalidArgument) throw;
      throw Error(ErrorKind::kInvalidArgument, "cannot change column \"" +
                                                   ToUtf8(plan_.source.name) + "\" to " +
                                                   TypeLabel(plan_.target) + ": " +
                                                   RowLabel(entry_.name, row) + ": " + e.what());
    }
  }

  // Takes the value over unless the conversion refuses it; a refused one is
  // still there for the message, which names the row by the table's key so
  // that the person who must shorten the value can find it.
  Value Convert(const StoredRow& row, Value&& value) {
    try {
      return ConvertValue(plan_, std::move(value));
    } catch (const Error& e) {
      if (e.kind() != ErrorKind::kInvalidArgument) throw;
      throw RowValueError(ErrorKind::kInvalidArgument,
                          "cannot change column \"" + ToUtf8(plan_.source.name) + "\" to " +
                              TypeLabel(plan_.target) + ": " + RowLabel(entry_.name, row) +
                              " holds " + e.what() + Preview(value),
                          RowKeyText(old_, row, db_.header(), read_long_));
    }
  }

  void AddEntry(Rebuilt& rebuilt, const std::vector<Value>& values, RowPointer header) {
    const RealIndex& index = old_.real_indexes[rebuilt.index];
    bool all_null = true;
    for (const IndexColumn& c : index.columns)
      for (size_t i = 0; i < new_.columns.size(); ++i)
        if (new_.columns[i].number == c.column_number && !IsNull(values[i])) all_null = false;
    if (all_null && index.IgnoresNulls()) return;
    KeyResult key = EncodeIndexKey(new_, index, values, JetVersion::kJet4);
    if (!key.ok())
      throw Error(ErrorKind::kUnsupported, "cannot change column \"" + ToUtf8(plan_.source.name) +
                                               "\": the index key of " +
                                               "the new values cannot be built: " + key.refusal);
    rebuilt.entries.push_back({std::move(key.key), header, 0});
  }

  // After the last MEMO value of the column is freed: its LVAL pages left
  // without rows go back to the file, and its two maps are retired.
  static void ReleaseLongValueMaps(PageSpace& space, const Column& column) {
    if (column.lv_owned_map.IsNull()) return;
    for (uint32_t page : PagesInMap(space, column.lv_owned_map)) {
      if (HasLiveRow(*space.Read(page), page)) continue;  // not ours to free
      space.Free(page);
    }
    RetireMap(space, column.lv_free_map);
    RetireMap(space, column.lv_owned_map);
  }

  Database& db_;
  const CatalogEntry& entry_;
  TableDef old_;
  TableDef new_;
  size_t position_;
  ColumnConversion plan_;
  // Columns a numeric widening decodes: all but the long values it keeps.
  std::vector<bool> wanted_;
  std::vector<Rebuilt> rebuilt_;
  std::vector<RowCell> cells_;
  LongValueReader read_long_ = [this](std::span<const uint8_t> slot) {
    return db_.ReadLongValue(slot);
  };
};

}  // namespace

void AlterColumnType(Database& db, std::u16string_view table, std::u16string_view column,
                     const ColumnTypeSpec& type) {
  const CatalogEntry* entry = db.FindTable(table);
  if (!entry)
    throw Error(ErrorKind::kNotFound, "no table \"" + ToUtf8(std::u16string(table)) + "\"");
  TableDef def = db.ReadTableDef(entry->id);
  const Column* found = def.FindColumn(column);
  if (!found)
    throw Error(ErrorKind::kNotFound, "table \"" + ToUtf8(entry->name) + "\" has no column \"" +
                                          ToUtf8(std::u16string(column)) + "\"");
  const size_t position = static_cast<size_t>(found - def.columns.data());
  ColumnConversion plan = PlanConversion(def, position, type, db.header().sort_order);
  if (plan.kind == ConversionKind::kNone) return;
  if (db.header().IsJet3())
    throw Error(ErrorKind::kReadOnly, "Jet 3 databases are read-only: no column is changed");
  ColumnTypeChange(db, *entry, std::move(def), position, std::move(plan)).Run();
}

}  // namespace jet
