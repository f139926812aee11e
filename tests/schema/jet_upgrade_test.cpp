// The whole upgrade run over the engine-backed platform, on copies of the
// order databases of the old release, started from the folder that holds
// "TAVIServer.mdb" as the program is. What the run leaves is read back by
// the engine and by mdb-schema, mdb-export and mdb-reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "jet/database/database.h"
#include "jet/database/index_check.h"
#include "jet/sql/sql_execute.h"
#include "jet/table/schema_ops.h"
#include "schema/connection_setup.h"
#include "schema/error_modes.h"
#include "schema/jet_provider.h"
#include "tests/oracle/readers.h"
#include "tests/oracle/run_command.h"
#include "tests/schema/scratch_folder.h"
#include "tests/support/fault_env.h"
#include "tests/support/table_snapshot.h"
#include "upgrade/reference_fixups.h"
#include "upgrade/run_upgrade.h"
#include "upgrade/schema_delta.h"
#include "util/little_endian.h"
#include "util/utf8.h"

namespace upgrade {
namespace {

using schema::testing::ReadFileText;
using schema::testing::ScratchFolder;

constexpr char kV5[] = "tavi/tavi-v5.mdb";
constexpr char kV5Format2003[] = "tavi/tavi-v5-2003.mdb";
constexpr char kV5Password[] = "tavi/tavi-v5-password.mdb";
constexpr char kDatabase[] = "TAVIServer.mdb";
const std::u16string kPassword = u"pass;word\"1";
const std::string kPasswordUtf8 = "pass;word\"1";

class ScriptedOperator : public Operator {
 public:
  explicit ScriptedOperator(std::u16string password = u"") : password_(std::move(password)) {}
  bool ConfirmBackup() override {
    events.push_back("ConfirmBackup");
    return true;
  }
  void ReportCompletion() override { events.push_back("ReportCompletion"); }
  void ReportCannotChange(schema::AccessRefusal refusal) override {
    events.push_back("ReportCannotChange " + std::to_string(static_cast<int>(refusal)));
  }
  void ReportChangesNotMade(const upgrade::RunReport& report) override {
    events.push_back("ReportChangesNotMade " + std::to_string(report.not_made.size()));
    last_report = report;
  }
  upgrade::RunReport last_report;
  std::u16string CurrentPassword() override { return password_; }

  std::vector<std::string> events;

 private:
  std::u16string password_;
};

const std::vector<std::string> kCompleted = {"ConfirmBackup", "ReportCompletion"};
std::vector<std::string> CannotChange(schema::AccessRefusal refusal) {
  return {"ConfirmBackup", "ReportCannotChange " + std::to_string(static_cast<int>(refusal))};
}

// The engine-backed platform, counting the objects a run asks for: one
// catalog per probe pass and per add-column or create-table step, one column
// per add-column step, one table per create-table step, one connection per
// alter-column step and for the fix-ups.
struct Counts {
  int catalogs = 0;
  int tables = 0;
  int columns = 0;
  int connections = 0;
  bool operator==(const Counts&) const = default;
};

void PrintTo(const Counts& c, std::ostream* out) {
  *out << "{catalogs " << c.catalogs << ", tables " << c.tables << ", columns " << c.columns
       << ", connections " << c.connections << "}";
}

class CountingProvider : public schema::Provider {
 public:
  std::unique_ptr<schema::DatabaseHold> HoldDatabase(
      const std::u16string& connection_string) override {
    return inner_.HoldDatabase(connection_string);
  }
  std::unique_ptr<schema::DatabaseView> ViewDatabase(
      const std::u16string& connection_string) override {
    return inner_.ViewDatabase(connection_string);
  }
  std::unique_ptr<schema::Catalog> NewCatalog() override {
    ++counts.catalogs;
    return inner_.NewCatalog();
  }
  std::unique_ptr<schema::Table> NewTable() override {
    ++counts.tables;
    return inner_.NewTable();
  }
  std::unique_ptr<schema::Column> NewColumn() override {
    ++counts.columns;
    return inner_.NewColumn();
  }
  std::unique_ptr<schema::Connection> NewConnection() override {
    ++counts.connections;
    return inner_.NewConnection();
  }
  std::unique_ptr<schema::Recordset> NewRecordset() override { return inner_.NewRecordset(); }

  Counts counts;

