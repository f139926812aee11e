// The engine-backed platform on real database files, through the platform
// interface alone, as the upgrade uses it; what it wrote is read back through
// the engine and mdb-schema.
#include "schema/jet_provider.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jet/database/database.h"
#include "jet/os/env.h"
#include "jet/table/schema_ops.h"
#include "schema/connection_string.h"
#include "schema/error.h"
#include "tests/jet/child_process.h"
#include "tests/oracle/readers.h"
#include "tests/schema/scratch_folder.h"
#include "tests/support/fault_env.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace schema {
namespace {

using testing::ReadFileText;
using testing::ScratchFolder;

// Sample databases that the tests copy before use, so changes never reach the samples themselves.
constexpr char kV5[] = "tavi/tavi-v5.mdb";
constexpr char kV5Password[] = "tavi/tavi-v5-password.mdb";
// Holds a semicolon and a double quote, so opening the locked sample also exercises the quoting of
// the connection string.
constexpr char16_t kPassword[] = u"pass;word\"1";

std::u16string ShortForm() { return ComposeConnectionString(u"TAVIServer.mdb", std::nullopt); }
std::u16string PasswordForm(std::u16string password) {
  return ComposeConnectionString(u"TAVIServer.mdb", std::move(password));
}

// Returns the message of a DatabaseError so that a test can look for a part of it. If nothing is
// thrown the fixed text comes back, and the search then fails with a readable message. Other
// exceptions are not caught and fail the test.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const DatabaseError& e) {
    return e.what();
  }
  return "(no error)";
}

class JetProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { file_ = folder_.Copy(kV5, "TAVIServer.mdb"); }

  // If the binding throws, the catalog is released on the way out and the caller sees the
  // DatabaseError.
  std::unique_ptr<Catalog> Bound(const std::u16string& connection_string) {
    std::unique_ptr<Catalog> catalog = provider_.NewCatalog();
    catalog->SetActiveConnection(connection_string);
    return catalog;
  }

  // The stored column, read by the engine on its own.
  std::optional<jet::Column> EngineColumn(const std::u16string& table,
                                          const std::u16string& column) {
    auto db = jet::Database::Open(file_.string(), {.env = &jet::testing::FaultInjectingEnv()});
    const jet::CatalogEntry* entry = db->FindTable(table);
    if (!entry) return std::nullopt;
    const jet::TableDef def = db->ReadTableDef(entry->id);
    const jet::Column* found = def.FindColumn(column);
    if (!found) return std::nullopt;
    return *found;
  }
  std::optional<bool> EngineProperty(const std::u16string& table, const std::u16string& column,
                                     const std::u16string& property) {
    auto db = jet::Database::Open(file_.string(), {.env = &jet::testing::FaultInjectingEnv()});
    return jet::ColumnProperty(*db, table, column, property);
  }

  ScratchFolder folder_;
  std::filesystem::path file_;
  JetProvider provider_{0, jet::testing::FaultInjectingEnv()};
};

TEST_F(JetProviderTest, BindingRefusesWhatCannotBeOpenedAndCreatesNoFile) {
  folder_.Copy(kV5Password, "Locked.mdb");
  {
    std::ofstream text(folder_.path() / "Notes.mdb");
    text << std::string(8192, 'x');
  }
  const struct {
    const char* name;
    std::u16string connection_string;
    const char* message_part;
  } cases[] = {
      {"missing file", ComposeConnectionString(u"Absent.mdb", std::nullopt), "not found"},
      {"missing file, password form", ComposeConnectionString(u"Absent.mdb", u""), "not found"},
      {"short form on a database with a password",
       ComposeConnectionString(u"Locked.mdb", std::nullopt), "none was given"},
      {"wrong password", ComposeConnectionString(u"Locked.mdb", u"pass;word\"2"), "does not match"},
      {"empty password on a database with one", ComposeConnectionString(u"Locked.mdb", u""),
       "does not match"},
      {"not a database", ComposeConnectionString(u"Notes.mdb", std::nullopt), "not a Jet"},
      {"another provider", u"Provider=SQLOLEDB;Data Source=TAVIServer.mdb;",
       "is not Microsoft.Jet"},
  };
  const std::vector<std::string> before = folder_.Listing();
  for (const auto& c : cases) {
    const std::string message = MessageOf([&] { Bound(c.connection_string); });
    EXPECT_NE(message.find(c.message_part), std::string::npos) << c.name << ": " << message;
    std::unique_ptr<Connection> connection = provider_.NewConnection();
    EXPECT_THROW(connection->Open(c.connection_string), DatabaseError) << c.name;
  }
  EXPECT_EQ(folder_.Listing(), before);
}

