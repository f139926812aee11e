// ALTER COLUMN in one change, in four steps over the table:
//
//   1. check:   every row's value is converted and the new row measured in
//               memory, one row at a time; the first value or row that does
//               not fit stops the statement before any page is edited (the
//               change is then abandoned: the file stays as it was)
//   2. define:  the column's descriptor takes the new type; a new MEMO gets
//               its two usage-map rows and its map entry, an old one loses them
//   3. rewrite: every row is stored again under the new definition, at its
//               header slot or moved behind it; long values of a new MEMO are
//               written, those of an old one freed
//   4. finish:  indexes whose keys change are rebuilt from the keys step 1
//               computed, the table's DateUpdate is set, and the change commits
//
// The column keeps its number and variable slot (TEXT and MEMO are both
// variable, the numbers all fixed), so the whole conversion lives inside one
// journalled change: a crash part way rolls back, and no reader of this
// engine ever sees rows of the old type under the new definition.
#include "jet/alter_column.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jet/byte_reader.h"
#include "jet/catalog_writer.h"
#include "jet/column_conversion.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/index_key.h"
#include "jet/index_writer.h"
#include "jet/long_value_writer.h"
#include "jet/new_usage_maps.h"
#include "jet/page_rows.h"
#include "jet/row_codec.h"
#include "jet/row_rewrite.h"
#include "jet/row_writer.h"
#include "jet/tdef_column_edit.h"
#include "jet/tdef_writer.h"
#include "jet/text.h"
#include "jet/usage_map_edit.h"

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
    const PageRef first = space.Read(page);
    if ((*first)[0] != page_type::kData || DataPageOwner(*first) != table.tdef_page)
      ThrowDamaged(page, "listed as a data page of the table at page " +
                             std::to_string(table.tdef_page) + ", but it is not one");
    const uint16_t count = DataPageRowCount(*first, page, JetVersion::kJet4);
    for (uint16_t r = 0; r < count; ++r) {
      const RowPointer header{page, static_cast<uint8_t>(r)};
      const RowSlot slot = DataPageRow(*space.Read(page), page, r, JetVersion::kJet4);
      if (slot.state == RowState::kDeleted || slot.state == RowState::kMovedCopy) continue;
      const StoredRowSpan where = LocateStoredRow(space, table, header);
      const PageRef data = space.Read(where.data.page);
      const RowSlot data_slot = DataPageRow(*data, where.data.page, where.data.row, JetVersion::kJet4);
      row.header = header;
      row.data_page = where.data.page;
      row.bytes.assign(data_slot.bytes.begin(), data_slot.bytes.end());
      row.ordinal = ++ordinal;
      visit(static_cast<const StoredRow&>(row), where);
    }
  }
}

std::string Preview(const Value& value) {
  const auto* text = std::get_if<std::u16string>(&value);
  if (!text) return "";
  if (text->size() <= kPreviewCharacters) return " \"" + ToUtf8(*text) + "\"";
  return " \"" + ToUtf8(text->substr(0, kPreviewCharacters)) + "...\"";
}

// At most how many characters a stored Jet 4 text of these bytes decodes to:
// a compressed text (FF FE first) takes at least one byte per character after
// its mark, any other text two bytes per character.
size_t TextCharactersAtMost(std::span<const uint8_t> stored) {
  if (stored.size() >= 2 && stored[0] == 0xFF && stored[1] == 0xFE) return stored.size() - 2;
  return (stored.size() + 1) / 2;
}

// At most how many bytes the row encoder gives a text of `characters`: two a
// character, plus a three-byte mark in front when the text starts with a
// byte-order mark; compressed, it is shorter.
size_t EncodedTextAtMost(size_t characters) { return 3 + 2 * characters; }

// Whether re-encoding a decoded value of `column` either succeeds or is
// caught by the cheap check from its stored bytes alone: fixed numbers,
// dates and GUIDs of any stored bytes encode again, long values are kept byte
// for byte, and variable text and binary values are measured. Decimals (their
// precision) and fixed text or binary are left to the full check.
bool ReencodesFromStoredBytes(const Column& column) {
  switch (column.type) {
    case ColumnType::kBoolean:
    case ColumnType::kByte:
    case ColumnType::kInteger:
    case ColumnType::kLong:
    case ColumnType::kCurrency:
    case ColumnType::kSingle:
    case ColumnType::kDouble:
    case ColumnType::kDateTime:
    case ColumnType::kGuid:
    case ColumnType::kMemo:
    case ColumnType::kOle: return true;
    case ColumnType::kText:
    case ColumnType::kBinary: return !column.IsFixed();
    case ColumnType::kNumeric: return false;
  }
  return false;
}