 private:
  schema::JetProvider inner_{0, jet::testing::FaultInjectingEnv()};
};

// What a run asks for when the batches whose numbers are in `batches` run.
Counts CountsOfBatches(const std::set<int>& batches) {
  Counts counts{.catalogs = 1};  // the probe catalog
  for (const DeltaBatch& batch : DeltaBatches()) {
    if (!batches.contains(batch.number)) continue;
    for (int n = batch.first_step; n <= batch.last_step; ++n) {
      switch (SchemaSteps()[static_cast<size_t>(n - 1)].operation) {
        case StepOperation::kAddColumn: ++counts.catalogs, ++counts.columns; break;
        case StepOperation::kCreateTable: ++counts.catalogs, ++counts.tables; break;
        case StepOperation::kAlterColumn: ++counts.connections; break;
      }
    }
    if (batch.fixes_reference_data) ++counts.connections;
  }
  return counts;
}

const std::set<int> kAllBatches = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

Counts RunOnce(ScriptedOperator& op) {
  CountingProvider provider;
  RunUpgrade(op, provider);
  return provider.counts;
}

// Makes the steps of the batches in `batches`, each step a change of its
// own, as a release that made only those batches left the file.
class ReleasePerformer : public DeltaPerformer {
 public:
  explicit ReleasePerformer(schema::AccessContext& access) : access_(access) {}
  void PerformStep(const SchemaStep& step) override {
    schema::ContinueOnError([&] { MakeSchemaStep(access_, step); });
  }
  void FixReferenceData() override { upgrade::FixReferenceData(access_); }

