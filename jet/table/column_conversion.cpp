/*
 * Plans a change of a column's type and converts its values one at a time. PlanConversion checks
 * the request against the column and the indexes over it, then returns a plan with the old
 * definition, the new one and the kind of change, or throws. ConvertValue dispatches on that
 * plan's kind alone, so it relies on PlanConversion having admitted the pair of types. The
 * TableDef is only read: the plan holds copies of the column.
 */
#include "jet/table/column_conversion.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/page/row_codec.h"

namespace jet {
namespace {

// Stored lengths are in bytes, two to a character, so this limit keeps 2 * text_length at 510 or
// less, well inside a uint16_t.
constexpr uint16_t kMaxTextCharacters = 255;

std::string ColumnLabel(const Column& column) { return "column \"" + ToUtf8(column.name) + "\""; }

[[noreturn]] void Refuse(const Column& column, const std::string& to, const std::string& why) {
  throw Error(ErrorKind::kUnsupported, "cannot change " + ColumnLabel(column) + " from " +
                                           TypeLabel(column) + " to " + to + ": " + why);
}

// A pair belongs here only if the new type holds every value of the old one exactly. LONG to
// SINGLE is left out because a float has 24 significant bits: 16777217 would become 16777216. A
// pair added here also needs a conversion in WidenNumber.
bool IsWidening(ColumnType from, ColumnType to) {
  using T = ColumnType;
  switch (from) {
    case T::kByte:
      return to == T::kInteger || to == T::kLong || to == T::kSingle || to == T::kDouble ||
             to == T::kCurrency;
    case T::kInteger:
      return to == T::kLong || to == T::kSingle || to == T::kDouble || to == T::kCurrency;
    case T::kLong: return to == T::kDouble || to == T::kCurrency;
    case T::kSingle: return to == T::kDouble;
    case T::kBoolean:
    case T::kCurrency:
    case T::kDouble:
    case T::kDateTime:
    case T::kBinary:
    case T::kText:
    case T::kOle:
    case T::kMemo:
    case T::kGuid:
    case T::kNumeric: return false;
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler that
  // checks enum switches can point out a type added later.
  return false;
}

// The logical indexes over the column, by name; a relationship stops any change.
std::vector<std::u16string> IndexesOver(const TableDef& table, const Column& column,
                                        const std::string& to) {
  std::vector<std::u16string> names;
  for (const RealIndex& real : table.real_indexes) {
    bool covers = std::any_of(real.columns.begin(), real.columns.end(), [&](const IndexColumn& c) {
      return c.column_number == column.number;
    });
    if (!covers) continue;
    // One real index can serve several logical ones, so a match does not end the search: a
    // relationship may follow an ordinary index.
    for (const LogicalIndex& logical : table.indexes) {
      if (logical.real_index != real.number) continue;
      if (logical.kind == LogicalIndexKind::kForeignKey)
        Refuse(column, to, "it is part of the relationship \"" + ToUtf8(logical.name) + "\"");
      names.push_back(logical.name);
    }
  }
  return names;
}

// Where a wider fixed value goes: its old place when no other fixed column
// starts inside the wider range, else after all fixed data. The old bytes
// then stay unused, as the bytes of a deleted column do.
uint16_t WidenedOffset(const TableDef& table, const Column& column, uint16_t new_size) {
  // Worked case: a 4-byte value at offset 4 that grows to 8 bytes needs offsets 4 to 11. A 4-byte
  // neighbour at 8 overlaps them, so the value goes to 12, if no fixed data lies beyond. Without
  // that neighbour it stays at 4.
  uint16_t end_of_fixed = 0;
  bool collides = false;
  for (const Column& other : table.columns) {
    if (!other.IsFixed()) continue;
    const uint16_t size = FixedDataSize(other);
    if (size == 0) continue;  // Yes/No columns live in the null mask
    end_of_fixed =
        std::max<uint16_t>(end_of_fixed, static_cast<uint16_t>(other.fixed_offset + size));
    // The skip comes after the column's own end is counted, so that a column placed last still has
    // its old bytes below end_of_fixed, yet never collides with itself.
    if (other.number == column.number) continue;
    // Two ranges overlap when each starts before the other ends. The sums are computed as int, so
    // they do not wrap at 65535.
    if (other.fixed_offset < column.fixed_offset + new_size &&
        column.fixed_offset < other.fixed_offset + size)
      collides = true;
  }
  return collides ? end_of_fixed : column.fixed_offset;
}

// int64_t holds all three types and leaves room for the scaling by 10000 in WidenNumber.
std::optional<int64_t> IntegerOf(const Value& value) {
  if (const auto* v = std::get_if<uint8_t>(&value)) return *v;
  if (const auto* v = std::get_if<int16_t>(&value)) return *v;
  if (const auto* v = std::get_if<int32_t>(&value)) return *v;
  return std::nullopt;
}

// The casts do not check ranges; they depend on IsWidening having admitted the pair. A float goes
// only to a double, and a combination without a conversion here ends in the throw at the bottom.
Value WidenNumber(const Value& value, ColumnType to) {
  if (const auto* f = std::get_if<float>(&value)) {
    if (to == ColumnType::kDouble) return static_cast<double>(*f);
  } else if (std::optional<int64_t> n = IntegerOf(value)) {
    switch (to) {
      case ColumnType::kInteger: return static_cast<int16_t>(*n);
      case ColumnType::kLong: return static_cast<int32_t>(*n);
      case ColumnType::kSingle: return static_cast<float>(*n);  // |n| < 2^24: exact
      case ColumnType::kDouble: return static_cast<double>(*n);
      // Currency counts ten-thousandths, so 5 becomes 50000. The largest LONG, 2147483647, gives
      // about 2.1e13, which int64_t holds easily.
      case ColumnType::kCurrency: return Currency{*n * 10000};
      case ColumnType::kBoolean:
      case ColumnType::kByte:
      case ColumnType::kDateTime:
      case ColumnType::kBinary:
      case ColumnType::kText:
      case ColumnType::kOle:
      case ColumnType::kMemo:
      case ColumnType::kGuid:
      case ColumnType::kNumeric: break;
    }
  }
  throw Error(
      ErrorKind::kInvalidArgument,
      std::string("a value that is not a number of the column's type, for ") + ColumnTypeName(to));
}

}  // namespace

std::string TypeLabel(const Column& column) {
  if (column.type == ColumnType::kText) return "TEXT(" + std::to_string(column.length / 2) + ")";
  return ColumnTypeName(column.type);
}

std::string TypeLabel(const ColumnTypeSpec& type) {
  if (type.type == ColumnType::kText) return "TEXT(" + std::to_string(type.text_length) + ")";
  return ColumnTypeName(type.type);
}

ColumnConversion PlanConversion(const TableDef& table, size_t position, const ColumnTypeSpec& type,
                                SortOrder default_order) {
  // at() throws std::out_of_range for a position past the last column.
  const Column& source = table.columns.at(position);
  const std::string to = TypeLabel(type);
  if (type.type == ColumnType::kText &&
      (type.text_length == 0 || type.text_length > kMaxTextCharacters))
    throw Error(ErrorKind::kInvalidArgument,
                "a TEXT column takes 1 to 255 characters, not " + std::to_string(type.text_length));

  ColumnConversion plan;
  plan.source = source;
  // The target starts as a full copy, so a branch below sets only the fields its change affects.
  plan.target = source;
  Column& target = plan.target;
  const ColumnType from = source.type;
  // Throws for a column in a relationship, so the branches below need not look for one; the two
  // MEMO branches use the names.
  const std::vector<std::u16string> indexes = IndexesOver(table, source, to);

  // The length counts for TEXT alone: TEXT(50) has length 100, so asking for 50 again is no
  // change, while 60 goes on. Returning ahead of the next two refusals lets an AutoNumber column
  // be asked for the type it has.
  if (from == type.type && (from != ColumnType::kText || source.length == 2 * type.text_length))
    return plan;  // kNone
  if (source.IsAutoNumber()) Refuse(source, to, "it is an AutoNumber column");
  if (IsTextType(from) && source.IsFixed())
    Refuse(source, to, "its values are stored in the fixed area");

  if (from == ColumnType::kText && type.type == ColumnType::kText) {
    // A shorter length is planned without looking at the data; ConvertValue refuses a value that
    // is too long.
    plan.kind = ConversionKind::kTextLength;
    target.length = static_cast<uint16_t>(2 * type.text_length);
  } else if (from == ColumnType::kText && type.type == ColumnType::kMemo) {
    if (!indexes.empty())
      Refuse(source, to,
             "it is part of the index \"" + ToUtf8(indexes.front()) +
                 "\", and a MEMO column is not indexed");
    plan.kind = ConversionKind::kTextToMemo;
    target.type = ColumnType::kMemo;
    target.length = 0;
  } else if (from == ColumnType::kMemo && type.type == ColumnType::kText) {
    if (!indexes.empty())
      Refuse(source, to, "it is part of the index \"" + ToUtf8(indexes.front()) + "\"");
    if (source.flags & column_flags::kHyperlink) Refuse(source, to, "it holds hyperlinks");
    plan.kind = ConversionKind::kMemoToText;
    target.type = ColumnType::kText;
    target.length = static_cast<uint16_t>(2 * type.text_length);
    // A TEXT column keeps no long values, so its definition names no usage maps for them;
    // plan.source still holds the old ones.
    target.lv_owned_map = {};
    target.lv_free_map = {};
    if (target.sort_order.lcid == 0) target.sort_order = default_order;
  } else if (IsWidening(from, type.type)) {
    if (!source.IsFixed()) Refuse(source, to, "its values are not stored in the fixed area");
    plan.kind = ConversionKind::kNumericWidening;
    target.type = type.type;
    // The order matters: FixedDataSize reads the type just set, and WidenedOffset needs the new
    // size.
    target.length = FixedDataSize(target);
    target.fixed_offset = WidenedOffset(table, source, target.length);
    plan.moves_fixed_data = target.fixed_offset != source.fixed_offset;
  } else {
    Refuse(source, to,
           "the engine changes only TEXT to TEXT or MEMO, MEMO to TEXT, and numbers "
           "to wider numbers that hold every value exactly");
  }
  return plan;
}

Value ConvertValue(const ColumnConversion& conversion, Value&& value) {
  switch (conversion.kind) {
    case ConversionKind::kNone:
    case ConversionKind::kTextToMemo: return std::move(value);
    case ConversionKind::kTextLength:
    case ConversionKind::kMemoToText: {
      // get_if only looks at the value, and the move waits for the return, so both throws leave
      // the caller's value whole. A NULL holds no string and would end in the first throw.
      const auto* text = std::get_if<std::u16string>(&value);
      if (!text) throw Error(ErrorKind::kInvalidArgument, "a value that is not text");
      // The limit is in UTF-16 units: a target length of 100 bytes allows 50, so a text of 51 is
      // refused, not cut. A character outside the basic plane counts as two.
      const size_t limit = conversion.target.length / 2;
      if (text->size() > limit)
        throw Error(ErrorKind::kInvalidArgument,
                    "a value of " + std::to_string(text->size()) + " characters, longer than the " +
                        std::to_string(limit) + " of " + TypeLabel(conversion.target));
      return std::move(value);
    }
    case ConversionKind::kNumericWidening: return WidenNumber(value, conversion.target.type);
  }
  return std::move(value);
}

}  // namespace jet
