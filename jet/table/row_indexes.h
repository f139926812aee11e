// The indexes of one table as its rows change: the key a row has in each
// real index, the required and unique checks of a new key, and the entries
// added, removed and counted. A text value the key encoder refuses takes the
// key segment Access stored for the same text elsewhere in the database
// (text_key_evidence.h); without one the key cannot be made.
//
// Keys are made and checked before any page is written, and entries are
// changed after, so a refused row change leaves every index as it was.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jet/base/value.h"
#include "jet/database/database.h"
#include "jet/page/change.h"
#include "jet/page/table_def.h"

namespace jet {

class TextKeyEvidence;

// The key one row has in one real index.
struct RowKey {
  Bytes key;
  bool all_null = true;  // every key column is NULL (a Yes/No column never is)
  bool any_null = false;
};

class RowIndexes {
 public:
  // `table` must outlive this; the unique counts of its real indexes are
  // kept current as entries are added. Throws Error(kDamaged) for an index
  // that names a column the table lacks.
  RowIndexes(Database& db, Change& change, TableDef& table);
  ~RowIndexes();

  // The keys of a new row in every real index, from the values it reads back
  // as (display order), checked: Error(kUnsupported) for a key that cannot
  // be made, Error(kConstraint) "required" / "duplicate key".
  std::vector<RowKey> NewKeys(const std::vector<Value>& values);

  // The keys the entries of the stored row `row`, holding `values`, have in
  // every real index.
  std::vector<RowKey> StoredKeys(const std::vector<Value>& values, RowPointer row);

  // Adds or removes the entries of the row at its header slot `row`.
  void Add(const std::vector<RowKey>& keys, RowPointer row);
  void Remove(const std::vector<RowKey>& keys, RowPointer row);

  // An index whose entry for a row changes with an update.
  struct KeyChange {
    size_t index;
    RowKey old_key;
    RowKey new_key;
  };

  // The entries the stored row `row` changes when its values `old_values`
  // become `new_values` (as they read back), each new key checked as by
  // NewKeys.
  std::vector<KeyChange> Changes(RowPointer row, const std::vector<Value>& old_values,
                                 const std::vector<Value>& new_values);
  void Apply(const std::vector<KeyChange>& changes, RowPointer row);

 private:
  std::string IndexName(size_t k) const;
  TextKeyEvidence& Evidence();
  std::optional<RowKey> TryKey(size_t k, const std::vector<Value>& values, std::string* refusal);
  RowKey Key(size_t k, const std::vector<Value>& values);
  RowKey StoredKey(size_t k, const std::vector<Value>& values, RowPointer row);
  bool HasEntry(size_t k, const RowKey& key) const;
  void CheckNewKey(size_t k, const RowKey& key);
  void AddEntry(size_t k, const RowKey& key, RowPointer row);
  void RemoveEntry(size_t k, const RowKey& key, RowPointer row);

  Database& db_;
  Change& change_;
  TableDef& table_;
  // Per real index: the display position of each key column.
  std::vector<std::vector<size_t>> key_positions_;
  // Per real index: no key column may be NULL (flag 0x08, or a primary key).
  std::vector<bool> required_;
  // Per real index: duplicate keys are refused (flag 0x01, or a primary key).
  std::vector<bool> unique_;
  std::unique_ptr<TextKeyEvidence> evidence_;  // made when the encoder first refuses a text
};

}  // namespace jet
