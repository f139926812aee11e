/*
 * Checks a parsed statement against the database and turns it into a plan: names become stored
 * names, ids and column indexes, and literals become values of the column's type. PlanStatement
 * picks the planner by statement type, and the planners here only read, so an error thrown by them
 * comes before any change. INSERT and UPDATE pass each literal through ColumnValue, while CREATE
 * TABLE and ADD COLUMN pass each definition through ToNewColumn. UPDATE and DELETE also scan the
 * table and record where the matching rows are.
 */
#include "jet/sql/sql_plan.h"

#include <cmath>
#include <limits>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/sql/sql_predicate.h"

namespace jet::sql {
namespace {

[[noreturn]] void Refuse(const Literal& literal, const Column& column, const std::string& why) {
  throw Error(ErrorKind::kInvalidArgument, "value " + ToUtf8(literal.spelling) + " at position " +
                                               std::to_string(literal.position) + " does not fit " +
                                               ColumnTypeName(column.type) + " column \"" +
                                               ToUtf8(column.name) + "\": " + why);
}

// TRUE counts as -1 and FALSE as 0, so TRUE goes into a Long column as -1 but is out of range for
// a Byte.
ExactNumber NumberOf(const Literal& l) {
  return l.kind == Literal::Kind::kBoolean ? ExactFromInteger(l.boolean ? -1 : 0) : l.number;
}

template <typename Int>
Value IntegerValue(const Literal& l, const Column& c) {
  // Two steps: ToInteger refuses fractions and anything beyond 64 bits, then the range of Int is
  // tested. 3.0 passes as 3, and 300 fails for a Byte.
  const auto v = ToInteger(NumberOf(l));
  if (!v) Refuse(l, c, "not a whole number in range");
  if (*v < std::numeric_limits<Int>::min() || *v > std::numeric_limits<Int>::max())
    Refuse(l, c, "out of range");
  return static_cast<Int>(*v);
}

Value NumberValue(const Literal& l, const Column& c) {
  switch (c.type) {
    case ColumnType::kByte: return IntegerValue<uint8_t>(l, c);
    case ColumnType::kInteger: return IntegerValue<int16_t>(l, c);
    case ColumnType::kLong: return IntegerValue<int32_t>(l, c);
    case ColumnType::kBoolean: return NumberOf(l).magnitude != 0;
    case ColumnType::kCurrency: {
      // Currency is an integer count of ten-thousandths: 12.5 becomes 125000. The scaled magnitude
      // is wrapped again with scale 0 so that ToInteger tests only whether it fits in 64 bits.
      const auto scaled = Rescale(NumberOf(l), 4);
      const auto v =
          scaled ? ToInteger(ExactNumber{scaled->negative, scaled->magnitude, 0}) : std::nullopt;
      if (!v) Refuse(l, c, "more than four decimals or out of range");
      return Currency{*v};
    }
    case ColumnType::kDouble: return ToDouble(NumberOf(l));
    case ColumnType::kSingle: {
      const double d = ToDouble(NumberOf(l));
      // Must come before the cast, because converting a double outside the range of float is
      // undefined.
      if (std::fabs(d) > std::numeric_limits<float>::max()) Refuse(l, c, "out of range");
      return static_cast<float>(d);
    }
    case ColumnType::kDateTime: return DateTime{ToDouble(NumberOf(l))};
    case ColumnType::kNumeric: {
      const auto n = Rescale(NumberOf(l), c.scale);
      // The value has three 32-bit words, so a magnitude of 2^96 or more cannot be stored.
      if (!n || n->magnitude >> 96 != 0)
        Refuse(l, c, "more decimals than the column's scale or out of range");
      // Becomes 10^precision, the first magnitude with too many digits: with precision 5 and scale
      // 2, 999.99 is 99999 and fits, while 1000 is 100000 and is refused. A precision of 0 skips
      // the test.
      Uint128 limit = 1;
      for (int i = 0; i < c.precision; ++i) limit *= 10;
      if (c.precision != 0 && n->magnitude >= limit)
        Refuse(l, c, "more digits than the column's precision");
      Numeric v;
      v.precision = c.precision;
      v.scale = c.scale;
      v.negative = n->negative;
      // The lowest word comes first: 2^32 + 5 is stored as 5, 1, 0.
      for (int i = 0; i < 3; ++i) v.magnitude[i] = static_cast<uint32_t>(n->magnitude >> (32 * i));
      return v;
    }
    case ColumnType::kBinary:
    case ColumnType::kText:
    case ColumnType::kOle:
    case ColumnType::kMemo:
    case ColumnType::kGuid: break;
  }
  Refuse(l, c, "data type mismatch");
}

// Gives the column name as the table spells it, whatever spelling the statement used.
std::u16string StoredName(const TableDef& table, std::u16string_view table_name, const Name& name) {
  return table.columns[ResolveColumn(table, table_name, name)].name;
}

struct Table {
  const CatalogEntry* entry;
  TableDef def;
};

Table Open(Database& db, const Name& name) {
  const CatalogEntry& entry = FindTableOrThrow(db, name);
  return Table{&entry, db.ReadTableDef(entry.id)};
}

InsertPlan PlanInsert(Database& db, const InsertStatement& s) {
  Table t = Open(db, s.table);
  // There is one value for each column of the table, in table order; a column the statement does
  // not name keeps its default-constructed Value.
  InsertPlan plan{t.entry->id, t.entry->name, std::vector<Value>(t.def.columns.size())};
  // targets[i] is the table column that receives s.values[i]. The two have the same length: the
  // check below ensures it without a column list, the parser with one.
  std::vector<size_t> targets;
  if (s.columns.empty()) {
    if (s.values.size() != t.def.columns.size()) {
      throw Error(ErrorKind::kInvalidArgument, std::to_string(s.values.size()) +
                                                   " values for the " +
                                                   std::to_string(t.def.columns.size()) +
                                                   " columns of table " + ToUtf8(t.entry->name));
    }
    for (size_t i = 0; i < t.def.columns.size(); ++i) targets.push_back(i);
  } else {
    for (const Name& name : s.columns) targets.push_back(ResolveColumn(t.def, t.entry->name, name));
  }
  // Indexed by table column rather than by name, so two spellings that resolve to the same column
  // are still caught.
  std::vector<bool> seen(t.def.columns.size(), false);
  for (size_t i = 0; i < targets.size(); ++i) {
    const Column& c = t.def.columns[targets[i]];
    if (seen[targets[i]])
      throw Error(ErrorKind::kExists, "column " + ToUtf8(c.name) + " is named twice");
    seen[targets[i]] = true;
    plan.values[targets[i]] = ColumnValue(s.values[i], c);
  }
  return plan;
}

UpdatePlan PlanUpdate(Database& db, const UpdateStatement& s) {
  Table t = Open(db, s.table);
  UpdatePlan plan{t.entry->id, t.entry->name, {}, {}, {}};
  std::vector<bool> seen(t.def.columns.size(), false);
  for (const Assignment& a : s.assignments) {
    const size_t i = ResolveColumn(t.def, t.entry->name, a.column);
    if (seen[i])
      throw Error(ErrorKind::kExists, "column " + ToUtf8(t.def.columns[i].name) + " is set twice");
    seen[i] = true;
    plan.assigned.push_back(i);
    // Values are converted before the scan, so one that does not fit is an error even when no row
    // matches. assigned and values run in parallel.
    plan.values.push_back(ColumnValue(a.value, t.def.columns[i]));
  }
  const Predicate predicate(s.where.get(), t.def, t.entry->name);
  // Only locations are collected, so the set of rows is fixed before any of them is changed.
  db.ScanRows(t.def, [&](const Row& row) {
    if (predicate.Matches(row)) plan.rows.push_back(row.location);
    return true;
  });
  return plan;
}

DeletePlan PlanDelete(Database& db, const DeleteStatement& s) {
  Table t = Open(db, s.table);
  DeletePlan plan{t.entry->id, t.entry->name, {}};
  const Predicate predicate(s.where.get(), t.def, t.entry->name);
  // The condition is all that looks at the row contents, so the scan is given the list of columns
  // it reads.
  db.ScanRows(
      t.def,
      [&](const Row& row) {
        if (predicate.Matches(row)) plan.rows.push_back(row.location);
        return true;
      },
      &predicate.columns_read());
  return plan;
}

AddColumnPlan PlanAddColumn(Database& db, const AddColumnStatement& s) {
  Table t = Open(db, s.table);
  if (t.def.FindColumn(s.column.name.text) != nullptr) {
    throw Error(ErrorKind::kExists, "table " + ToUtf8(t.entry->name) + " has a column named " +
                                        ToUtf8(s.column.name.text));
  }
  return AddColumnPlan{t.entry->name, ToNewColumn(s.column)};
}

AlterColumnPlan PlanAlterColumn(Database& db, const AlterColumnStatement& s) {
  Table t = Open(db, s.table);
  // The new type is passed on unchanged; it does not go through ToNewColumn, so the refusals made
  // there do not apply at this point.
  return AlterColumnPlan{t.entry->id, t.entry->name, StoredName(t.def, t.entry->name, s.column),
                         s.type};
}

CreateTablePlan PlanCreateTable(Database& db, const CreateTableStatement& s) {
  if (db.FindTable(s.table.text) != nullptr) {
    throw Error(ErrorKind::kExists, "a table named " + ToUtf8(s.table.text) + " exists");
  }
  CreateTablePlan plan{s.table.text, {}};
  for (const ColumnDefinition& c : s.columns) {
    // Each name is compared with the columns already accepted, using NamesEqual, so the comparison
    // is the database's and not one of exact spelling.
    for (const NewColumn& earlier : plan.columns) {
      if (NamesEqual(earlier.name, c.name.text)) {
        throw Error(ErrorKind::kExists, "column " + ToUtf8(c.name.text) + " is defined twice");
      }
    }
    plan.columns.push_back(ToNewColumn(c));
  }
  return plan;
}

}  // namespace

// NULL fits every column type here. Otherwise no conversion is made between text, dates and
// numbers: '5' is refused for a Long column, and a number for a Text one. A number is accepted for
// a DateTime column, where it becomes the underlying double.
Value ColumnValue(const Literal& l, const Column& c) {
  switch (l.kind) {
    case Literal::Kind::kNull: return std::monostate{};
    case Literal::Kind::kText:
      if (!IsTextType(c.type)) Refuse(l, c, "data type mismatch");
      return l.text;
    case Literal::Kind::kDate:
      if (c.type != ColumnType::kDateTime) Refuse(l, c, "data type mismatch");
      return l.date;
    case Literal::Kind::kBoolean:
    case Literal::Kind::kNumber: return NumberValue(l, c);
  }
  Refuse(l, c, "data type mismatch");
}

NewColumn ToNewColumn(const ColumnDefinition& d) {
  // Refused while planning, and with the type as the statement spelled it, which is why the parser
  // keeps that spelling.
  if (d.type.type == ColumnType::kBinary || d.type.type == ColumnType::kNumeric) {
    throw Error(ErrorKind::kUnsupported,
                "columns of type " + ToUtf8(d.type.spelling) + " cannot be made yet");
  }
  NewColumn c;
  c.name = d.name.text;
  c.type = d.type.type;
  // Only a Text column takes its length from the statement; for the other types the field is set
  // to 255.
  c.text_length = d.type.type == ColumnType::kText ? d.type.size : 255;
  c.autonumber = d.type.auto_increment;
  return c;
}

Plan PlanStatement(Database& db, const Statement& statement) {
  // std::visit needs a call that accepts each alternative, so a statement type added to the
  // variant will not compile until it is handled here.
  struct Visitor {
    Database& db;
    Plan operator()(const SelectStatement& s) { return Select(db, s); }
    Plan operator()(const InsertStatement& s) { return PlanInsert(db, s); }
    Plan operator()(const UpdateStatement& s) { return PlanUpdate(db, s); }
    Plan operator()(const DeleteStatement& s) { return PlanDelete(db, s); }
    Plan operator()(const AddColumnStatement& s) { return PlanAddColumn(db, s); }
    Plan operator()(const AlterColumnStatement& s) { return PlanAlterColumn(db, s); }
    Plan operator()(const CreateTableStatement& s) { return PlanCreateTable(db, s); }
  };
  return std::visit(Visitor{db}, statement);
}

}  // namespace jet::sql
