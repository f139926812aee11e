/*
 * Keeps a table's real indexes in step with its rows. Keys are worked out first, by NewKeys,
 * StoredKeys or Changes, and then handed to Add, Remove or Apply, which write the entries. That
 * order matters: the unique check looks at the tree as it stands, so it must run before the row's
 * new entry is in it. When the encoder cannot make a key for a text, TryKey looks for evidence of
 * it in the database, and StoredKey can still read the row's own entry.
 */
#include "jet/table/row_indexes.h"

#include <utility>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/index/index_key.h"
#include "jet/index/index_tree.h"
#include "jet/index/index_writer.h"
#include "jet/page/tdef_counters.h"
#include "jet/table/text_key_evidence.h"

namespace jet {
namespace {}  // namespace

RowIndexes::RowIndexes(Database& db, Change& change, TableDef& table)
    : db_(db), change_(change), table_(table) {
  const size_t n = table_.real_indexes.size();
  key_positions_.resize(n);
  required_.resize(n);
  unique_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const RealIndex& index = table_.real_indexes[k];
    bool primary = false;
    // Several logical indexes may share this real one; a single primary key among them makes it
    // required and unique, even when its own flags do not say so.
    for (const LogicalIndex& li : table_.indexes)
      primary =
          primary || (li.real_index == index.number && li.kind == LogicalIndexKind::kPrimaryKey);
    required_[k] = index.IsRequired() || primary;
    unique_[k] = index.IsUnique() || primary;
    for (const IndexColumn& ic : index.columns) {
      const Column* column = table_.FindColumnByNumber(ic.column_number);
      if (!column)
        ThrowDamaged(table_.tdef_page,
                     "index " + std::to_string(index.number) + " names column number " +
                         std::to_string(ic.column_number) + ", which the table lacks");
      // Values come in the order of table_.columns, while an index names columns by number, so the
      // number is turned into a position once, here. If column number 7 stands third in the
      // vector, the position is 2.
      key_positions_[k].push_back(static_cast<size_t>(column - table_.columns.data()));
    }
  }
}

// Defined here, where TextKeyEvidence is a complete type, as destroying evidence_ requires.
RowIndexes::~RowIndexes() = default;

std::vector<RowKey> RowIndexes::NewKeys(const std::vector<Value>& values) {
  std::vector<RowKey> keys;
  // All keys are made before the first check, so a key that cannot be encoded is reported ahead of
  // a constraint failure. The result has one key for each real index, in their order, which Add
  // relies on.
  for (size_t k = 0; k < table_.real_indexes.size(); ++k) keys.push_back(Key(k, values));
  for (size_t k = 0; k < keys.size(); ++k) CheckNewKey(k, keys[k]);
  return keys;
}

std::vector<RowKey> RowIndexes::StoredKeys(const std::vector<Value>& values, RowPointer row) {
  std::vector<RowKey> keys;
  for (size_t k = 0; k < table_.real_indexes.size(); ++k) keys.push_back(StoredKey(k, values, row));
  return keys;
}

void RowIndexes::Add(const std::vector<RowKey>& keys, RowPointer row) {
  for (size_t k = 0; k < keys.size(); ++k) AddEntry(k, keys[k], row);
}

void RowIndexes::Remove(const std::vector<RowKey>& keys, RowPointer row) {
  for (size_t k = 0; k < keys.size(); ++k) RemoveEntry(k, keys[k], row);
}

// Returns only the indexes whose entry really changes, with every new key already checked, so that
// Apply starts after the last constraint failure could be thrown.
std::vector<RowIndexes::KeyChange> RowIndexes::Changes(RowPointer row,
                                                       const std::vector<Value>& old_values,
                                                       const std::vector<Value>& new_values) {
  std::vector<KeyChange> changes;
  for (size_t k = 0; k < table_.real_indexes.size(); ++k) {
    bool same = true;
    // Comparing the values first spares untouched indexes the encoding, and with it a refusal for
    // a text the encoder cannot handle.
    for (size_t position : key_positions_[k])
      same = same && new_values[position] == old_values[position];
    if (same) continue;
    KeyChange change{k, StoredKey(k, old_values, row), Key(k, new_values)};
    // Different values can encode to the same key. Such an index must be skipped: the row's own
    // entry is still in the tree, and the unique check would take it for a duplicate.
    const bool same_entry = HasEntry(k, change.old_key) == HasEntry(k, change.new_key) &&
                            change.old_key.key == change.new_key.key;
    if (same_entry) continue;
    CheckNewKey(k, change.new_key);
    changes.push_back(std::move(change));
  }
  return changes;
}

void RowIndexes::Apply(const std::vector<KeyChange>& changes, RowPointer row) {
  for (const KeyChange& change : changes) {
    RemoveEntry(change.index, change.old_key, row);
    AddEntry(change.index, change.new_key, row);
  }
}

std::string RowIndexes::IndexName(size_t k) const {
  for (const LogicalIndex& li : table_.indexes)
    if (li.real_index == table_.real_indexes[k].number) return "index " + Quoted(li.name);
  return "index " + std::to_string(table_.real_indexes[k].number);
}

// Built at the first text the encoder refuses and kept for later ones, so rows with encodable keys
// never pay for it.
TextKeyEvidence& RowIndexes::Evidence() {
  if (!evidence_) evidence_ = std::make_unique<TextKeyEvidence>(db_, change_, table_.tdef_page);
  return *evidence_;
}

