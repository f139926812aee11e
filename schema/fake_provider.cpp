#include "schema/fake_provider.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "schema/ascii_case.h"
#include "schema/connection_string.h"
#include "schema/error.h"
#include "schema/fake_objects.h"
#include "util/utf8.h"

namespace schema::fake {
namespace {

// Splits at spaces and opening parentheses, a run of them counting as one break: `TEXT(50)` gives
// `TEXT` and `50)`. The words are views into `text`, which must outlive them; RunStatement also
// uses this to find a word's position in the statement.
std::vector<std::u16string_view> Words(std::u16string_view text) {
  std::vector<std::u16string_view> words;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = text.find_first_not_of(u" (", pos);
    if (start == std::u16string_view::npos) break;
    const size_t end = text.find_first_of(u" (", start);
    words.push_back(text.substr(start, end == std::u16string_view::npos ? end : end - start));
    pos = end == std::u16string_view::npos ? text.size() : end;
  }
  return words;
}

std::string Line(const Call& call) {
  std::string line = call.op;
  if (!call.arg.empty()) line += "(" + util::ToUtf8(call.arg) + ")";
  if (call.failed) line += " !";
  return line;
}

}  // namespace

// A property the map lacks reads as false, just like one that is set to false.
bool FakeColumn::Property(const std::u16string& property) const {
  const auto found = properties.find(property);
  return found != properties.end() && found->second;
}

// The pointer leads into `columns`, so adding a column can invalidate it.
FakeColumn* FakeTable::FindColumn(std::u16string_view column_name) {
  for (FakeColumn& column : columns) {
    if (EqualsIgnoringAsciiCase(column.name, column_name)) return &column;
  }
  return nullptr;
}

FakeTable* FakeDatabase::FindTable(std::u16string_view table_name) {
  for (FakeTable& table : tables) {
    if (EqualsIgnoringAsciiCase(table.name, table_name)) return &table;
  }
  return nullptr;
}

// The reference leads into `tables` and can go stale when another table is added. Names are not
// checked for duplicates; FindTable returns the first match.
FakeTable& FakeDatabase::AddTable(const std::u16string& table_name,
                                  const std::vector<std::u16string>& column_names) {
  FakeTable& table = tables.emplace_back();
  table.name = table_name;
  for (const std::u16string& name : column_names) {
    FakeColumn& column = table.columns.emplace_back();
    column.name = name;
    column.properties = DefaultProperties();
  }
  return table;
}

std::map<std::u16string, bool> DefaultProperties() {
  return {{u"Autoincrement", false}, {u"Nullable", false}, {u"Jet OLEDB:Allow Zero Length", false}};
}

std::vector<std::string> FakeProvider::Trace() const { return Trace(""); }

std::vector<std::string> FakeProvider::Trace(std::string_view prefix) const {
  std::vector<std::string> lines;
  for (const Call& call : calls_) {
    std::string line = Line(call);
    // The prefix is compared with the finished line, so it can reach into the argument as well as
    // the op.
    if (line.starts_with(prefix)) lines.push_back(std::move(line));
  }
  return lines;
}

void FakeProvider::FailCall(std::string op, int nth, AccessRefusal cause) {
  faults_.push_back({std::move(op), nth, std::nullopt, 0, cause});
}

void FakeProvider::FailCallWithArgument(std::string op, std::u16string arg) {
  faults_.push_back({std::move(op), 0, std::move(arg), 0});
}

void FakeProvider::FailCallNumber(size_t n) { faults_.push_back({"", 0, std::nullopt, n}); }

bool FakeProvider::Matches(const Fault& fault, const std::string& op,
                           const std::u16string& arg) const {
  if (fault.call_number != 0) return fault.call_number == calls_.size() + 1;
  if (fault.op != op) return false;
  if (fault.arg && *fault.arg != arg) return false;
  if (fault.nth == 0) return true;
  const auto earlier =
      std::count_if(calls_.begin(), calls_.end(), [&](const Call& call) { return call.op == op; });
  return earlier + 1 == fault.nth;
}

