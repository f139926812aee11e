// A series of whole engine changes on a copy of the v5 database, one
// all-or-nothing change per step, for the crash and fault tests: schema
// changes, SQL statements that insert, move, re-key and delete rows, and
// column type changes. Every step opens the database anew, as a program run
// per change would, so a step run on the file the step before left behaves
// exactly as it does inside the whole series.
#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "jet/base/text.h"
#include "jet/database/database.h"
#include "jet/database/database_internal.h"
#include "jet/os/clock.h"
#include "jet/sql/sql_execute.h"
#include "jet/table/schema_ops.h"
#include "jet/table/table_writer.h"
#include "tests/support/fault_env.h"

namespace jet::testing {

struct SeriesStep {
  std::string name;
  std::function<void(Database&)> run;
  // User tables whose columns or rows the step changes; every other user
  // table must read exactly as before it.
  std::set<std::string> touched;
};

// Catalog dates are stamped from the clock: fixed, the same series writes
// the same bytes on every run.
inline void FixClock() { SetClockForTesting(FromCivil({2026, 4, 1, 9, 30, 0})); }

inline void RunStep(const std::string& path, const SeriesStep& step,
                    std::chrono::milliseconds lock_wait = kDefaultLockWait) {
  auto db = Database::Open(
      path, {.writable = true, .lock_wait = lock_wait, .env = &testing::FaultInjectingEnv()});
  step.run(*db);
}

inline SeriesStep Sql(std::string name, std::string statement, std::set<std::string> touched) {
  return {std::move(name), [statement](Database& db) { sql::Execute(db, FromUtf8(statement)); },
          std::move(touched)};
}

// A memo long enough to need long-value pages of its own (not compressible:
// Japanese text is stored as UTF-16).
inline std::string LongMemo() {
  std::string text;
  for (int i = 0; text.size() < 18000; ++i) text += "長いメモの行" + std::to_string(i) + "。";
  return text;
}

inline std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The series on tavi-v5.mdb. OrderMain has a text primary key and an index
// on 顧客ID; OrderSub2 an autonumber key and an index on 受注番号.
inline std::vector<SeriesStep> MainSeries() {
  auto add = [](std::string name, std::string table, NewColumn column) {
    return SeriesStep{std::move(name),
                      [table, column](Database& db) { AddColumn(db, FromUtf8(table), column); },
                      {table}};
  };
  return {
      add("AddColumn TEXT", "ItemData",
          {.name = u"メモ欄", .type = ColumnType::kText, .text_length = 40}),
      add("AddColumn MEMO", "ItemData",
          {.name = u"説明", .type = ColumnType::kMemo, .allow_zero_length = true}),
      add("AddColumn LONG autonumber", "ItemData",
          {.name = u"連番", .type = ColumnType::kLong, .autonumber = true}),
      add("AddColumn Yes/No", "ItemData", {.name = u"確認", .type = ColumnType::kBoolean}),
      {"CreateTable", [](Database& db) { CreateTable(db, u"CrashLog"); }, {"CrashLog"}},
      {"SetColumnProperty",
       [](Database& db) {
         SetColumnProperty(db, u"ItemData", u"メモ欄", u"AllowZeroLength", false);
       },
       {}},
      Sql("ADD COLUMN", "ALTER TABLE CrashLog ADD COLUMN Note TEXT(100)", {"CrashLog"}),
      Sql("INSERT long memo",
          "INSERT INTO OrderMain (受注番号, 受注日, 顧客ID, 合計金額, 支払方法, ステータス, メモ) "
          "VALUES "
          "('20990101-0001', #2099-01-01 10:00#, 7, 12345.6789, '代金引換', 1, '" +
              LongMemo() + "')",
          {"OrderMain"}),
      Sql("INSERT",
          "INSERT INTO OrderMain (受注番号, 顧客ID, 支払方法) VALUES ('20990101-0002', 7, '振込')",
          {"OrderMain"}),
      Sql("INSERT",
          "INSERT INTO OrderMain (受注番号, 顧客ID, メモ) VALUES ('20990101-0003', 8, 'short "
          "memo')",
          {"OrderMain"}),
      Sql("INSERT into added columns",
          "INSERT INTO ItemData (商品コード, 商品名, 価格, 在庫数, 表示, メモ欄, 説明, 確認) "
          "VALUES "
          "('ZZ-CRASH-1', 'テスト商品', 500, 3, TRUE, 'メモ', '" +
              Repeat("説明文", 200) + "', TRUE)",
          {"ItemData"}),
      Sql("UPDATE moving rows and changing indexed text",
          "UPDATE OrderSub2 SET 受注番号 = '20990101-0002', 商品名 = '" + Repeat("長い商品名", 40) +
              "' WHERE ID <= 6",
          {"OrderSub2"}),
      Sql("UPDATE primary key",
          "UPDATE OrderMain SET 受注番号 = '20990101-0009', 顧客ID = 9 WHERE 受注番号 = "
          "'20990101-0002'",
          {"OrderMain"}),
      Sql("DELETE",
          "DELETE FROM OrderMain WHERE 受注番号 = '20990101-0003' OR 受注番号 = '20990101-0001'",
          {"OrderMain"}),
      Sql("DELETE many", "DELETE FROM OrderSub1 WHERE ID > 280", {"OrderSub1"}),
      Sql("ALTER COLUMN MEMO to TEXT(255)",
          "ALTER TABLE OrderSub2 ALTER COLUMN オプション TEXT(255)", {"OrderSub2"}),
      Sql("ALTER COLUMN TEXT to MEMO", "ALTER TABLE OrderSub1 ALTER COLUMN 送付先住所 MEMO",
          {"OrderSub1"}),
  };
}

// The large table: OrderSub1 (autonumber key, index on 受注番号) grown by
// `rows` rows in one change, committed before the measured series.
inline void GrowOrderSub1(const std::string& path, int rows) {
  auto db = Database::Open(path, {.writable = true, .env = &testing::FaultInjectingEnv()});
  auto change = BeginChange(*db);
  TableWriter writer(*db, *change, db->FindTable(u"OrderSub1")->id);
  for (int i = 0; i < rows; ++i) {
    std::vector<Value> values(writer.table().columns.size());
    values[1] =
        FromUtf8("2098" + std::to_string(1000 + i % 97) + "-" + std::to_string(i));  // 受注番号
    values[2] = FromUtf8("送付先" + std::to_string(i));
    values[4] = FromUtf8("東京都千代田区" + std::to_string(i) + "番地");
    values[6] = std::u16string(u"午前中");
    writer.Insert(std::move(values));
  }
  change->Commit();
}

inline std::vector<SeriesStep> LargeTableSeries() {
  return {
      Sql("INSERT",
          "INSERT INTO OrderSub1 (受注番号, 送付先名, 時間帯) VALUES ('20981000-X', '追加', "
          "'夜間')",
          {"OrderSub1"}),
      Sql("UPDATE moving rows",
          "UPDATE OrderSub1 SET 送付先住所 = '" + Repeat("北海道札幌市", 30) +
              "', 受注番号 = '20981000-Y' WHERE ID > 2900",
          {"OrderSub1"}),
      Sql("ALTER COLUMN TEXT to MEMO", "ALTER TABLE OrderSub1 ALTER COLUMN 時間帯 MEMO",
          {"OrderSub1"}),
  };
}

}  // namespace jet::testing