// The bytes of a row of `table` other than its variable data: the column
// count, the fixed area and the trailer (EOD, slot offsets, var count, null
// mask), as the row encoder lays them out.
size_t RowBytesOutsideVariableData(const TableDef& table) {
  size_t fixed_end = 0;
  for (const Column& c : table.columns)
    if (c.type != ColumnType::kBoolean && c.IsFixed() && !IsLongValueType(c.type))
      fixed_end = std::max(fixed_end, size_t{c.fixed_offset} + FixedDataSize(c));
  const size_t mask = (size_t{table.max_cols} + 7) / 8;
  const size_t trailer = table.num_var == 0 ? mask : 2 + 2 * size_t{table.num_var} + 2 + mask;
  return 2 + fixed_end + trailer;
}

std::string RowLabel(const std::u16string& table, const StoredRow& row) {
  return "row " + std::to_string(row.ordinal) + " of table \"" + ToUtf8(table) + "\" (page " +
         std::to_string(row.header.page) + " row " + std::to_string(row.header.row) + ")";
}

// The work of one statement: the table before and after, and how to build
// each row's cells under the new definition.
class ColumnTypeChange {
 public:
  ColumnTypeChange(Database& db, const CatalogEntry& entry, TableDef table, size_t position,
                   ColumnConversion plan)
      : db_(db), entry_(entry), old_(std::move(table)), position_(position), plan_(std::move(plan)) {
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
    measures_rows_ = plan_.kind == ConversionKind::kMemoToText && rebuilt_.empty() &&
                     std::all_of(old_.columns.begin(), old_.columns.end(), ReencodesFromStoredBytes);
    outside_variable_data_ = RowBytesOutsideVariableData(new_);
  }

  void Run() {
    std::unique_ptr<Change> change = db_.BeginChange();
    // A longer TEXT takes every value as it is.
    if (plan_.kind != ConversionKind::kTextLength || plan_.target.length < plan_.source.length)
      Check(*change);
    Define(*change);
    if (plan_.RewritesRows()) Rewrite(*change);
    if (plan_.kind == ConversionKind::kMemoToText) ReleaseLongValueMaps(*change, plan_.source);
    for (Rebuilt& r : rebuilt_)
      IndexWriter(*change, new_.tdef_page, new_.real_indexes[r.index]).Rebuild(std::move(r.entries));
    UpdateTableEntry(db_, *change, entry_, nullptr, LocalNow());
    change->Commit();
  }

 private:
  struct Rebuilt {
    uint32_t index = 0;
    std::vector<IndexEntry> entries;
  };

  // Step 1. Nothing is edited; index keys of the new values are kept for step 4.
  void Check(PageSpace& space) {
    ForEachStoredRow(db_, space, old_, [&](const StoredRow& row, const StoredRowSpan& where) {
      if (plan_.kind == ConversionKind::kTextLength) return CheckValue(row);
      if (measures_rows_ && FitsByMeasure(row, where)) return;
      CheckByEncoding(row, where);
    });
  }

  // A shorter TEXT keeps every stored byte of every row: only the length of
  // the column's value can fail.
  void CheckValue(const StoredRow& row) {
    const RowLayout layout = ParseRowLayout(row.bytes, old_, JetVersion::kJet4, row.data_page);
    const auto bytes = ColumnBytes(layout, plan_.source, row.data_page);
    if (!bytes) return;
    Convert(row, DecodeValue(plan_.source, *bytes, db_.header(), read_long_, row.data_page));
  }