 private:
  schema::AccessContext& access_;
};

void ApplyBatches(const std::set<int>& batches, const std::u16string& password) {
  ProbeFlags flags;
  for (const DeltaBatch& batch : DeltaBatches())
    flags.*batch.gate = !batches.contains(batch.number);
  schema::JetProvider provider(0, jet::testing::FaultInjectingEnv());
  schema::AccessContext access(provider, [&] { return password; });
  ReleasePerformer performer(access);
  WalkSchemaDelta(flags, performer);
}

// --- What an upgraded file holds, by the engine -------------------------------

struct ExpectedColumn {
  jet::ColumnType type;
  uint16_t characters = 0;  // Text only
  bool autonumber = false;
  std::optional<bool> required;
  std::optional<bool> zero_length;
  std::string reader_type;  // as the oracle readers name it
};

ExpectedColumn ExpectedFor(const SchemaStep& step) {
  // Step 39 adds it as Text(128); step 63 makes it a Memo, keeping its properties.
  if (step.table == u"OrderSub1" && step.column == u"ラッピング") {
    return {jet::ColumnType::kMemo, 0, false, false, true, "memo"};
  }
  const std::u16string_view t = step.type;
  const auto size = static_cast<uint16_t>(step.size);
  if (t == u"テキスト型") return {jet::ColumnType::kText, size, false, false, true, "text"};
  if (t == u"メモ型") return {jet::ColumnType::kMemo, 0, false, false, true, "memo"};
  if (t == u"オートナンバー")
    return {jet::ColumnType::kLong, 0, true, std::nullopt, std::nullopt, "long"};
  if (t == u"長整数型") return {jet::ColumnType::kLong, 0, false, false, std::nullopt, "long"};
  if (t == u"整数型") return {jet::ColumnType::kInteger, 0, false, false, std::nullopt, "integer"};
  if (t == u"バイト型") return {jet::ColumnType::kByte, 0, false, false, std::nullopt, "byte"};
  if (t == u"通貨型")
    return {jet::ColumnType::kCurrency, 0, false, false, std::nullopt, "currency"};
  if (t == u"Yes/No型")
    return {jet::ColumnType::kBoolean, 0, false, std::nullopt, std::nullopt, "boolean"};
  ADD_FAILURE() << "no expectation for an Access type the delta does not use";
  return {};
}

std::vector<const SchemaStep*> AddColumnSteps() {
  std::vector<const SchemaStep*> steps;
  for (const SchemaStep& step : SchemaSteps()) {
    if (step.operation == StepOperation::kAddColumn) steps.push_back(&step);
  }
  return steps;
}

std::string Utf8(std::u16string_view text) { return util::ToUtf8(text); }

jet::OpenOptions ReadOptions(const std::optional<std::u16string>& password) {
  jet::OpenOptions options;
  options.env = &jet::testing::FaultInjectingEnv();
  options.password = password;
  return options;
}

// Every column of the delta in its table with its type, size and properties,
// the two changed columns, and the three definition tables with their four
// columns in order.
void ExpectUpgradedSchema(const std::string& path, const std::optional<std::u16string>& password) {
  auto db = jet::Database::Open(path, ReadOptions(password));
  for (const SchemaStep* step : AddColumnSteps()) {
    SCOPED_TRACE("step " + std::to_string(step->number) + " " + Utf8(step->table) + "." +
                 Utf8(step->column));
    const jet::CatalogEntry* entry = db->FindTable(step->table);
    ASSERT_NE(entry, nullptr);
    const jet::TableDef def = db->ReadTableDef(entry->id);
    const jet::Column* column = def.FindColumn(step->column);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->name, step->column);
    const ExpectedColumn expected = ExpectedFor(*step);
    EXPECT_EQ(column->type, expected.type);
    if (expected.type == jet::ColumnType::kText) {
      EXPECT_EQ(column->length, 2 * expected.characters);
    }
    EXPECT_EQ(column->IsAutoNumber(), expected.autonumber);
    EXPECT_EQ(jet::ColumnProperty(*db, step->table, step->column, u"Required"), expected.required);
    EXPECT_EQ(jet::ColumnProperty(*db, step->table, step->column, u"AllowZeroLength"),
              expected.zero_length);
  }
  const jet::TableDef sub2 = db->ReadTableDef(db->FindTable(u"OrderSub2")->id);
  const jet::Column* option = sub2.FindColumn(u"オプション");
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(option->type, jet::ColumnType::kText);
  EXPECT_EQ(option->length, 510);
  for (const std::u16string table :
       {u"HDS_InvoiceDefinition", u"HDS_TimeDefinition", u"HDS_TypeDefinition"}) {
    const jet::CatalogEntry* entry = db->FindTable(table);
    ASSERT_NE(entry, nullptr) << Utf8(table);
    std::vector<std::u16string> names;
    for (const jet::Column& c : db->ReadTableDef(entry->id).columns) names.push_back(c.name);
    ASSERT_EQ(names.size(), 4u) << Utf8(table);
    EXPECT_EQ(names[0], u"ID");
    EXPECT_EQ(names[1], u"HDS_ID");
  }
}

// The same columns as mdb-schema and mdb-reader read them; mdb-schema also
// shows that no added column is required (it writes every Yes/No column as
// NOT NULL, since Jet stores no NULL for one).
void ExpectUpgradedSchemaByReaders(const oracle::Fixture& file) {
  const auto tools = oracle::MdbToolsSchema(file);
  const auto reader = oracle::MdbReaderSchema(file);
  const std::string ddl =
      oracle::RunCommand({MDB_SCHEMA_PROGRAM, file.path},
                         file.password
                             ? std::map<std::string, std::string>{{"MDB_PASSWORD", *file.password}}
                             : std::map<std::string, std::string>{})
          .out;
  for (const SchemaStep* step : AddColumnSteps()) {
    const std::string table = Utf8(step->table);
    const std::string column = Utf8(step->column);
    SCOPED_TRACE("step " + std::to_string(step->number) + " " + table + "." + column);
    const ExpectedColumn expected = ExpectedFor(*step);
    for (const auto* schemas : {&tools, &reader}) {
      const auto t = std::find_if(schemas->begin(), schemas->end(),
                                  [&](const auto& s) { return s.name == table; });
      ASSERT_NE(t, schemas->end());
      const auto c = std::find_if(t->columns.begin(), t->columns.end(),
                                  [&](const auto& s) { return s.name == column; });
      ASSERT_NE(c, t->columns.end());
      EXPECT_EQ(c->type, expected.reader_type);
      if (expected.reader_type == "text") {
        EXPECT_EQ(c->size, 2 * expected.characters);
      }
    }
    // mdb-schema writes the column as "\t[name]\t\t\tType (n)[ NOT NULL]," inside its table.
    const size_t table_at = ddl.find("CREATE TABLE [" + table + "]");
    ASSERT_NE(table_at, std::string::npos);
    const size_t line_at = ddl.find("\t[" + column + "]", table_at);
    ASSERT_NE(line_at, std::string::npos);
    const std::string line = ddl.substr(line_at, ddl.find('\n', line_at) - line_at);
    if (expected.type != jet::ColumnType::kBoolean) {
      EXPECT_EQ(line.find("NOT NULL"), std::string::npos) << line;
    }
  }
}

// Each table's rows as a reader prints them, restricted to the columns
// `columns` names, sorted, for comparing a file before and after.
using TableRows = std::map<std::string, oracle::Rows>;

TableRows RowsOf(const oracle::Fixture& file, const std::vector<oracle::TableSchema>& columns_of,
                 oracle::Rows (*dump)(const oracle::Fixture&, const oracle::TableSchema&),
                 std::vector<oracle::TableSchema> (*schema)(const oracle::Fixture&)) {
  const auto now = schema(file);
  TableRows result;
  for (const auto& wanted : columns_of) {
    const auto table =
        std::find_if(now.begin(), now.end(), [&](const auto& t) { return t.name == wanted.name; });
    if (table == now.end()) {
      ADD_FAILURE() << "table " << wanted.name << " is missing";
      continue;
    }
    std::vector<size_t> picks;
    for (const auto& column : wanted.columns) {
      const auto at = std::find_if(table->columns.begin(), table->columns.end(),
                                   [&](const auto& c) { return c.name == column.name; });
      if (at == table->columns.end()) {
        ADD_FAILURE() << "column " << wanted.name << "." << column.name << " is missing";
        continue;
      }
      picks.push_back(static_cast<size_t>(at - table->columns.begin()));
    }
    oracle::Rows rows;
    for (const auto& row : dump(file, *table)) {
      std::vector<oracle::Cell> picked;
      for (size_t i : picks) picked.push_back(row[i]);
      rows.push_back(std::move(picked));
    }
    std::sort(rows.begin(), rows.end());
    result[wanted.name] = std::move(rows);
  }
  return result;
}

// The rows before, with the reference-data fix-ups applied by hand.
TableRows WithFixUps(TableRows rows) {
  auto set_code = [&](const std::string& table, const std::string& id, const std::string& key,
                      const std::string& code) {
    for (auto& row : rows[table]) {
      if (row[0] == id && row[1] == key) row[2] = code;
    }
  };
  set_code("HDS_Invoice", "2", "元払", "1");
  set_code("HDS_Time", "1", "指定なし", "0");
  set_code("HDS_Type", "1", "通常", "0");
  auto& invoices = rows["HDS_Invoice"];
  invoices.push_back({"2", "着払", "2"});
  std::sort(invoices.begin(), invoices.end());
  return rows;
}

// The whole file as the engine reads it, for comparing two upgraded files.
std::vector<jet::testing::TableSnapshot> Snapshot(const std::string& path,
                                                  const std::optional<std::u16string>& password) {
  auto db = jet::Database::Open(path, ReadOptions(password));
  return jet::testing::SnapshotTables(*db);
}

void ExpectIndexesConsistent(const std::string& path,
                             const std::optional<std::u16string>& password) {
  auto db = jet::Database::Open(path, ReadOptions(password));
  for (const jet::CatalogEntry& entry : db->Tables()) {
    const jet::IndexCheckReport report = jet::CheckTableIndexes(*db, db->ReadTableDef(entry.id));
    EXPECT_TRUE(report.ok()) << Utf8(entry.name) << ": "
                             << (report.ok() ? "" : report.problems.front());
  }
}

class JetUpgradeTest : public ::testing::Test {
 protected:
  std::string Database() const { return (folder_.path() / kDatabase).string(); }
  ScratchFolder folder_;
};

// Both file formats of the old release: Access 2000 and 2002-2003.
class OldDatabaseTest : public JetUpgradeTest, public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Formats, OldDatabaseTest, ::testing::Values(kV5, kV5Format2003),
                         [](const auto& param_info) {
                           return std::string(param_info.param) == kV5 ? "Access2000"
                                                                       : "Access2003";
                         });