// The temporary catalog lives until the end of its statement, long enough for the table lookup,
// and is gone before the next copy takes over the file name.
TEST_F(JetProviderTest, TheRightPasswordAndAnEmptyOneOnAnOpenFileBind) {
  folder_.Copy(kV5Password, "TAVIServer.mdb");
  EXPECT_NO_THROW(Bound(PasswordForm(kPassword))->TableByName(u"Main"));
  folder_.Copy(kV5, "TAVIServer.mdb");
  // An empty password is accepted when the database has none, so callers may use the password form
  // for both kinds of file.
  EXPECT_NO_THROW(Bound(PasswordForm(u""))->TableByName(u"Main"));
  EXPECT_NO_THROW(Bound(ShortForm())->TableByName(u"Main"));
}

TEST_F(JetProviderTest, TablesAndColumnsReadAsTheProviderReportsThem) {
  auto catalog = Bound(ShortForm());
  auto table = catalog->TableByName(u"ordermain");  // Jet compares names without ASCII case
  EXPECT_EQ(table->Name(), u"OrderMain");
  const struct {
    std::u16string name;
    DataType type;
    int32_t size;
    bool nullable;
    bool zero_length;
  } expected[] = {
      {u"受注番号", DataType::kWChar, 50, false, false},
      {u"受注日", DataType::kDate, 0, true, false},
      {u"顧客ID", DataType::kInteger, 0, true, false},
      {u"合計金額", DataType::kCurrency, 0, true, false},
      {u"送料", DataType::kCurrency, 0, true, false},
      {u"代引料", DataType::kCurrency, 0, true, false},
      {u"支払方法", DataType::kWChar, 50, true, true},
      {u"入金日", DataType::kDate, 0, true, false},
      {u"ステータス", DataType::kUnsignedTinyInt, 0, true, false},
      {u"メモ", DataType::kLongVarWChar, 0, true, true},
  };
  const auto columns = table->Columns();
  ASSERT_EQ(columns.size(), std::size(expected));
  for (size_t i = 0; i < columns.size(); ++i) {
    const auto& e = expected[i];
    EXPECT_EQ(columns[i]->Name(), e.name) << i;
    EXPECT_EQ(columns[i]->Type(), e.type) << i;
    EXPECT_EQ(columns[i]->DefinedSize(), e.size) << i;
    EXPECT_EQ(columns[i]->PropertyByName(u"Nullable")->Value(), e.nullable) << i;
    EXPECT_EQ(columns[i]->PropertyByName(u"Jet OLEDB:Allow Zero Length")->Value(), e.zero_length)
        << i;
    EXPECT_FALSE(columns[i]->PropertyByName(u"Autoincrement")->Value()) << i;
  }
  EXPECT_TRUE(catalog->TableByName(u"Main")
                  ->ColumnByName(u"id")
                  ->PropertyByName(u"Autoincrement")
                  ->Value());
  EXPECT_EQ(catalog->TableByName(u"Main")->ColumnByName(u"id")->Name(), u"ID");
  EXPECT_EQ(catalog->TableByName(u"ItemData")->ColumnByName(u"表示")->Type(), DataType::kBoolean);
  EXPECT_EQ(catalog->TableByName(u"RFM分析結果")->ColumnByName(u"R")->Type(), DataType::kSmallInt);

  EXPECT_THROW(catalog->TableByName(u"NoSuchTable"), DatabaseError);
  EXPECT_THROW(catalog->TableByName(u" Main"), DatabaseError);
  EXPECT_THROW(table->ColumnByName(u"ReceiptMail"), DatabaseError);
  EXPECT_THROW(columns[0]->PropertyByName(u"Seed"), DatabaseError);
  EXPECT_THROW(provider_.NewCatalog()->TableByName(u"Main"), DatabaseError);  // unbound
}