  // MEMO -> TEXT without encoding the new row. The new value is converted
  // (which checks its length) and the new row's size is bounded from above:
  //
  //   outside_variable_data_   exact: fixed by the new definition alone
  //   + the new text           at most EncodedTextAtMost(its characters)
  //   + each other text        at most EncodedTextAtMost(TextCharactersAtMost
  //                            (its stored bytes)); it is decoded from those
  //                            bytes and encoded again
  //   + each binary, MEMO, OLE exactly its stored bytes (kept, or copied)
  //
  // NULL and absent slots encode to nothing, and the fixed columns take no
  // variable data, so the new row is never longer than the sum. The encoder
  // refuses a row only when it is longer than kJet4MaxRowSize or a value
  // does not fit its column; with measures_rows_ every other column either
  // encodes whatever its stored bytes are, is a long value whose kept field
  // must hold its 12-byte header, or is a variable text or binary whose
  // length is checked here from the same bounds. So a row whose bound
  // fits (at most kJet4MaxRowSize, and storable where it is) is one the
  // rewrite stores; a row whose bound does not fit is not refused on the
  // bound but checked exactly by encoding it. The stored bytes of every
  // column are still located, so a damaged row stops the statement here.
  bool FitsByMeasure(const StoredRow& row, const StoredRowSpan& where) {
    const RowLayout layout = ParseRowLayout(row.bytes, old_, JetVersion::kJet4, row.data_page);
    size_t bound = outside_variable_data_;
    for (size_t i = 0; i < old_.columns.size(); ++i) {
      const Column& column = old_.columns[i];
      if (column.type == ColumnType::kBoolean) continue;
      const auto bytes = ColumnBytes(layout, column, row.data_page);
      if (!bytes || (column.IsFixed() && !IsLongValueType(column.type))) continue;
      if (i == position_) {
        const Value value = Convert(row, DecodeValue(column, *bytes, db_.header(), read_long_,
                                                     row.data_page));
        bound += EncodedTextAtMost(std::get<std::u16string>(value).size());
      } else if (column.type == ColumnType::kText) {
        const size_t characters = TextCharactersAtMost(*bytes);
        if (characters > column.length / 2) return false;
        bound += EncodedTextAtMost(characters);
      } else {
        if (column.type == ColumnType::kBinary && bytes->size() > column.length) return false;
        if (IsLongValueType(column.type) && bytes->size() < long_value::kHeaderSize) return false;
        bound += bytes->size();
      }
    }
    return bound <= kJet4MaxRowSize && CanStoreRow(where, bound);
  }

  // The new row encoded in memory, as the rewrite will encode it.
  void CheckByEncoding(const StoredRow& row, const StoredRowSpan& where) {
    std::vector<Value> values = Decode(row);
    const RowLayout layout = ParseRowLayout(row.bytes, old_, JetVersion::kJet4, row.data_page);
    const std::vector<RowCell>& cells = Cells(row, layout, values, [&](const Value& text) {
      return PlannedLongValue(text);
    });
    Bytes encoded;
    try {
      encoded = EncodeRow(new_, cells);
    } catch (const Error& e) {
      if (e.kind() != ErrorKind::kInvalidArgument) throw;
      throw Error(ErrorKind::kInvalidArgument, "cannot change column \"" +
                                                   ToUtf8(plan_.source.name) + "\" to " +
                                                   TypeLabel(plan_.target) + ": " +
                                                   RowLabel(entry_.name, row) + ": " + e.what());
    }
    if (!CanStoreRow(where, encoded.size()))
      throw Error(ErrorKind::kUnsupported, RowLabel(entry_.name, row) +
                                               " grows and is too short to be moved");
    for (Rebuilt& r : rebuilt_) AddEntry(r, values, row.header);
  }

  // Step 2.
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

  // Step 3.
  void Rewrite(PageSpace& space) {
    const Column& source = plan_.source;
    const Column& target = new_.columns[position_];
    RowPlacer placer(space, new_);
    ForEachStoredRow(db_, space, old_, [&](const StoredRow& row, const StoredRowSpan& where) {
      std::vector<Value> values = Decode(row);
      std::optional<Bytes> old_field;
      const RowLayout layout = ParseRowLayout(row.bytes, old_, JetVersion::kJet4, row.data_page);
      if (plan_.kind == ConversionKind::kMemoToText) old_field = StoredField(row, layout, source);
      const std::vector<RowCell>& cells = Cells(row, layout, values, [&](const Value& text) {
        return WriteLongValue(space, target, text);
      });
      StoreRow(space, placer, new_, where, cells);
      if (old_field) FreeLongValue(space, source, *old_field);
    });
  }

  std::vector<Value> Decode(const StoredRow& row) {
    return DecodeRow(row.bytes, old_, db_.header(), read_long_, row.data_page, &wanted_);
  }