TEST_P(OldDatabaseTest, GetsEveryBatchAndKeepsEveryRow) {
  folder_.Copy(GetParam(), kDatabase);
  const oracle::Fixture file{Database(), std::nullopt};
  const auto before_schema = oracle::MdbToolsSchema(file);
  const TableRows tools_before =
      RowsOf(file, before_schema, oracle::MdbToolsExport, oracle::MdbToolsSchema);
  const TableRows reader_before =
      RowsOf(file, before_schema, oracle::MdbReaderDump, oracle::MdbReaderSchema);

  ScriptedOperator op;
  EXPECT_EQ(RunOnce(op), CountsOfBatches(kAllBatches));
  EXPECT_EQ(op.events, kCompleted);

  ExpectUpgradedSchema(Database(), std::nullopt);
  ExpectUpgradedSchemaByReaders(file);
  EXPECT_EQ(RowsOf(file, before_schema, oracle::MdbToolsExport, oracle::MdbToolsSchema),
            WithFixUps(tools_before));
  EXPECT_EQ(RowsOf(file, before_schema, oracle::MdbReaderDump, oracle::MdbReaderSchema),
            WithFixUps(reader_before));
  ExpectIndexesConsistent(Database(), std::nullopt);
  const oracle::CommandResult verify = oracle::RunCommand({JET_PROGRAM, "verify", Database()});
  EXPECT_EQ(verify.exit_status, 0) << verify.out << verify.err;
  EXPECT_EQ(folder_.Listing(), std::vector<std::string>{kDatabase});
}