FakeProvider::CallScope::CallScope(FakeProvider& provider, size_t index)
    : provider_(provider), index_(index), exceptions_at_start_(std::uncaught_exceptions()) {}

FakeProvider::CallScope::~CallScope() {
  // A count above the one at the start means a new exception is ending this call; a call made
  // while another exception is already unwinding is not marked for that one. The index check
  // covers a log cleared while the scope was alive.
  if (std::uncaught_exceptions() > exceptions_at_start_ && index_ < provider_.calls_.size()) {
    provider_.calls_[index_].failed = true;
  }
}

FakeProvider::CallScope FakeProvider::Record(std::string op, std::u16string arg) {
  const auto fault = std::find_if(faults_.begin(), faults_.end(),
                                  [&](const Fault& f) { return Matches(f, op, arg); });
  const bool fail = fault != faults_.end();
  const AccessRefusal cause = fail ? fault->cause : AccessRefusal::kNone;
  const std::string what = op;
  calls_.push_back({std::move(op), std::move(arg), fail});
  if (fail) throw DatabaseError("injected fault in " + what, cause);
  return CallScope(*this, calls_.size() - 1);
}

void FakeProvider::RecordRelease(std::string op, std::u16string arg) {
  // Releases are recorded from destructors, where an exception would end the program, so no fault
  // is looked up.
  calls_.push_back({std::move(op), std::move(arg), false});
}

void FakeProvider::CheckOpens(const std::u16string& connection_string) {
  const JetConnectionSettings settings = ParseConnectionString(connection_string);
  if (!database_.file_present || settings.data_source != database_.file_name) {
    throw DatabaseError("could not find file \"" + util::ToUtf8(settings.data_source) + "\"",
                        AccessRefusal::kFileNotFound);
  }
  // A file without a password accepts whatever the string gives. If the file has one, a string
  // without a password differs from it and is refused too.
  if (database_.password && settings.database_password != database_.password) {
    throw DatabaseError("not a valid password", AccessRefusal::kWrongPassword);
  }
}

void FakeProvider::RunStatement(const std::u16string& statement) {
  const std::vector<std::u16string_view> words = Words(statement);
  auto word_is = [&](size_t i, std::u16string_view w) {
    return i < words.size() && EqualsIgnoringAsciiCase(words[i], w);
  };
  if (word_is(0, u"ALTER") && word_is(1, u"TABLE") && word_is(3, u"ALTER") &&
      word_is(4, u"COLUMN") && words.size() >= 7) {
    FakeColumn& column = ColumnOrThrow(words[2], words[5]);
    const size_t type_at = static_cast<size_t>(words[6].data() - statement.data());
    column.altered_to = statement.substr(type_at);
  } else {
    bool named_a_table = false;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
      if (word_is(i, u"UPDATE") || word_is(i, u"INTO") || word_is(i, u"FROM")) {
        TableOrThrow(words[i + 1]);
        named_a_table = true;
        break;
      }
    }
    if (!named_a_table) throw DatabaseError("syntax error in \"" + util::ToUtf8(statement) + "\"");
  }
  database_.statements.push_back(statement);
}

FakeTable& FakeProvider::TableOrThrow(std::u16string_view table_name) {
  FakeTable* table = database_.FindTable(table_name);
  if (!table) throw DatabaseError("no table \"" + util::ToUtf8(table_name) + "\"");
  return *table;
}

FakeColumn& FakeProvider::ColumnOrThrow(std::u16string_view table_name,
                                        std::u16string_view column_name) {
  FakeColumn* column = TableOrThrow(table_name).FindColumn(column_name);
  if (!column) {
    throw DatabaseError("no column \"" + util::ToUtf8(column_name) + "\" in \"" +
                        util::ToUtf8(table_name) + "\"");
  }
  return *column;
}

void FakeProvider::AccessOpened() {
  ++open_accesses_;
  most_open_accesses_ = std::max(most_open_accesses_, open_accesses_);
}