  // The stored field of a long-value column; nullopt for NULL.
  static std::optional<Bytes> StoredField(const StoredRow& row, const RowLayout& layout,
                                          const Column& column) {
    const auto bytes = ColumnBytes(layout, column, row.data_page);
    if (!bytes) return std::nullopt;
    return Bytes(bytes->begin(), bytes->end());
  }

  // The row's cells under the new definition: the converted value of the
  // column, the stored fields of the other long values (kept byte for byte),
  // the decoded values of everything else. `values` gets the converted value.
  // The cells live in one buffer reused from row to row.
  template <typename MakeLongValue>
  const std::vector<RowCell>& Cells(const StoredRow& row, const RowLayout& layout,
                                    std::vector<Value>& values,
                                    MakeLongValue make_long_value) {
    std::vector<RowCell>& cells = cells_;
    cells.clear();
    for (size_t i = 0; i < values.size(); ++i) {
      const Column& column = old_.columns[i];
      if (i == position_) {
        if (!IsNull(values[i])) values[i] = Convert(row, values[i]);
        if (plan_.kind == ConversionKind::kTextToMemo && !IsNull(values[i]))
          cells.emplace_back(make_long_value(values[i]));
        else
          cells.emplace_back(values[i]);
      } else if (IsLongValueType(column.type)) {
        std::optional<Bytes> field = StoredField(row, layout, column);
        if (field)
          cells.emplace_back(LongValueField{std::move(*field)});
        else
          cells.emplace_back(Value{});
      } else {
        cells.emplace_back(values[i]);
      }
    }
    return cells;
  }

  Value Convert(const StoredRow& row, const Value& value) {
    try {
      return ConvertValue(plan_, value);
    } catch (const Error& e) {
      if (e.kind() != ErrorKind::kInvalidArgument) throw;
      throw Error(ErrorKind::kInvalidArgument,
                  "cannot change column \"" + ToUtf8(plan_.source.name) + "\" to " +
                      TypeLabel(plan_.target) + ": " + RowLabel(entry_.name, row) + " holds " +
                      e.what() + Preview(value));
    }
  }

  // The field a new MEMO value will take in its row, without writing it: the
  // value itself when it stays inline, else a header of the same size.
  LongValueField PlannedLongValue(const Value& text) {
    const Bytes data = EncodeLongValueData(plan_.target, text);
    LongValueField field;
    field.stored.assign(long_value::kHeaderSize, 0);
    if (data.size() <= long_value::kMaxInline)
      field.stored.insert(field.stored.end(), data.begin(), data.end());
    return field;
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
  // without rows go back to the file, and its two map rows are deleted.
  static void ReleaseLongValueMaps(PageSpace& space, const Column& column) {
    if (column.lv_owned_map.IsNull()) return;
    for (uint32_t page : PagesInMap(space, column.lv_owned_map)) {
      if (LiveRowCount(*space.Read(page), page) != 0) continue;  // not ours to free
      space.Free(page);
    }
    DeleteMapRow(space, column.lv_free_map);
    DeleteMapRow(space, column.lv_owned_map);
  }

  static void DeleteMapRow(PageSpace& space, RowPointer map) {
    if (map.IsNull()) return;
    const PageRef page = space.Read(map.page);
    const RowSlot slot = DataPageRow(*page, map.page, map.row, JetVersion::kJet4);
    if (slot.state == RowState::kDeleted) return;
    if (!slot.bytes.empty() && slot.bytes[0] == usage_map::kReference) {
      ByteReader r(slot.bytes, map.page);
      for (size_t at = 1; at + 4 <= slot.bytes.size(); at += 4)
        if (uint32_t bitmap = r.U32(at); bitmap != 0) space.Free(bitmap);
    }
    DeleteRow(space.Edit(map.page), map.page, map.row, DeletedSpan::kRelease);
  }

  Database& db_;
  const CatalogEntry& entry_;
  TableDef old_;
  TableDef new_;
  size_t position_;
  ColumnConversion plan_;
  std::vector<bool> wanted_;
  std::vector<Rebuilt> rebuilt_;
  // Whether step 1 may measure rows instead of encoding them (FitsByMeasure).
  bool measures_rows_ = false;
  size_t outside_variable_data_ = 0;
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