// With no "着払" row left anywhere in the file, no stored key shows the key of
// that text: the fix-up's INSERT of (2, '着払', '2') needs the encoder's own,
// and the run adds exactly that row.
TEST_P(OldDatabaseTest, TheCashOnDeliveryRowIsAddedWhereNoRowHoldsItsText) {
  folder_.Copy(GetParam(), kDatabase);
  {
    jet::OpenOptions writable;
    writable.writable = true;
    writable.env = &jet::testing::FaultInjectingEnv();
    auto db = jet::Database::Open(Database(), writable);
    jet::sql::Execute(*db, u"DELETE FROM HDS_Invoice WHERE type='着払'");
  }
  const oracle::Fixture file{Database(), std::nullopt};
  auto cash_on_delivery =
      [&](oracle::Rows (*dump)(const oracle::Fixture&, const oracle::TableSchema&),
          std::vector<oracle::TableSchema> (*schema)(const oracle::Fixture&)) {
        oracle::Rows found;
        const TableRows rows = RowsOf(file, schema(file), dump, schema);
        for (const auto& row : rows.at("HDS_Invoice"))
          if (row.at(1) == "着払") found.push_back(row);
        return found;
      };
  ASSERT_TRUE(cash_on_delivery(oracle::MdbReaderDump, oracle::MdbReaderSchema).empty());

  ScriptedOperator op;
  EXPECT_EQ(RunOnce(op), CountsOfBatches(kAllBatches));
  EXPECT_EQ(op.events, kCompleted);

  const oracle::Rows expected = {{"2", "着払", "2"}};
  EXPECT_EQ(cash_on_delivery(oracle::MdbReaderDump, oracle::MdbReaderSchema), expected);
  EXPECT_EQ(cash_on_delivery(oracle::MdbToolsExport, oracle::MdbToolsSchema), expected);
  ExpectIndexesConsistent(Database(), std::nullopt);
  const oracle::CommandResult verify = oracle::RunCommand({JET_PROGRAM, "verify", Database()});
  EXPECT_EQ(verify.exit_status, 0) << verify.out << verify.err;
  // Rows 1 and 3 lost theirs, row 2 got its own: four rows, the key checked.
  EXPECT_NE(verify.out.find("HDS_Invoice: 4行、インデックス1個に問題はありません"),
            std::string::npos)
      << verify.out;
  EXPECT_EQ(verify.out.find("HDS_Invoice: 確認していない"), std::string::npos) << verify.out;
}

TEST_P(OldDatabaseTest, ASecondRunFindsEveryMarkerAndChangesNoByte) {
  folder_.Copy(GetParam(), kDatabase);
  ScriptedOperator first;
  RunOnce(first);
  const std::string upgraded = ReadFileText(Database());
  ScriptedOperator second;
  EXPECT_EQ(RunOnce(second), CountsOfBatches({}));  // the probe catalog alone
  EXPECT_EQ(second.events, kCompleted);
  EXPECT_EQ(ReadFileText(Database()), upgraded);
}