// The key of `values` (canonical, display order) in real index k, or
// nullopt with the encoder's reason in `refusal`.
std::optional<RowKey> RowIndexes::TryKey(size_t k, const std::vector<Value>& values,
                                         std::string* refusal) {
  const RealIndex& index = table_.real_indexes[k];
  RowKey result;
  for (size_t c = 0; c < index.columns.size(); ++c) {
    const IndexColumn& ic = index.columns[c];
    const Column& column = table_.columns[key_positions_[k][c]];
    const Value& value = values[key_positions_[k][c]];
    KeyResult part = EncodeKeyValue(column, value, ic.ascending, db_.header().version);
    if (!part.ok()) {
      const auto* text = std::get_if<std::u16string>(&value);
      std::optional<Bytes> segment;
      // Evidence is sought only for ascending text parts; a refused part of another type or in a
      // descending column ends the attempt.
      if (text && IsTextType(column.type) && ic.ascending)
        segment = Evidence().AscendingSegment(*text, column.sort_order);
      if (!segment) {
        if (refusal) *refusal = part.refusal;
        return std::nullopt;
      }
      part = {std::move(*segment), {}};
    }
    result.key.insert(result.key.end(), part.key.begin(), part.key.end());
    // A Yes/No column never counts as null here, so an index that includes one never has an
    // all-null key.
    const bool null = IsNull(value) && column.type != ColumnType::kBoolean;
    result.all_null = result.all_null && null;
    result.any_null = result.any_null || null;
  }
  return result;
}

// For keys about to be written: unlike StoredKey it has no entry of the row to fall back on, so a
// key that cannot be made becomes an error.
RowKey RowIndexes::Key(size_t k, const std::vector<Value>& values) {
  std::string refusal;
  std::optional<RowKey> key = TryKey(k, values, &refusal);
  if (!key)
    throw Error(ErrorKind::kUnsupported,
                IndexName(k) + " of table at page " + std::to_string(table_.tdef_page) +
                    ": the key cannot be made exactly (" + refusal +
                    ", and no index entry of this database shows that text)");
  return *key;
}

// The key of the entry real index k holds for the stored row `row`: made
// from its values when possible, else read from the tree itself (the entry
// pointing at the row is the row's key, whatever the encoder knows).
RowKey RowIndexes::StoredKey(size_t k, const std::vector<Value>& values, RowPointer row) {
  if (std::optional<RowKey> key = TryKey(k, values, nullptr)) return *key;
  RowKey result;
  // The null flags are not taken from the tree entry, so they are worked out from the values by
  // the same rule as in TryKey.
  for (size_t position : key_positions_[k]) {
    const bool null =
        IsNull(values[position]) && table_.columns[position].type != ColumnType::kBoolean;
    result.all_null = result.all_null && null;
    result.any_null = result.any_null || null;
  }
  IndexTree tree(change_, table_.tdef_page, table_.real_indexes[k]);
  // Walks the leaf entries until one points at the row, so the cost grows with the size of the
  // index; it is paid only when TryKey fails.
  for (IndexEntry& entry : tree.LeafEntries()) {
    if (entry.row == row) {
      result.key = std::move(entry.key);
      return result;
    }
  }
  ThrowDamaged(row.page, IndexName(k) + " has no entry for row " + std::to_string(row.row));
}

// An index that ignores nulls holds no entry for a row whose key columns are all null. AddEntry
// and RemoveEntry both ask here, so a removal does not look for an entry that was never added.
bool RowIndexes::HasEntry(size_t k, const RowKey& key) const {
  return !(table_.real_indexes[k].IgnoresNulls() && key.all_null);
}

// Required and unique checks of a new key in real index k.
void RowIndexes::CheckNewKey(size_t k, const RowKey& key) {
  if (required_[k] && key.any_null) {
    std::string column;
    for (size_t position : key_positions_[k]) {
      if (column.empty() && table_.columns[position].type != ColumnType::kBoolean)
        column = Quoted(table_.columns[position].name);
    }
    throw Error(ErrorKind::kConstraint, "required: " + IndexName(k) +
                                            " needs a value in every key column (" + column +
                                            " and the others it covers)");
  }
  // Only an all-null key escapes the unique check: in a two-column index, a key with one null and
  // one value must still be unique.
  if (unique_[k] && !key.all_null &&
      IndexTree(change_, table_.tdef_page, table_.real_indexes[k]).ContainsKey(key.key))
    throw Error(ErrorKind::kConstraint, "duplicate key in " + IndexName(k));
}

void RowIndexes::AddEntry(size_t k, const RowKey& key, RowPointer row) {
  if (!HasEntry(k, key)) return;
  RealIndex& index = table_.real_indexes[k];
  // The unique count rises only when Insert reports a key the index did not hold; another row
  // under an existing key leaves it alone. The count is read again from the change, then stored
  // both there and in the TableDef, so the two agree.
  if (IndexWriter(change_, table_.tdef_page, index).Insert(key.key, row, key.all_null).new_key) {
    index.unique_count = ReadUniqueCount(change_, table_.tdef_page, k) + 1;
    WriteUniqueCount(change_, table_.tdef_page, k, index.unique_count);
  }
}

void RowIndexes::RemoveEntry(size_t k, const RowKey& key, RowPointer row) {
  if (!HasEntry(k, key)) return;
  // A missing entry means that index and table disagree, which is reported as damage instead of
  // being passed over.
  if (!IndexWriter(change_, table_.tdef_page, table_.real_indexes[k]).Remove(key.key, row))
    ThrowDamaged(row.page, IndexName(k) + " has no entry for row " + std::to_string(row.row));
}

}  // namespace jet