// The column settings the upgrade makes, and what the file holds after each.
TEST_F(JetProviderTest, AppendedColumnsGetTheTypeSizeAndPropertiesSetOnThem) {
  const struct {
    const char16_t* name;
    DataType type;
    std::optional<int32_t> size;
    const char16_t* property;  // set to True before the append; null: none
    jet::ColumnType stored;
    uint16_t length;  // bytes as stored (0: not checked)
    bool autonumber;
    std::optional<bool> required;
    std::optional<bool> zero_length;
  } cases[] = {
      {u"T255", DataType::kWChar, 255, u"Nullable", jet::ColumnType::kText, 510, false, false,
       false},
      {u"T4", DataType::kWChar, 4, u"Nullable", jet::ColumnType::kText, 8, false, false, false},
      {u"M", DataType::kLongVarWChar, 128, u"Nullable", jet::ColumnType::kMemo, 0, false, false,
       false},
      {u"Auto", DataType::kInteger, std::nullopt, u"Autoincrement", jet::ColumnType::kLong, 4, true,
       std::nullopt, std::nullopt},
      {u"L", DataType::kInteger, std::nullopt, u"Nullable", jet::ColumnType::kLong, 4, false, false,
       std::nullopt},
      {u"I", DataType::kSmallInt, std::nullopt, u"Nullable", jet::ColumnType::kInteger, 2, false,
       false, std::nullopt},
      {u"B", DataType::kUnsignedTinyInt, std::nullopt, u"Nullable", jet::ColumnType::kByte, 1,
       false, false, std::nullopt},
      {u"C", DataType::kCurrency, std::nullopt, u"Nullable", jet::ColumnType::kCurrency, 8, false,
       false, std::nullopt},
      {u"S", DataType::kSingle, std::nullopt, u"Nullable", jet::ColumnType::kSingle, 4, false,
       false, std::nullopt},
      {u"D", DataType::kDouble, std::nullopt, u"Nullable", jet::ColumnType::kDouble, 8, false,
       false, std::nullopt},
      {u"Dt", DataType::kDate, std::nullopt, u"Nullable", jet::ColumnType::kDateTime, 8, false,
       false, std::nullopt},
      {u"YN", DataType::kBoolean, std::nullopt, nullptr, jet::ColumnType::kBoolean, 0, false,
       std::nullopt, std::nullopt},
  };
  {
    auto catalog = Bound(ShortForm());
    for (const auto& c : cases) {
      auto column = provider_.NewColumn();
      column->SetName(c.name);
      column->SetType(c.type);
      if (c.size) column->SetDefinedSize(*c.size);
      if (c.property) {
        column->SetParentCatalog(*catalog);
        column->PropertyByName(c.property)->SetValue(true);
      }
      catalog->TableByName(u"Master")->AppendColumn(*column);
      EXPECT_EQ(catalog->TableByName(u"Master")->ColumnByName(c.name)->Type(),
                c.type == DataType::kSmallInt ? DataType::kSmallInt : c.type);
    }
  }
  for (const auto& c : cases) {
    const auto stored = EngineColumn(u"Master", c.name);
    ASSERT_TRUE(stored) << "no column " << ::testing::PrintToString(std::u16string(c.name));
    EXPECT_EQ(stored->type, c.stored);
    if (c.length) {
      EXPECT_EQ(stored->length, c.length);
    }
    EXPECT_EQ(stored->IsAutoNumber(), c.autonumber);
    EXPECT_EQ(EngineProperty(u"Master", c.name, u"Required"), c.required);
    EXPECT_EQ(EngineProperty(u"Master", c.name, u"AllowZeroLength"), c.zero_length);
  }
  // mdb-schema reads the new columns as the types they were made with.
  const std::vector<oracle::TableSchema> schemas = oracle::MdbToolsSchema({file_.string(), {}});
  const auto master = std::find_if(schemas.begin(), schemas.end(),
                                   [](const auto& t) { return t.name == "Master"; });
  ASSERT_NE(master, schemas.end());
  std::vector<std::string> tail;
  for (size_t i = master->columns.size() - std::size(cases); i < master->columns.size(); ++i) {
    tail.push_back(master->columns[i].name + " " + master->columns[i].type + " " +
                   std::to_string(master->columns[i].size));
  }
  const std::vector<std::string> expected = {
      "T255 text 510", "T4 text 8",    "M memo 0",  "Auto long 0", "L long 0",      "I integer 0",
      "B byte 0",      "C currency 0", "S float 0", "D double 0",  "Dt datetime 0", "YN boolean 0"};
  EXPECT_EQ(tail, expected);
}