TEST_F(JetUpgradeTest, APasswordDatabaseIsUpgradedThroughThePasswordFormAlone) {
  folder_.Copy(kV5, kDatabase);
  ScriptedOperator plain;
  RunOnce(plain);
  const auto want = Snapshot(Database(), std::nullopt);

  folder_.Copy(kV5Password, kDatabase);
  ScriptedOperator op(kPassword);
  // The probes' short form is refused, so every flag stays false and every batch runs.
  EXPECT_EQ(RunOnce(op), CountsOfBatches(kAllBatches));
  EXPECT_EQ(op.events, kCompleted);
  ExpectUpgradedSchema(Database(), kPassword);
  EXPECT_TRUE(jet::testing::SameTables(Snapshot(Database(), kPassword), want));
  ExpectIndexesConsistent(Database(), kPassword);
  ExpectUpgradedSchemaByReaders({Database(), kPasswordUtf8});
}

TEST_F(JetUpgradeTest, AWrongPasswordOrNoDatabaseReachesNothingAndSaysSo) {
  folder_.Copy(kV5Password, kDatabase);
  const std::string before = ReadFileText(Database());
  ScriptedOperator wrong(u"pass;word\"2");
  RunOnce(wrong);
  EXPECT_EQ(wrong.events, CannotChange(schema::AccessRefusal::kWrongPassword));
  EXPECT_EQ(ReadFileText(Database()), before);

  std::filesystem::remove(Database());
  ScriptedOperator nothing;
  RunOnce(nothing);
  EXPECT_EQ(nothing.events, CannotChange(schema::AccessRefusal::kFileNotFound));
  EXPECT_TRUE(folder_.Listing().empty());
}

// A file the system lets us read but not write: the run needs batches, can
// make none, says the file is read only, and leaves it as it was; once the
// file is up to date, the same refusal ends with the completion message.
TEST_F(JetUpgradeTest, AReadOnlyFileIsReportedAndLeftAsItWasUnlessNothingIsMissing) {
  folder_.Copy(kV5, kDatabase);
  const std::string before = ReadFileText(Database());
  ScriptedOperator refused;
  jet::testing::ArmFaults({.read_only_media = true});
  RunOnce(refused);
  jet::testing::DisarmFaults();
  EXPECT_EQ(refused.events, CannotChange(schema::AccessRefusal::kReadOnly));
  EXPECT_EQ(ReadFileText(Database()), before);

  ScriptedOperator full;
  RunOnce(full);
  ScriptedOperator up_to_date;
  jet::testing::ArmFaults({.read_only_media = true});
  RunOnce(up_to_date);
  jet::testing::DisarmFaults();
  EXPECT_EQ(up_to_date.events, kCompleted);
}