namespace {

// The fake keeps an ALTER COLUMN's type text beside the column's own type;
// the shape it stands for is what a real file would report.
DatabaseView::ColumnShape ShapeAfterAlter(const FakeColumn& column) {
  if (column.altered_to == u"MEMO") return {DataType::kLongVarWChar, 0};
  if (column.altered_to.starts_with(u"Text(") && column.altered_to.ends_with(u")")) {
    int32_t size = 0;
    for (char16_t c : column.altered_to.substr(5, column.altered_to.size() - 6))
      size = size * 10 + (c - u'0');
    return {DataType::kWChar, size};
  }
  return {column.type, column.defined_size};
}

// The reads of a view or a hold: the fake's tables as they are now, not
// recorded, since they change nothing and a trace of them would only repeat
// the schema.
template <typename Access>
class FakeReads : public Access {
 public:
  using ColumnShape = DatabaseView::ColumnShape;
  explicit FakeReads(FakeProvider& provider) : provider_(provider) {}
  bool HasTable(const std::u16string& table) override {
    return provider_.database().FindTable(table) != nullptr;
  }
  std::optional<ColumnShape> FindColumn(const std::u16string& table,
                                        const std::u16string& column) override {
    FakeTable* found = provider_.database().FindTable(table);
    FakeColumn* stored = found ? found->FindColumn(column) : nullptr;
    if (!stored) return std::nullopt;
    return ShapeAfterAlter(*stored);
  }

 protected:
  FakeProvider& provider_;
};

using FakeView = FakeReads<DatabaseView>;

class FakeHold : public FakeReads<DatabaseHold> {
 public:
  using FakeReads::FakeReads;
  ~FakeHold() override {
    provider_.RecordRelease("Hold.Release");
    provider_.HoldReleased();
  }
  void BeginBatch() override { const auto call = provider_.Record("Hold.BeginBatch"); }
  void CommitBatch() override { const auto call = provider_.Record("Hold.CommitBatch"); }
  void AbandonBatch() override { provider_.RecordRelease("Hold.AbandonBatch"); }
  void CheckWholeFile() override { const auto call = provider_.Record("Hold.CheckWholeFile"); }
};

}  // namespace

std::unique_ptr<DatabaseHold> FakeProvider::HoldDatabase(const std::u16string& connection_string) {
  // The scope needs a name to live until the return, so that the refusals below mark this call as
  // failed.
  const CallScope call = Record("Provider.HoldDatabase", connection_string);
  if (holding_) throw DatabaseError("the provider holds a database already");
  CheckOpens(connection_string);
  if (database_.hold_refusal != AccessRefusal::kNone)
    throw DatabaseError("the file refuses the hold", database_.hold_refusal);
  // Set only after the last check, so a refused hold leaves the provider free for another try.
  holding_ = true;
  return std::make_unique<FakeHold>(*this);
}

std::unique_ptr<DatabaseView> FakeProvider::ViewDatabase(const std::u16string& connection_string) {
  const CallScope call = Record("Provider.ViewDatabase", connection_string);
  CheckOpens(connection_string);
  return std::make_unique<FakeView>(*this);
}

std::unique_ptr<Catalog> FakeProvider::NewCatalog() {
  const CallScope call = Record("NewCatalog");
  return MakeFakeCatalog(*this);
}

std::unique_ptr<Table> FakeProvider::NewTable() {
  const CallScope call = Record("NewTable");
  return MakeNewFakeTable(*this);
}

std::unique_ptr<Column> FakeProvider::NewColumn() {
  const CallScope call = Record("NewColumn");
  return MakeNewFakeColumn(*this);
}

std::unique_ptr<Connection> FakeProvider::NewConnection() {
  const CallScope call = Record("NewConnection");
  return MakeFakeConnection(*this);
}

std::unique_ptr<Recordset> FakeProvider::NewRecordset() {
  const CallScope call = Record("NewRecordset");
  return MakeFakeRecordset(*this);
}

}  // namespace schema::fake
