/*
 * Turns a WHERE expression into a tree of nodes and tests rows against it. The Predicate
 * constructor runs Compiler, which resolves columns, marks them in columns_read_ and refuses type
 * pairs that cannot be compared, then FixTextViews, which must come last because it points into
 * the finished tree. For each row, Matches walks the tree: operands become Scalars, CompareScalars
 * orders them, and Apply and the logical nodes reduce the result to a Truth. Evaluation relies on
 * the compile-time checks and does not repeat them.
 */
#include "jet/sql/sql_predicate.h"

#include <compare>
#include <optional>
#include <string>

#include "jet/base/column_types.h"
#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/sql/sql_date.h"
#include "jet/sql/sql_text_compare.h"

namespace jet::sql {
namespace {

// What a comparison may pair an operand with.
enum class Class : uint8_t { kNull, kNumber, kDate, kText, kOther };

// A type that FindColumnType does not know becomes kOther, so the compiler refuses it everywhere
// except under IS NULL.
Class ClassOf(ColumnType type) {
  const ColumnTypeInfo* info = FindColumnType(static_cast<uint8_t>(type));
  if (!info) return Class::kOther;
  switch (info->value_class) {
    case ValueClass::kNumber: return Class::kNumber;
    case ValueClass::kDate: return Class::kDate;
    case ValueClass::kText: return Class::kText;
    case ValueClass::kBytes: return Class::kOther;
  }
  return Class::kOther;
}

Class ClassOf(const Literal& literal) {
  switch (literal.kind) {
    case Literal::Kind::kNull: return Class::kNull;
    case Literal::Kind::kBoolean:
    case Literal::Kind::kNumber: return Class::kNumber;
    case Literal::Kind::kText: return Class::kText;
    case Literal::Kind::kDate: return Class::kDate;
  }
  return Class::kOther;
}

// One value at evaluation time. Text is a view into the row or the literal.
struct Scalar {
  // kExact holds integers, Yes/No, Currency, Numeric and number literals; kDouble holds Single and
  // Double values. The split decides whether a comparison is exact or goes through doubles.
  enum class Kind : uint8_t { kNull, kExact, kDouble, kDate, kText };
  Kind kind = Kind::kNull;
  ExactNumber exact;
  double number = 0;  // kDouble; kExact literals: their nearest double
  // Set for number literals, so that AsDouble can reuse the double worked out at compile time
  // instead of converting again for each row.
  bool has_double = false;
  DateTime date;
  std::u16string_view text;
};

Scalar ExactScalar(ExactNumber n) {
  Scalar s;
  s.kind = Scalar::Kind::kExact;
  s.exact = n;
  return s;
}

Scalar ToScalar(const Value& value) {
  Scalar s;
  if (const auto* b = std::get_if<bool>(&value)) return ExactScalar(ExactFromInteger(*b ? -1 : 0));
  if (const auto* v = std::get_if<uint8_t>(&value)) return ExactScalar(ExactFromInteger(*v));
  if (const auto* v = std::get_if<int16_t>(&value)) return ExactScalar(ExactFromInteger(*v));
  if (const auto* v = std::get_if<int32_t>(&value)) return ExactScalar(ExactFromInteger(*v));
  // The stored integer counts ten-thousandths: 1.5 is held as 15000 with scale 4.
  if (const auto* v = std::get_if<Currency>(&value))
    return ExactScalar(ExactFromScaled(v->scaled, 4));
  if (const auto* v = std::get_if<Numeric>(&value)) {
    ExactNumber n;
    // Joins three words in 32-bit steps, lowest first: words {0, 1, 0} give 4294967296. The casts
    // must come before the shifts, which would not fit a narrower type.
    n.magnitude = (static_cast<Uint128>(v->magnitude[2]) << 64) |
                  (static_cast<Uint128>(v->magnitude[1]) << 32) | v->magnitude[0];
    // Zero drops its sign, so that a stored -0 and 0 become the same number.
    n.negative = v->negative && n.magnitude != 0;
    n.scale = v->scale <= 28 ? v->scale : 28;
    return ExactScalar(n);
  }
  if (const auto* v = std::get_if<float>(&value)) {
    s.kind = Scalar::Kind::kDouble;
    s.number = *v;
  } else if (const auto* d = std::get_if<double>(&value)) {
    s.kind = Scalar::Kind::kDouble;
    s.number = *d;
  } else if (const auto* t = std::get_if<DateTime>(&value)) {
    s.kind = Scalar::Kind::kDate;
    s.date = *t;
  } else if (const auto* text = std::get_if<std::u16string>(&value)) {
    s.kind = Scalar::Kind::kText;
    s.text = *text;
  }
  return s;  // NULL, and the types a compiled predicate never compares
}

// Reached when the two sides are not both exact or both dates. A date counts as its day number, so
// a date whose days value is 2.5 equals the number 2.5.
double AsDouble(const Scalar& s) {
  switch (s.kind) {
    case Scalar::Kind::kExact: return s.has_double ? s.number : ToDouble(s.exact);
    case Scalar::Kind::kDate: return s.date.days;
    default: return s.number;
  }
}

// nullopt: unknown (a NULL took part).
std::optional<std::partial_ordering> CompareScalars(const Scalar& a, const Scalar& b) {
  using K = Scalar::Kind;
  if (a.kind == K::kNull || b.kind == K::kNull) return std::nullopt;
  // Testing one side is enough: NULLs are gone by now, and CheckComparable lets text meet only
  // text or NULL.
  if (a.kind == K::kText) return CompareText(a.text, b.text);
  if (a.kind == K::kDate && b.kind == K::kDate)
    return DateOrderKey(a.date) <=> DateOrderKey(b.date);
  if (a.kind == K::kExact && b.kind == K::kExact) return CompareExact(a.exact, b.exact);
  // A Single is widened, not rounded to decimal: a stored 0.1 becomes about 0.10000000149 and so
  // differs from the literal 0.1.
  return AsDouble(a) <=> AsDouble(b);
}

bool Apply(CompareOp op, std::partial_ordering o) {
  switch (op) {
    case CompareOp::kEqual: return o == 0;
    case CompareOp::kNotEqual: return o != 0;  // true for unordered (NaN), as IEEE says
    case CompareOp::kLess: return o < 0;
    case CompareOp::kLessEqual: return o <= 0;
    case CompareOp::kGreater: return o > 0;
    case CompareOp::kGreaterEqual: return o >= 0;
  }
  return false;
}

enum class Truth : uint8_t { kFalse, kTrue, kUnknown };

// Because unknown stays unknown, NOT (x = 1) does not pick up rows where x is NULL.
Truth Not(Truth t) {
  if (t == Truth::kUnknown) return t;
  return t == Truth::kTrue ? Truth::kFalse : Truth::kTrue;
}

struct Operand {
  bool is_column = false;
  size_t column = 0;
  Scalar literal;
  std::u16string literal_text;  // storage behind literal.text
  Class cls = Class::kNull;
  std::string description;  // for messages: LONG column "ID", text '1'