// Files that an earlier run upgraded only in part: the next run finds the
// markers of the batches that ran and runs only the others.
TEST_F(JetUpgradeTest, APartlyUpgradedDatabaseGetsOnlyItsMissingBatches) {
  folder_.Copy(kV5, kDatabase);
  ScriptedOperator full;
  RunOnce(full);
  const auto want = Snapshot(Database(), std::nullopt);

  const std::vector<std::set<int>> cases = {
      {1}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
  for (const std::set<int>& ran : cases) {
    std::string name = "batches";
    for (int n : ran) name += " " + std::to_string(n);
    SCOPED_TRACE(name + " ran before");
    folder_.Copy(kV5, kDatabase);
    ApplyBatches(ran, u"");
    std::set<int> missing;
    std::set_difference(kAllBatches.begin(), kAllBatches.end(), ran.begin(), ran.end(),
                        std::inserter(missing, missing.end()));
    ScriptedOperator op;
    EXPECT_EQ(RunOnce(op), CountsOfBatches(missing));
    EXPECT_EQ(op.events, kCompleted);
    EXPECT_TRUE(jet::testing::SameTables(Snapshot(Database(), std::nullopt), want));
  }
}

// Batches that ran out of order leave the columns in another order, but
// the next run still adds exactly what is missing.
TEST_F(JetUpgradeTest, BatchesThatRanOutOfOrderAreCompletedToo) {
  folder_.Copy(kV5, kDatabase);
  const std::set<int> ran = {1, 2, 4, 6, 8, 10};
  ApplyBatches(ran, u"");
  ScriptedOperator op;
  EXPECT_EQ(RunOnce(op), CountsOfBatches({3, 5, 7, 9, 11}));
  ExpectUpgradedSchema(Database(), std::nullopt);
  ExpectIndexesConsistent(Database(), std::nullopt);
}

// The schema of every table, columns in their order, as mdbtools reads it.
std::string ColumnOrder(const std::string& path) {
  const oracle::CommandResult schema = oracle::RunCommand({JET_PROGRAM, "schema", path});
  EXPECT_EQ(schema.exit_status, 0) << schema.err;
  return schema.out;
}

// A disk that fills at points spread over the run: the run stops there, says
// so (nothing changed, or the changes it could not make), keeps the batches
// it made, and once space is free the next run makes the rest: the file is
// then, column order included, that of one uninterrupted run.
TEST_F(JetUpgradeTest, AFullDiskStopsTheRunAndTheNextRunFinishesIt) {
  folder_.Copy(kV5, kDatabase);
  const uint64_t size = std::filesystem::file_size(Database());
  ScriptedOperator uninterrupted_run;
  RunOnce(uninterrupted_run);
  const auto want = Snapshot(Database(), std::nullopt);
  const std::string want_order = ColumnOrder(Database());
  const uint64_t grown = std::filesystem::file_size(Database()) - size;
  ASSERT_GT(grown, 0u);

  std::set<std::string> ends;
  for (uint64_t room :
       {uint64_t{0}, grown / 8, grown / 3, grown / 2, grown * 3 / 4, grown - 4096}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    folder_.Copy(kV5, kDatabase);
    ScriptedOperator full;
    jet::testing::ArmFaults({.no_space = true, .space_limit = size + room});
    RunOnce(full);
    jet::testing::DisarmFaults();
    ASSERT_EQ(full.events.size(), 2u);
    ends.insert(full.events[1].substr(0, full.events[1].find(' ')));
    if (full.events[1].starts_with("ReportChangesNotMade")) {
      EXPECT_EQ(full.last_report.stopped_by, schema::AccessRefusal::kDiskFull);
      EXPECT_GT(full.last_report.batches_committed, 0);
    } else {
      EXPECT_EQ(full.events, CannotChange(schema::AccessRefusal::kDiskFull));
    }
    const oracle::CommandResult verify = oracle::RunCommand({JET_PROGRAM, "verify", Database()});
    EXPECT_EQ(verify.exit_status, 0) << verify.out << verify.err;

    ScriptedOperator after;
    RunOnce(after);
    EXPECT_EQ(after.events, kCompleted);
    EXPECT_TRUE(jet::testing::SameTables(Snapshot(Database(), std::nullopt), want));
    EXPECT_EQ(ColumnOrder(Database()), want_order);
    EXPECT_EQ(folder_.Listing(), std::vector<std::string>{kDatabase});
  }
  // Both ends were met: a disk full from the first batch, and one later.
  EXPECT_EQ(ends, (std::set<std::string>{"ReportCannotChange", "ReportChangesNotMade"}));
}

// A file whose structures disagree is refused before its first change and
// left byte for byte as it was.
TEST_F(JetUpgradeTest, ADamagedFileIsRefusedAndNotWritten) {
  folder_.Copy(kV5, kDatabase);
  {
    auto db = jet::Database::Open(Database(), ReadOptions(std::nullopt));
    const jet::CatalogEntry* sub2 = db->FindTable(u"OrderSub2");
    ASSERT_NE(sub2, nullptr);
    const uint32_t owner = sub2->id;
    // The first data page of the table (type 01, its definition's page at
    // bytes 4..7) gets a row count larger than its offset table holds.
    std::string bytes = ReadFileText(Database());
    size_t page = 0;
    for (size_t at = 4096; at + 4096 <= bytes.size() && page == 0; at += 4096)
      if (bytes[at] == 0x01 &&
          util::LoadU32(reinterpret_cast<const uint8_t*>(&bytes[at + 4])) == owner)
        page = at;
    ASSERT_NE(page, 0u);
    std::fstream file(Database(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(page + 0x0E));
    const char garbage[2] = {'\x01', '\x00'};  // the first row starts inside the header
    file.write(garbage, 2);
  }
  const oracle::CommandResult verify = oracle::RunCommand({JET_PROGRAM, "verify", Database()});
  ASSERT_NE(verify.exit_status, 0) << verify.out;
  const std::string before = ReadFileText(Database());
  ScriptedOperator op;
  RunOnce(op);
  EXPECT_EQ(op.events, CannotChange(schema::AccessRefusal::kDamaged));
  EXPECT_EQ(ReadFileText(Database()), before);
  EXPECT_EQ(folder_.Listing(), std::vector<std::string>{kDatabase});
}

}  // namespace
}  // namespace upgrade
