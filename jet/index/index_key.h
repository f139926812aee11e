// Builds the index key Access stores for a row: per index column a flag byte
// (0x7F ascending, 0x00 ascending null, 0x80 descending, 0xFF descending
// null) followed by the value's bytes.
//
// A key that cannot be reproduced exactly (a text sort order without code
// tables, a character the tables do not cover, a type whose encoding is not
// known) is never guessed: the result then carries no key and says which
// value, character and sort order stopped it. Callers test ok(); nothing here
// throws for an unencodable key.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "jet/base/value.h"
#include "jet/page/header.h"
#include "jet/page/table_def.h"

namespace jet {

struct KeyResult {
  Bytes key;
  std::string refusal;  // empty when the key was built
  bool ok() const { return refusal.empty(); }
};

// The key of one row. `values` are the row's values in the order of
// `table.columns`.
KeyResult EncodeIndexKey(const TableDef& table, const RealIndex& index,
                         std::span<const Value> values, JetVersion version);

// The same, appended to `out`, for callers that encode many keys into one
// buffer: returns the refusal, with nothing appended, or empty.
std::string AppendIndexKey(const TableDef& table, const RealIndex& index,
                           std::span<const Value> values, JetVersion version, Bytes& out);
std::string AppendKeyValue(const Column& column, const Value& value, bool ascending,
                           JetVersion version, Bytes& out);
std::string AppendTextKey(std::u16string_view text, bool ascending, JetVersion version,
                          SortOrder order, uint16_t code_page, Bytes& key);

// The bytes of one column value after its flag byte.
KeyResult EncodeKeyValue(const Column& column, const Value& value, bool ascending,
                         JetVersion version);

// The text part of a key (after the flag byte) under a sort order. A Jet 3
// key is made from the text's bytes in the column's `code_page`.
KeyResult EncodeTextKey(std::u16string_view text, bool ascending, JetVersion version,
                        SortOrder order, uint16_t code_page = 1252);

}  // namespace jet