  Scalar Get(const Row& row) const {
    if (!is_column) return literal;
    // A row shorter than the table definition reads as NULL in the columns it lacks.
    return column < row.values.size() ? ToScalar(row.values[column]) : Scalar{};
  }
};

}  // namespace

// Which fields count depends on kind: a alone for a lone operand or IS NULL, a and b for a
// comparison, left alone for NOT, left and right for AND and OR.
struct Predicate::Node {
  Expression::Kind kind = Expression::Kind::kLiteral;
  CompareOp op = CompareOp::kEqual;
  bool negated = false;
  Operand a, b;
  std::unique_ptr<Node> left, right;

  Truth Evaluate(const Row& row) const {
    switch (kind) {
      case Expression::Kind::kLiteral:
      case Expression::Kind::kColumn: {
        const Scalar s = a.Get(row);
        if (s.kind == Scalar::Kind::kNull) return Truth::kUnknown;
        // The compiler admits just numbers and NULL here, so after the NULL test the value is
        // exact or a double. An exact zero is zero at any scale, hence the look at the magnitude
        // alone.
        const bool nonzero =
            s.kind == Scalar::Kind::kExact ? s.exact.magnitude != 0 : s.number != 0;
        return nonzero ? Truth::kTrue : Truth::kFalse;
      }
      case Expression::Kind::kCompare: {
        const auto o = CompareScalars(a.Get(row), b.Get(row));
        if (!o) return Truth::kUnknown;
        return Apply(op, *o) ? Truth::kTrue : Truth::kFalse;
      }
      case Expression::Kind::kIsNull: {
        // Looks at the stored value rather than going through Get, because ToScalar also yields
        // kNull for types it does not convert; a filled Binary column would otherwise pass as
        // NULL.
        const bool is_null = a.is_column
                                 ? (a.column >= row.values.size() || IsNull(row.values[a.column]))
                                 : a.literal.kind == Scalar::Kind::kNull;
        // The answer is never unknown. IS NOT NULL on a NULL gives true != true, hence false.
        return is_null != negated ? Truth::kTrue : Truth::kFalse;
      }
      case Expression::Kind::kNot: return Not(left->Evaluate(row));
      case Expression::Kind::kAnd: {
        const Truth l = left->Evaluate(row);
        // False on either side outweighs unknown, so the right side is still evaluated when the
        // left is unknown: NULL AND False is false, and its NOT is true.
        if (l == Truth::kFalse) return l;
        const Truth r = right->Evaluate(row);
        if (r == Truth::kFalse) return r;
        return l == Truth::kUnknown || r == Truth::kUnknown ? Truth::kUnknown : Truth::kTrue;
      }
      case Expression::Kind::kOr: {
        const Truth l = left->Evaluate(row);
        // Mirror image of AND: one true side settles it even if the other is unknown.
        if (l == Truth::kTrue) return l;
        const Truth r = right->Evaluate(row);
        if (r == Truth::kTrue) return r;
        return l == Truth::kUnknown || r == Truth::kUnknown ? Truth::kUnknown : Truth::kFalse;
      }
    }
    return Truth::kUnknown;
  }
};

namespace {

// Lives only while the Predicate constructor runs; it keeps references to the table and to the
// flags it fills in.
class Compiler {
 public:
  Compiler(const TableDef& table, std::u16string_view table_name, std::vector<bool>& columns_read)
      : table_(table), table_name_(table_name), columns_read_(columns_read) {}