TEST_F(JetProviderTest, AnAppendThatIsRefusedLeavesTheFileAsItWas) {
  const std::string before = ReadFileText(file_);
  auto catalog = Bound(ShortForm());
  auto existing = provider_.NewColumn();
  existing->SetName(u"ショップ名");
  existing->SetType(DataType::kWChar);
  existing->SetDefinedSize(100);
  const std::string message =
      MessageOf([&] { catalog->TableByName(u"Master")->AppendColumn(*existing); });
  EXPECT_NE(message.find("has a column"), std::string::npos) << message;

  auto too_long = provider_.NewColumn();
  too_long->SetName(u"TooLong");
  too_long->SetType(DataType::kWChar);
  too_long->SetDefinedSize(256);
  EXPECT_THROW(catalog->TableByName(u"Master")->AppendColumn(*too_long), DatabaseError);

  auto unnamed = provider_.NewColumn();
  EXPECT_THROW(catalog->TableByName(u"Master")->AppendColumn(*unnamed), DatabaseError);
  // A column of a table is not a new column.
  auto stored = catalog->TableByName(u"Main")->ColumnByName(u"Email");
  EXPECT_THROW(catalog->TableByName(u"Master")->AppendColumn(*stored), DatabaseError);
  EXPECT_THROW(catalog->TableByName(u"NoSuchTable"), DatabaseError);
  catalog.reset();
  EXPECT_EQ(ReadFileText(file_), before);
}

// Covers a clash with a table added in the same session, under another letter case, and one with a
// table from the sample file.
TEST_F(JetProviderTest, AppendedTablesAreEmptyAndANameThatExistsIsRefused) {
  {
    auto catalog = Bound(ShortForm());
    auto table = provider_.NewTable();
    table->SetName(u"HDS_TimeDefinition");
    catalog->AppendTable(*table);
    // Looks the table up through the catalog, because the object that was appended does not turn
    // into the stored table.
    EXPECT_TRUE(catalog->TableByName(u"HDS_TimeDefinition")->Columns().empty());
    auto again = provider_.NewTable();
    again->SetName(u"hds_timedefinition");
    EXPECT_THROW(catalog->AppendTable(*again), DatabaseError);
    auto taken = provider_.NewTable();
    taken->SetName(u"Main");
    EXPECT_THROW(catalog->AppendTable(*taken), DatabaseError);
    EXPECT_THROW(table->Columns(), DatabaseError);  // the new-table object stays a new table
  }
  EXPECT_TRUE(EngineColumn(u"HDS_TimeDefinition", u"x") == std::nullopt);
  const auto tables = oracle::MdbToolsTables({file_.string(), {}});
  // Exactly one entry: the refused second append must not have left a duplicate in the catalog.
  EXPECT_EQ(std::count(tables.begin(), tables.end(), "HDS_TimeDefinition"), 1);
}

