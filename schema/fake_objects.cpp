#include "schema/fake_objects.h"

#include <string>
#include <utility>

#include "schema/error.h"
#include "util/utf8.h"

namespace schema::fake {
namespace {

std::u16string Number(int32_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

[[noreturn]] void Refuse(const std::string& what) { throw DatabaseError(what); }

// A property of a new column (held by the column object) or of a column in a
// table (looked up afresh at every use).
class FakeProperty : public Property {
 public:
  FakeProperty(FakeProvider& provider, std::shared_ptr<FakeColumn> detached, std::u16string table,
               std::u16string column, std::u16string name)
      : provider_(provider),
        detached_(std::move(detached)),
        table_(std::move(table)),
        column_(std::move(column)),
        name_(std::move(name)) {}
  ~FakeProperty() override { provider_.RecordRelease("Property.Release", name_); }

  bool Value() const override {
    const auto call = provider_.Record("Property.Value", name_);
    return Target().properties.at(name_);
  }
  void SetValue(bool value) override {
    const auto call = provider_.Record("Property.Value=", name_ + (value ? u"=true" : u"=false"));
    Target().properties.at(name_) = value;
  }

 private:
  FakeColumn& Target() const {
    // A reference kept from an earlier lookup could dangle once the table's column list grows, so
    // only the names are stored.
    return detached_ ? *detached_ : provider_.ColumnOrThrow(table_, column_);
  }

  FakeProvider& provider_;
  std::shared_ptr<FakeColumn> detached_;
  std::u16string table_;
  std::u16string column_;
  std::u16string name_;
};

// A new column (detached_ set) or a column of a table.
class FakeColumnObject : public Column {
 public:
  FakeColumnObject(FakeProvider& provider, std::shared_ptr<FakeColumn> detached)
      : provider_(provider), detached_(std::move(detached)) {}
  FakeColumnObject(FakeProvider& provider, std::u16string table, std::u16string column)
      : provider_(provider), table_(std::move(table)), column_(std::move(column)) {}
  ~FakeColumnObject() override {
    // A stored column is logged by its kept name, because a lookup through Data() can throw, and
    // an exception leaving a destructor ends the program.
    provider_.RecordRelease("Column.Release", detached_ ? detached_->name : column_);
  }

  std::u16string Name() const override {
    // The call is recorded before the lookup that may refuse it, so failed calls are logged too.
    const auto call = provider_.Record("Column.Name");
    return Data().name;
  }
  void SetName(const std::u16string& name) override {
    const auto call = provider_.Record("Column.Name=", name);
    NewOnly("rename").name = name;
  }
  DataType Type() const override {
    const auto call = provider_.Record("Column.Type");
    return Data().type;
  }
  void SetType(DataType type) override {
    const auto call = provider_.Record("Column.Type=", Number(static_cast<int32_t>(type)));
    NewOnly("change the type of").type = type;
  }
  int32_t DefinedSize() const override {
    const auto call = provider_.Record("Column.DefinedSize");
    return Data().defined_size;
  }
  void SetDefinedSize(int32_t size) override {
    const auto call = provider_.Record("Column.DefinedSize=", Number(size));
    NewOnly("resize").defined_size = size;
  }
  void SetParentCatalog(Catalog&) override {
    const auto call = provider_.Record("Column.ParentCatalog=");
    // Only the fact that a parent was set matters; the catalog argument is neither examined nor
    // kept, and a column of a table ignores the call once it is recorded.
    if (detached_) has_parent_catalog_ = true;
  }
  std::unique_ptr<Property> PropertyByName(const std::u16string& name) override {
    const auto call = provider_.Record("Column.Properties.Item", name);
    // For new columns, SetParentCatalog must come before PropertyByName; in the other order even a
    // property that exists is refused.
    if (detached_ && !has_parent_catalog_) {
      Refuse("a new column offers no provider property before its parent catalog is set");
    }
    if (!Data().properties.contains(name)) Refuse("no property \"" + util::ToUtf8(name) + "\"");
    // Passing detached_ on decides what the property edits: the new column's own data, or the
    // table's entry when detached_ is null.
    return std::make_unique<FakeProperty>(provider_, detached_, table_, column_, name);
  }

  // The data of a new column, for the append; nullptr for a column of a table.
  const FakeColumn* NewColumnData() const { return detached_.get(); }

 private:
  FakeColumn& Data() const {
    return detached_ ? *detached_ : provider_.ColumnOrThrow(table_, column_);
  }
  // Guards the setters of name, type and size: a new column hands out its data, any other refuses.
  // With "rename" the message reads "cannot rename a column of a table here".
  FakeColumn& NewOnly(const char* what) {
    if (!detached_) Refuse(std::string("cannot ") + what + " a column of a table here");
    return *detached_;
  }

  FakeProvider& provider_;
  std::shared_ptr<FakeColumn> detached_;
  bool has_parent_catalog_ = false;
  std::u16string table_;
  std::u16string column_;
};

// A new table (attached_ false) or a table of the file.
class FakeTableObject : public Table {
 public:
  FakeTableObject(FakeProvider& provider, bool attached, std::u16string name)
      : provider_(provider), attached_(attached), name_(std::move(name)) {}
  ~FakeTableObject() override { provider_.RecordRelease("Table.Release", name_); }

  std::u16string Name() const override {
    const auto call = provider_.Record("Table.Name");
    return name_;
  }
  void SetName(const std::u16string& name) override {
    const auto call = provider_.Record("Table.Name=", name);
    if (attached_) Refuse("cannot rename a table of the file here");
    name_ = name;
  }
  std::vector<std::unique_ptr<Column>> Columns() override {
    const auto call = provider_.Record("Table.Columns", name_);
    std::vector<std::unique_ptr<Column>> columns;
    for (const FakeColumn& column : Stored().columns) {
      columns.push_back(std::make_unique<FakeColumnObject>(provider_, name_, column.name));
    }
    return columns;
  }
  std::unique_ptr<Column> ColumnByName(const std::u16string& name) override {
    const auto call = provider_.Record("Table.Columns.Item", name);
    const FakeColumn& column = provider_.ColumnOrThrow(Stored().name, name);
    return std::make_unique<FakeColumnObject>(provider_, name_, column.name);
  }
  void AppendColumn(Column& column) override {
    auto* fake = dynamic_cast<FakeColumnObject*>(&column);
    const FakeColumn* data = fake ? fake->NewColumnData() : nullptr;
    const auto call = provider_.Record("Table.Columns.Append", data ? data->name : u"");
    if (!data) Refuse("only a new column of this platform can be appended");
    FakeTable& table = Stored();
    if (data->name.empty()) Refuse("a column needs a name");
    if (table.FindColumn(data->name))
      Refuse("column \"" + util::ToUtf8(data->name) + "\" exists already");
    table.columns.push_back(*data);
  }

  bool attached() const { return attached_; }
  const std::u16string& name() const { return name_; }

 private:
  FakeTable& Stored() {
    if (!attached_) Refuse("a new table has no columns here");
    return provider_.TableOrThrow(name_);
  }

  FakeProvider& provider_;
  bool attached_;
  std::u16string name_;
};

class FakeCatalog : public Catalog {
 public:
  explicit FakeCatalog(FakeProvider& provider) : provider_(provider) {}
  ~FakeCatalog() override {
    provider_.RecordRelease("Catalog.Release");
    // Only a catalog that was bound has reported an opening, so only that one reports a closing.
    if (bound_) provider_.AccessClosed();
  }

  void SetActiveConnection(const std::u16string& connection_string) override {
    const auto call = provider_.Record("Catalog.ActiveConnection", connection_string);
    if (bound_) Refuse("the catalog is bound already");
    provider_.CheckOpens(connection_string);
    // Set after CheckOpens returns: if that throws, the catalog stays unbound, may be tried again,
    // and reports no closing when released.
    bound_ = true;
    provider_.AccessOpened();
  }
  std::unique_ptr<Table> TableByName(const std::u16string& name) override {
    const auto call = provider_.Record("Catalog.Tables.Item", name);
    RequireBound();
    const FakeTable& table = provider_.TableOrThrow(name);
    return std::make_unique<FakeTableObject>(provider_, true, table.name);
  }
  void AppendTable(Table& table) override {
    auto* fake = dynamic_cast<FakeTableObject*>(&table);
    const auto call = provider_.Record("Catalog.Tables.Append", fake ? fake->name() : u"");
    RequireBound();
    if (!fake || fake->attached()) Refuse("only a new table of this platform can be appended");
    if (fake->name().empty()) Refuse("a table needs a name");
    if (provider_.database().FindTable(fake->name())) {
      Refuse("table \"" + util::ToUtf8(fake->name()) + "\" exists already");
    }
    // Only the name goes to the database. The object itself stays unattached, so adding columns
    // needs a table fetched afterwards with TableByName.
    provider_.database().AddTable(fake->name());
  }

 private:
  void RequireBound() const {
    if (!bound_) Refuse("the catalog is not bound to a file");
  }

  FakeProvider& provider_;
  bool bound_ = false;
};

class FakeConnection : public Connection {
 public:
  explicit FakeConnection(FakeProvider& provider) : provider_(provider) {}
  ~FakeConnection() override {
    provider_.RecordRelease("Connection.Release");
    // A connection released without Close, as after a statement that throws, reports its closing
    // here; after Close the flag is false, so nothing is reported twice.
    if (open_) provider_.AccessClosed();
  }

  void Open(const std::u16string& connection_string) override {
    const auto call = provider_.Record("Connection.Open", connection_string);
    if (open_) Refuse("the connection is open already");
    provider_.CheckOpens(connection_string);
    open_ = true;
    provider_.AccessOpened();
  }
  void Execute(const std::u16string& statement) override {
    const auto call = provider_.Record("Connection.Execute", statement);
    RequireOpen();
    provider_.RunStatement(statement);
  }
  void Close() override {
    const auto call = provider_.Record("Connection.Close");
    RequireOpen();
    open_ = false;
    provider_.AccessClosed();
  }

  // Lets a result set test the connection without adding an entry to the call log.
  bool is_open() const { return open_; }

 private:
  void RequireOpen() const {
    if (!open_) Refuse("the connection is not open");
  }

  FakeProvider& provider_;
  bool open_ = false;
};

class FakeRecordset : public Recordset {
 public:
  explicit FakeRecordset(FakeProvider& provider) : provider_(provider) {}
  ~FakeRecordset() override { provider_.RecordRelease("Recordset.Release"); }

  void Open(const std::u16string& query, Connection& connection, CursorType cursor,
            LockType lock) override {
    const auto call =
        provider_.Record("Recordset.Open", query + u", " + Number(static_cast<int32_t>(cursor)) +
                                               u", " + Number(static_cast<int32_t>(lock)));
    if (open_) Refuse("the result set is open already");
    auto* fake = dynamic_cast<FakeConnection*>(&connection);
    if (!fake || !fake->is_open()) Refuse("the connection is not open");
    provider_.RunStatement(query);
    const auto& counts = provider_.database().record_counts;
    const auto found = counts.find(query);
    count_ = found == counts.end() ? 0 : found->second;
    open_ = true;
  }
  int32_t RecordCount() override {
    const auto call = provider_.Record("Recordset.RecordCount");
    RequireOpen();
    return count_;
  }
  void Close() override {
    const auto call = provider_.Record("Recordset.Close");
    RequireOpen();
    open_ = false;
  }

 private:
  void RequireOpen() const {
    if (!open_) Refuse("the result set is not open");
  }

  FakeProvider& provider_;
  bool open_ = false;
  int32_t count_ = 0;
};

}  // namespace

std::unique_ptr<Catalog> MakeFakeCatalog(FakeProvider& provider) {
  return std::make_unique<FakeCatalog>(provider);
}
std::unique_ptr<Table> MakeNewFakeTable(FakeProvider& provider) {
  // Starts unattached and unnamed; AppendTable refuses it until SetName has given it a name that
  // is not empty.
  return std::make_unique<FakeTableObject>(provider, false, u"");
}
std::unique_ptr<Column> MakeNewFakeColumn(FakeProvider& provider) {
  auto data = std::make_shared<FakeColumn>();
  // Filled in at creation, so properties can be set before the append, whose copy then carries
  // them into the table.
  data->properties = DefaultProperties();
  return std::make_unique<FakeColumnObject>(provider, std::move(data));
}
std::unique_ptr<Connection> MakeFakeConnection(FakeProvider& provider) {
  return std::make_unique<FakeConnection>(provider);
}
std::unique_ptr<Recordset> MakeFakeRecordset(FakeProvider& provider) {
  return std::make_unique<FakeRecordset>(provider);
}

}  // namespace schema::fake