  std::unique_ptr<Predicate::Node> Compile(const Expression& e) {
    auto node = std::make_unique<Predicate::Node>();
    node->kind = e.kind;
    node->op = e.op;
    node->negated = e.negated;
    switch (e.kind) {
      case Expression::Kind::kLiteral:
      case Expression::Kind::kColumn:
        node->a = MakeOperand(e);
        // A NULL literal passes both checks and evaluates to unknown, so WHERE NULL matches no
        // row.
        if (node->a.cls == Class::kText || node->a.cls == Class::kDate) {
          Mismatch(e.position, node->a.description + " used as a condition");
        }
        if (node->a.cls == Class::kOther)
          Unsupported(e.position, node->a.description + " used as a condition");
        break;
      case Expression::Kind::kCompare:
        node->a = MakeOperand(*e.left);
        node->b = MakeOperand(*e.right);
        CheckComparable(e, node->a, node->b);
        break;
      // No class check, which is what lets Binary, OLE and GUID columns be tested for NULL.
      case Expression::Kind::kIsNull: node->a = MakeOperand(*e.left); break;
      case Expression::Kind::kNot: node->left = Compile(*e.left); break;
      case Expression::Kind::kAnd:
      case Expression::Kind::kOr:
        node->left = Compile(*e.left);
        node->right = Compile(*e.right);
        break;
    }
    return node;
  }