// The same property write has two effects: on a column of a table it changes the file, on a new
// column it is kept in the object until the append carries it over.
TEST_F(JetProviderTest, ZeroLengthOnATableColumnChangesTheFileOnANewColumnIsRemembered) {
  {
    auto catalog = Bound(ShortForm());
    auto column = catalog->TableByName(u"OrderMain")->ColumnByName(u"受注番号");
    column->PropertyByName(u"Jet OLEDB:Allow Zero Length")->SetValue(true);
    EXPECT_TRUE(column->PropertyByName(u"Jet OLEDB:Allow Zero Length")->Value());
    // Only Text and Memo columns take it.
    EXPECT_THROW(catalog->TableByName(u"OrderMain")
                     ->ColumnByName(u"送料")
                     ->PropertyByName(u"Jet OLEDB:Allow Zero Length")
                     ->SetValue(true),
                 DatabaseError);

    auto fresh = provider_.NewColumn();
    fresh->SetName(u"Remembered");
    fresh->SetType(DataType::kWChar);
    fresh->SetDefinedSize(20);
    EXPECT_THROW(fresh->PropertyByName(u"Nullable"), DatabaseError);  // no parent catalog yet
    fresh->SetParentCatalog(*catalog);
    fresh->PropertyByName(u"Jet OLEDB:Allow Zero Length")->SetValue(true);
    EXPECT_TRUE(fresh->PropertyByName(u"Jet OLEDB:Allow Zero Length")->Value());
    // The write above has not reached the file: the engine sees no such column while the new
    // object exists on its own.
    EXPECT_EQ(EngineColumn(u"OrderMain", u"Remembered"), std::nullopt);
    catalog->TableByName(u"OrderMain")->AppendColumn(*fresh);
  }
  EXPECT_EQ(EngineProperty(u"OrderMain", u"受注番号", u"AllowZeroLength"), true);
  EXPECT_EQ(EngineProperty(u"OrderMain", u"受注番号", u"Required"), true);  // untouched
  EXPECT_EQ(EngineProperty(u"OrderMain", u"Remembered", u"AllowZeroLength"), true);
  // Nullable was never set on this column, so no Required value is stored.
  EXPECT_EQ(EngineProperty(u"OrderMain", u"Remembered", u"Required"), std::nullopt);
}

// The table, column and property objects outlive their catalog here. They must notice that it is
// gone and throw, instead of using a database that is no longer open.
TEST_F(JetProviderTest, ObjectsOfAReleasedCatalogFailInsteadOfReachingTheFile) {
  auto catalog = Bound(ShortForm());
  auto table = catalog->TableByName(u"Main");
  auto column = table->ColumnByName(u"Email");
  auto property = column->PropertyByName(u"Jet OLEDB:Allow Zero Length");
  catalog.reset();
  EXPECT_THROW(table->Columns(), DatabaseError);
  EXPECT_THROW(column->Type(), DatabaseError);
  EXPECT_THROW(property->SetValue(false), DatabaseError);
  // The access has ended: the file can be replaced under the same name.
  std::filesystem::remove(file_);
  // A second binding fails because the file is gone, which also shows that binding does not make a
  // new one.
  EXPECT_THROW(Bound(ShortForm()), DatabaseError);
}

// The system refuses to open the file for writing, as for a file without
// write permission or on a read-only medium.
TEST_F(JetProviderTest, AFileThatMayNotBeWrittenBindsAndRefusesEachChange) {
  const std::string before = ReadFileText(file_);
  jet::testing::FaultPlan plan;
  plan.read_only_media = true;
  jet::testing::ArmFaults(plan);
  auto catalog = Bound(ShortForm());
  EXPECT_EQ(catalog->TableByName(u"Main")->Columns().size(), 10u);
  auto column = provider_.NewColumn();
  column->SetName(u"ProxyEmail");
  column->SetType(DataType::kWChar);
  column->SetDefinedSize(255);
  const std::string message =
      MessageOf([&] { catalog->TableByName(u"Main")->AppendColumn(*column); });
  EXPECT_NE(message.find("read"), std::string::npos) << message;
  EXPECT_THROW(catalog->TableByName(u"Main")
                   ->ColumnByName(u"Email")
                   ->PropertyByName(u"Jet OLEDB:Allow Zero Length")
                   ->SetValue(false),
               DatabaseError);
  catalog.reset();
  jet::testing::DisarmFaults();
  EXPECT_EQ(ReadFileText(file_), before);
}