 private:
  Operand MakeOperand(const Expression& e) {
    Operand op;
    if (e.kind == Expression::Kind::kColumn) {
      op.is_column = true;
      op.column = ResolveColumn(table_, table_name_, e.column);
      // Columns under IS NULL are flagged too; Select decodes according to these flags, and an
      // undecoded column could look NULL.
      columns_read_[op.column] = true;
      const Column& c = table_.columns[op.column];
      op.cls = ClassOf(c.type);
      op.description = std::string(ColumnTypeName(c.type)) + " column \"" + ToUtf8(c.name) + "\"";
      return op;
    }
    const Literal& l = e.literal;
    op.cls = ClassOf(l);
    switch (l.kind) {
      case Literal::Kind::kNull: op.description = "Null"; break;
      case Literal::Kind::kBoolean:
        op.literal = ExactScalar(ExactFromInteger(l.boolean ? -1 : 0));
        op.description = "boolean " + ToUtf8(l.spelling);
        break;
      case Literal::Kind::kNumber:
        op.literal = ExactScalar(l.number);
        op.literal.number = ToDouble(l.number);
        op.literal.has_double = true;
        op.description = "number " + ToUtf8(l.spelling);
        break;
      case Literal::Kind::kText:
        // literal.text stays unset here: the operand is still to be moved into its node, and a
        // short string moves its characters with it, which would leave a view dangling.
        op.literal_text = l.text;
        op.literal.kind = Scalar::Kind::kText;
        op.description = "text " + ToUtf8(l.spelling);
        break;
      case Literal::Kind::kDate:
        op.literal.kind = Scalar::Kind::kDate;
        op.literal.date = l.date;
        op.description = "date " + ToUtf8(l.spelling);
        break;
    }
    return op;
  }

  void CheckComparable(const Expression& e, const Operand& a, const Operand& b) const {
    const std::string what = a.description + " " + CompareOpText(e.op) + " " + b.description;
    // Comes before the NULL test, so a Binary column compared with = NULL is refused rather than
    // quietly unknown.
    if (a.cls == Class::kOther || b.cls == Class::kOther) Unsupported(e.position, what);
    if (a.cls == Class::kNull || b.cls == Class::kNull) return;
    const bool numeric_a = a.cls == Class::kNumber || a.cls == Class::kDate;
    const bool numeric_b = b.cls == Class::kNumber || b.cls == Class::kDate;
    // A date may meet a number, but a Long column against '1' pairs number with text and is a
    // mismatch.
    if (a.cls == b.cls || (numeric_a && numeric_b)) return;
    Mismatch(e.position, what);
  }

  [[noreturn]] static void Mismatch(size_t position, const std::string& what) {
    throw Error(ErrorKind::kInvalidArgument,
                "data type mismatch in criteria expression at position " +
                    std::to_string(position) + ": " + what);
  }
  [[noreturn]] static void Unsupported(size_t position, const std::string& what) {
    throw Error(ErrorKind::kUnsupported,
                "criteria at position " + std::to_string(position) +
                    " compare a value that can only be tested with IS NULL: " + what);
  }

  const TableDef& table_;
  std::u16string_view table_name_;
  std::vector<bool>& columns_read_;
};

// Literal text operands hold their text; point the scalar at it once the
// node has reached its final place in memory.
void FixTextViews(Predicate::Node& node) {
  for (Operand* op : {&node.a, &node.b}) {
    if (!op->is_column && op->literal.kind == Scalar::Kind::kText)
      op->literal.text = op->literal_text;
  }
  if (node.left) FixTextViews(*node.left);
  if (node.right) FixTextViews(*node.right);
}

}  // namespace

size_t ResolveColumn(const TableDef& table, std::u16string_view table_name, const Name& name) {
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (NamesEqual(table.columns[i].name, name.text)) return i;
  }
  throw Error(ErrorKind::kNotFound,
              "no column named " + ToUtf8(name.text) + " in table " + ToUtf8(table_name));
}

// The flags need their full size before compiling, since MakeOperand indexes them by column.
// Without a condition they all stay false and root_ stays null.
Predicate::Predicate(const Expression* where, const TableDef& table, std::u16string_view table_name)
    : columns_read_(table.columns.size(), false) {
  if (where == nullptr) return;
  root_ = Compiler(table, table_name, columns_read_).Compile(*where);
  FixTextViews(*root_);
}

// Defined here because Node is incomplete in the header, and unique_ptr needs the full type to
// delete it.
Predicate::~Predicate() = default;
// Moving hands over the root pointer while the nodes stay put, so their text views remain valid.
// The source is left without a root and would match every row.
Predicate::Predicate(Predicate&&) noexcept = default;
Predicate& Predicate::operator=(Predicate&&) noexcept = default;

bool Predicate::Matches(const Row& row) const {
  return root_ == nullptr || root_->Evaluate(row) == Truth::kTrue;
}

// Compiles anew on each call; to test many rows, build one Predicate.
bool Matches(const Expression& where, const TableDef& table, const Row& row) {
  return Predicate(&where, table, u"").Matches(row);
}

}  // namespace jet::sql