TEST_F(JetProviderTest, ADatabaseInUseByAnotherProgramRefusesTheChangeNotTheBind) {
  const std::string before = ReadFileText(file_);
  const std::string path = file_.string();
  jet::testing::HoldingChild other([&] {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("flock");
  });
  auto catalog = Bound(ShortForm());
  EXPECT_EQ(catalog->TableByName(u"Main")->Name(), u"Main");
  auto table = provider_.NewTable();
  table->SetName(u"HDS_TypeDefinition");
  const std::string message = MessageOf([&] { catalog->AppendTable(*table); });
  EXPECT_NE(message.find("in use"), std::string::npos) << message;
  catalog.reset();
  other.Release();
  EXPECT_EQ(ReadFileText(file_), before);
}

TEST_F(JetProviderTest, StatementsRunWholeOrNotAtAll) {
  auto connection = provider_.NewConnection();
  connection->Open(ShortForm());
  const std::string before = ReadFileText(file_);
  const struct {
    const char* name;
    std::u16string statement;
  } refused[] = {
      {"duplicate key", u"INSERT INTO HDS_Invoice (ID, type, type_code) VALUES (1,'着払', '2')"},
      {"missing column", u"UPDATE HDS_Time SET no_such_column='0' WHERE ID=1"},
      {"value too long", u"UPDATE HDS_Type SET type_code='123' WHERE ID=1"},
      {"missing table", u"UPDATE HDS_Nothing SET type_code='0'"},
      {"type change that loses data", u"ALTER TABLE OrderSub2 ALTER COLUMN オプション Text(10)"},
      {"missing column to change", u"ALTER TABLE OrderSub1 ALTER COLUMN ラッピング MEMO"},
      {"outside the dialect", u"DROP TABLE Main"},
  };
  for (const auto& c : refused) {
    EXPECT_THROW(connection->Execute(c.statement), DatabaseError) << c.name;
    EXPECT_EQ(ReadFileText(file_), before) << c.name;
  }

  connection->Execute(u"UPDATE HDS_Invoice SET type_code='1' WHERE ID=2 AND type='元払'");
  connection->Execute(u"INSERT INTO HDS_Invoice (ID, type, type_code) VALUES (2,'着払', '2')");
  auto check = provider_.NewRecordset();
  check->Open(u"SELECT ID, type, type_code From HDS_Invoice WHERE ID=2", *connection,
              CursorType::kKeyset, LockType::kOptimistic);
  EXPECT_EQ(check->RecordCount(), 2);
  check->Close();
  EXPECT_THROW(check->RecordCount(), DatabaseError);
  EXPECT_THROW(check->Close(), DatabaseError);
  EXPECT_THROW(check->Open(u"UPDATE HDS_Invoice SET type_code='1'", *connection,
                           CursorType::kKeyset, LockType::kOptimistic),
               DatabaseError);
  connection->Close();
  EXPECT_THROW(connection->Execute(u"UPDATE HDS_Invoice SET type_code='1'"), DatabaseError);
  EXPECT_THROW(connection->Close(), DatabaseError);
  EXPECT_THROW(check->Open(u"SELECT ID From HDS_Invoice", *connection, CursorType::kKeyset,
                           LockType::kOptimistic),
               DatabaseError);

  // What the statements did, read by mdb-export.
  const oracle::TableSchema invoice{
      "HDS_Invoice", {{"ID", "long", 4}, {"type", "text", 20}, {"type_code", "text", 4}}};
  oracle::Rows rows = oracle::MdbToolsExport({file_.string(), {}}, invoice);
  std::sort(rows.begin(), rows.end());
  const oracle::Rows expected = {{"1", "元払", "0"}, {"1", "着払", "2"}, {"2", "元払", "1"},
                                 {"2", "着払", "2"}, {"3", "元払", "0"}, {"3", "着払", "2"}};
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace schema
