// `jet`: reads a Jet database from the command line with the project's own
// engine: its tables, their definitions and their rows.
#include "tools/shell.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "jet/base/error.h"
#include "jet/database/database.h"
#include "jet/database/database_check.h"
#include "jet/index/index_key.h"
#include "jet/os/file_lock.h"
#include "jet/sql/sql_execute.h"
#include "jet/sql/sql_parser.h"
#include "jet/sql/sql_plan.h"
#include "tools/dump_format.h"
#include "tools/engine_error_text.h"
#include "tools/json_writer.h"
#include "tools/schema_format.h"
#include "util/console/console_output.h"
#include "util/console/password_source.h"
#include "util/hex.h"
#include "util/utf8.h"

namespace jet_tool {
namespace {

using util::console::CanPromptForPassword;
using util::console::FlushOutput;
using util::console::PasswordFromEnvironment;
using util::console::PromptForPassword;
using util::console::WriteError;
using util::console::WriteOutput;

// Goes to standard output with exit code 0 for --help, and to standard error with code 2 when no
// command is given. A plain ")" directly before a double quote would end this raw string early;
// the full-width parentheses used in the text do not.
constexpr const char* kUsage = R"(使い方: jet コマンド [オプション] ファイル [テーブル]
        jet key [--sort LCID] [--jet3] [--] テキスト
        jet --help | -h | --version

コマンド:
  tables [--system] ファイル  テーブル名を1行に1つ、カタログの順に表示します。
                           システムテーブル（MSys*）は --system のときだけです
  schema ファイル [テーブル]  テーブル（省略するとすべてのユーザーテーブル）の
                           定義を JSON で表示します:
                           {"tables": [{"name", "columns", "indexes"}]}
  dump ファイル テーブル     テーブルの全行を、1行に1つの JSON オブジェクトで
                           表示します（キーはフィールド名、フィールドの順）
  dump ファイル              すべてのユーザーテーブルの全行を、1行ずつ
                           {"table": 名前, "row": {...}} で表示します
  sql ファイル 文            SQL 文を1つ実行します。SELECT は dump と同じ形で
                           行を表示し（キーは選んだフィールド、選んだ順）、
                           INSERT、UPDATE、DELETE、CREATE TABLE、ALTER TABLE は
                           ファイルを変更します（全部行うか、まったく行わないか）
  verify ファイル            すべてのテーブルの全行と長い値を読み、すべての
                           インデックスを行と照合します。テーブルごとに結果を
                           表示し、破損は標準エラーに出して終了コード 1 で
                           終わります

ファイルを開くコマンドのオプション:
  --wait 秒                ほかのプログラムがファイルを変更している途中のとき
                           （変更するときは、ほかのプログラムが読んでいるとき）
                           に待つ時間。過ぎると「使用中」で終わります（既定 5）
  key [--sort LCID] [--jet3] [--] テキスト
                           昇順のテキスト型フィールド1つのインデックスに、
                           このエンジンが書くテキストのキーを、先頭のフラグの
                           バイト 7f から小文字の16進で表示します。LCID は
                           並べ替え順（既定 1033 一般、1041 日本語）、
                           --jet3 なら Jet 3（テキストはコードページ 1252）、
                           ほかは Jet 4 です。"--" のあとはすべてテキストです。
                           正確に作れないキーは作らず、理由を標準エラーに出して
                           終了コード 1 で終わります

dump の値: null、true/false、バイト型・整数型・長整数型・単精度浮動小数点型・
倍精度浮動小数点型は数値（同じ値に読み戻せる最も短い形）、通貨型は小数4桁の
文字列（"-0.5000"）、日付/時刻型は "YYYY-MM-DD HH:MM:SS"、テキスト型・メモ型は
文字列、バイナリ型・OLE オブジェクト型は小文字の16進、GUID は
"{8E39276A-BCA8-4AC4-891E-49911D8438DD}"、十進型は小数点以下の桁数どおりの文字列。

パスワードのあるデータベースのパスワードは、環境変数 JET_PASSWORD から読むか、
標準入力が端末のときは画面に表示せずに入力を求めます。コマンドラインからは
読みません。

終了コード: 0 成功、1 データベースを読めなかった、2 使い方の誤り。
)";

// A type of its own lets RunShell answer a wrong command line with exit code 2, while other
// runtime errors end with 1.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The command line after parsing, before any check against the command. positional[0] is the
// database file, except for `key`, where it is the text to encode.
struct Arguments {
  std::string command;
  bool system = false;
  bool jet3 = false;
  // Kept as text and converted only in RunKey, so --sort with another command is refused as
  // misplaced before its number is looked at.
  std::optional<std::string> sort;
  std::chrono::milliseconds lock_wait = jet::kDefaultLockWait;
  // Needed because lock_wait has a default: its value alone cannot tell whether --wait was given.
  bool wait_given = false;
  std::vector<std::string> positional;
};

// Seconds, with up to three decimals, to an hour at most.
std::chrono::milliseconds WaitArgument(const std::string& text) {
  // Without a dot, find gives npos and the substr below takes the whole text. With two dots the
  // second lands in the fraction, where the digit test refuses it.
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  const auto digits = [](const std::string& part) {
    // Also true for an empty part, which is why the test below looks for empty parts separately.
    return part.find_first_not_of("0123456789") == std::string::npos;
  };
  // Refuses "", ".5", "5." and "-1". The limits of four and three digits also mean that std::stoll
  // below neither throws nor overflows.
  if (whole.empty() || whole.size() > 4 || !digits(whole) || fraction.size() > 3 ||
      !digits(fraction) || (dot != std::string::npos && fraction.empty()))
    throw UsageError("--wait には 5 や 0.5 のような秒数を指定してください（指定: " + text + "）");
  // The fraction is padded to three digits and read as milliseconds: "0.5" gives "500" and 500 ms,
  // "1.25" gives 1000 + 250, and "0.05" gives "050" and 50 ms.
  const long long ms = std::stoll(whole) * 1000 +
                       (fraction.empty() ? 0 : std::stoll((fraction + "00").substr(0, 3)));
  // Four digits allow up to 9999 seconds, so the hour is checked here: "3600" passes, "3600.001"
  // does not.
  if (ms > 3600 * 1000)
    throw UsageError("--wait に指定できるのは 3600 秒までです（指定: " + text + "）");
  return std::chrono::milliseconds(ms);
}

// The first operand becomes the command and later ones go to positional; options may stand before,
// between or after them. A repeated --sort or --wait keeps the last value. Whether the command
// exists and how many operands it takes is checked later, by RunShell and RequireArguments.
Arguments ParseArguments(const std::vector<std::string>& argv) {
  Arguments args;
  bool options_ended = false;  // after "--" every argument is an operand
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string_view arg = argv[i];
    if (options_ended) {
      (args.command.empty() ? args.command : args.positional.emplace_back()) = arg;
    } else if (arg == "--") {
      // Only the first "--" is dropped. `key -- --jet3` encodes the text "--jet3", and a second
      // "--" would be an operand.
      options_ended = true;
    } else if (arg == "--system") {
      args.system = true;
    } else if (arg == "--jet3") {
      args.jet3 = true;
    } else if (arg == "--sort") {
      if (i + 1 == argv.size())
        throw UsageError("--sort のあとに並べ替え順の番号（LCID）を指定してください");
      // The next argument is taken as the value even if it looks like an option: in `key --sort
      // --jet3 x` the sort order is "--jet3", which SortOrderArgument then refuses.
      args.sort = argv[++i];
    } else if (arg == "--wait") {
      if (i + 1 == argv.size()) throw UsageError("--wait のあとに秒数を指定してください");
      args.lock_wait = WaitArgument(argv[++i]);
      args.wait_given = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is not an option and falls through to the operands.
      throw UsageError("不明なオプションです: " + std::string(arg));
    } else if (args.command.empty()) {
      args.command = arg;
    } else {
      args.positional.emplace_back(arg);
    }
  }
  return args;
}

// Reads positional[0], so RequireArguments must have run first. A password from the environment is
// tried at once; a person is asked only after the engine has refused to open the file without one.
std::unique_ptr<jet::Database> OpenDatabase(const Arguments& args, bool writable = false) {
  const std::string& path = args.positional[0];
  jet::OpenOptions options;
  options.writable = writable;
  options.lock_wait = args.lock_wait;
  options.password = PasswordFromEnvironment();
  try {
    return jet::Database::Open(path, options);
  } catch (const jet::Error& e) {
    // `options.password` tests whether a password was set, not what it holds. One from the
    // environment that turns out wrong is therefore reported, never replaced by a prompt, and
    // without a terminal the error goes up as well.
    if (e.kind() != jet::ErrorKind::kWrongPassword || options.password || !CanPromptForPassword()) {
      throw;
    }
  }
  // Asked once: if the typed password is wrong too, the engine's error from the second Open ends
  // the command.
  options.password = PromptForPassword(path);
  return jet::Database::Open(path, options);
}

std::u16string TableNameArgument(const std::string& utf8) {
  auto name = util::ParseUtf8(utf8);
  // ParseUtf8 gives no value for malformed bytes, which counts as a usage error (exit code 2) and
  // not as a missing table.
  if (!name) throw UsageError("テーブル名が正しい UTF-8 ではありません");
  return *name;
}

const jet::CatalogEntry& FindTableOrThrow(const jet::Database& db, const std::string& name) {
  const jet::CatalogEntry* entry = db.FindTable(TableNameArgument(name));
  // A jet::Error and not a UsageError: the command line was well formed, so the exit code is 1 and
  // the text is the sentence for kNotFound.
  if (entry == nullptr) throw jet::Error(jet::ErrorKind::kNotFound, "no table named " + name);
  return *entry;
}

// The tables a command works on: the one named after the file, or else every user table. The
// system-table filter applies only to the second case. With no user tables the list is empty, so
// `schema` prints an empty array and `dump` prints nothing.
std::vector<const jet::CatalogEntry*> SelectTables(const jet::Database& db,
                                                   const std::vector<std::string>& positional) {
  std::vector<const jet::CatalogEntry*> tables;
  if (positional.size() > 1) {
    tables.push_back(&FindTableOrThrow(db, positional[1]));
  } else {
    // `entry` has to stay a reference. The addresses collected here would point at a dead loop
    // variable if each entry were copied.
    for (const auto& entry : db.Tables()) {
      if (!entry.is_system) tables.push_back(&entry);
    }
  }
  return tables;
}

void WriteLine(std::string_view text) {
  WriteOutput(text);
  WriteOutput("\n");
}

// One line on standard error, "jet: " first.
void WriteErrorLine(std::string_view text) {
  // Built whole first, so that prefix, text and line end reach WriteError in one call.
  std::string line = "jet: ";
  line += text;
  line += '\n';
  WriteError(line);
}

// The counts include the file itself. Called before the database is opened, so a wrong count is
// reported without a password prompt or a wait for a lock.
void RequireArguments(const Arguments& args, size_t min, size_t max) {
  if (args.positional.size() < min || args.positional.size() > max) {
    throw UsageError(args.command + " の引数の数が違います");
  }
}

int RunTables(const Arguments& args) {
  RequireArguments(args, 1, 1);
  auto db = OpenDatabase(args);
  for (const auto& entry : db->Tables()) {
    if (args.system || !entry.is_system) WriteLine(util::ToUtf8(entry.name));
  }
  return 0;
}

int RunSchema(const Arguments& args) {
  RequireArguments(args, 1, 2);
  auto db = OpenDatabase(args);
  JsonWriter out;
  out.BeginObject();
  out.Key("tables");
  out.BeginArray();
  for (const jet::CatalogEntry* entry : SelectTables(*db, args.positional)) {
    WriteTableSchema(out, entry->name, db->ReadTableDef(entry->id));
  }
  out.EndArray();
  out.EndObject();
  // The document is written only when complete: if a definition cannot be read, the exception
  // leaves before this line and standard output gets no half-finished JSON.
  WriteLine(out.text());
  return 0;
}

// Lines go out in blocks of about this many bytes rather than one at a time.
constexpr size_t kOutputBlock = 1 << 16;

int RunDump(const Arguments& args) {
  RequireArguments(args, 1, 2);
  auto db = OpenDatabase(args);
  // Decides the shape of a line: the bare row object for a named table,
  // {"table":"Orders","row":{...}} when all tables are dumped and a reader must tell them apart.
  const bool one_table = args.positional.size() == 2;
  // Declared outside the try block so that the handler can still reach the rows not yet written.
  JsonWriter out;
  try {
    for (const jet::CatalogEntry* entry : SelectTables(*db, args.positional)) {
      const jet::TableDef table = db->ReadTableDef(entry->id);
      // Built once per table, because the column names, and so the escaped keys, differ from table
      // to table.
      const RowFormat format(table);
      const std::string table_key = JsonWriter::PrepareKey(u"table");
      const std::string row_key = JsonWriter::PrepareKey(u"row");
      db->ScanRows(table, [&](const jet::Row& row) {
        if (one_table) {
          format.Write(out, row);
        } else {
          out.BeginObject();
          out.PreparedKey(table_key);
          out.String(std::u16string_view(entry->name));
          out.PreparedKey(row_key);
          format.Write(out, row);
          out.EndObject();
        }
        out.EndLine();
        // Tested after EndLine, so a block ends with a whole line and may pass kOutputBlock by
        // part of a row. No object is open at this point, so Clear loses no comma state; it also
        // keeps the handler below from printing these rows twice.
        if (out.text().size() >= kOutputBlock) {
          WriteOutput(out.text());
          out.Clear();
        }
        return true;
      });
    }
  } catch (...) {
    // The rows read before a damaged page are printed before the error.
    WriteOutput(out.text());
    // Rethrown so that RunShell still reports the error and returns 1 after the rows.
    throw;
  }
  // The last block, which stayed below the limit.
  WriteOutput(out.text());
  return 0;
}

// A SELECT prints its rows as dump does; any other statement changes the
// file as one all-or-nothing change and prints nothing.
int RunSql(const Arguments& args) {
  RequireArguments(args, 2, 2);
  const auto text = util::ParseUtf8(args.positional[1]);
  if (!text) throw UsageError("SQL 文が正しい UTF-8 ではありません");
  // Parsed before the file is opened: a syntax error needs no password or lock, and the kind of
  // statement decides whether the file is opened for writing.
  const jet::sql::Statement statement = jet::sql::Parse(*text);
  if (!std::holds_alternative<jet::sql::SelectStatement>(statement)) {
    auto db = OpenDatabase(args, /*writable=*/true);
    // Execute takes the SQL text, not the statement parsed above, which served only to choose this
    // branch.
    jet::sql::Execute(*db, *text);
    return 0;
  }
  auto db = OpenDatabase(args);
  const jet::sql::Plan plan = jet::sql::PlanStatement(*db, statement);
  // A reference into `plan`, which therefore has to live until the last row is printed. std::get
  // throws if the plan holds anything but a result set.
  const auto& result = std::get<jet::sql::ResultSet>(plan);
  // RowFormat wants a table definition, so the selected columns are put into one with nothing else
  // filled in; the keys then follow the selection.
  jet::TableDef shape;
  shape.columns = result.columns;
  const RowFormat format(shape);
  JsonWriter out;
  for (size_t i = 0; i < result.RecordCount(); ++i) {
    out.Clear();
    // keys and rows run in parallel: entry i of each belongs to the same record.
    format.Write(out, jet::Row{result.keys[i], result.rows[i]});
    WriteLine(out.text());
  }
  return 0;
}

// The engine's whole-file check (database_check.h). The operator reads the
// verdicts: one line per table in Japanese, a damaged table's on standard
// error with the engine's own findings beneath it, indented.
int RunVerify(const Arguments& args) {
  RequireArguments(args, 1, 1);
  auto db = OpenDatabase(args);
  // The check finishes before anything is printed. report.problems concerns the file as a whole,
  // and each table carries its own list besides.
  const jet::DatabaseCheckReport report = jet::CheckDatabase(*db);
  if (!report.problems.empty()) {
    WriteErrorLine("データベース全体の構造に破損が見つかりました:");
    for (const std::string& problem : report.problems) WriteError("  " + problem + "\n");
  }
  for (const jet::TableCheck& table : report.tables) {
    const std::string name = util::ToUtf8(table.name);
    if (!table.ok()) {
      WriteErrorLine(name + ": 破損が見つかりました:");
      for (const auto& problem : table.problems) WriteError("  " + problem + "\n");
    }
    // Keys left unchecked are a note, not damage: they go to standard output and this function
    // does not count them as a failure, so a table can have such notes and still get the line
    // saying it is sound.
    const std::string unchecked = name + ": 確認していないインデックスキーがあります: ";
    for (const auto& note : table.not_checked) WriteLine(unchecked + note);
    if (table.ok())
      WriteLine(name + ": " + std::to_string(table.rows) + "行、インデックス" +
                std::to_string(table.indexes) + "個に問題はありません");
  }
  // Either part of the verdict may appear alone, or both. With 12 tables of which 2 failed, the
  // second part reads "12テーブルのうち2テーブルに破損があります。".
  if (!report.ok()) {
    std::string verdict;
    if (!report.problems.empty()) verdict += "データベース全体の構造に破損があります。";
    if (report.failed_tables() > 0)
      verdict += std::to_string(report.tables.size()) + "テーブルのうち" +
                 std::to_string(report.failed_tables()) + "テーブルに破損があります。";
    WriteErrorLine(verdict + "バックアップしたデータベースを元に戻してください");
    // Returned and not thrown, so RunShell still flushes the lines about the sound tables.
    return 1;
  }
  return 0;
}

uint16_t SortOrderArgument(const std::string& text) {
  // unsigned long is wider than the result, so a number such as 70000 can be seen as too large
  // instead of being cut to 16 bits.
  unsigned long value = 0;
  size_t used = 0;
  try {
    value = std::stoul(text, &used);
  } catch (const std::exception&) {
    // Both failures of stoul, no digits and a number out of range, are marked by 0 and share the
    // message below.
    used = 0;
  }
  // stoul stops at the first character it cannot use, so `used` is compared with the length:
  // "1041x" uses 4 of 5 and is refused. "-1" wraps to a huge value and fails the upper limit.
  if (used == 0 || used != text.size() || value == 0 || value > 0xFFFF)
    throw UsageError(
        "--sort には 1033 や 1041 のような並べ替え順の番号（LCID）を指定してください（指定: " +
        text + "）");
  return static_cast<uint16_t>(value);
}

// The key of TEXT as the engine writes it into an index of one ascending text
// column: the engine's own encoder, the flag byte included.
int RunKey(const Arguments& args) {
  // The one operand is the text itself; this command opens no database.
  RequireArguments(args, 1, 1);
  const auto text = util::ParseUtf8(args.positional[0]);
  if (!text) throw UsageError("テキストが正しい UTF-8 ではありません");
  jet::Column column;
  // The encoder puts this name into its refusals, so it has to match kColumnPrefix below.
  column.name = u"text";
  column.type = jet::ColumnType::kText;
  // uint16_t{1033} keeps both arms of the conditional 16 bits wide; a plain 1033 would widen the
  // result to int inside the braces.
  column.sort_order = jet::SortOrder{args.sort ? SortOrderArgument(*args.sort) : uint16_t{1033}, 0};
  column.code_page = 1252;  // Jet 3 text as Western European bytes
  const jet::KeyResult key =
      jet::EncodeKeyValue(column, jet::Value(*text), /*ascending=*/true,
                          args.jet3 ? jet::JetVersion::kJet3 : jet::JetVersion::kJet4);
  if (!key.ok()) {
    // The encoder names the column; here there is only the one text.
    constexpr std::string_view kColumnPrefix = "column text: ";
    std::string_view why = key.refusal;
    // Removed only when present, so a refusal worded otherwise is printed whole.
    if (why.starts_with(kColumnPrefix)) why.remove_prefix(kColumnPrefix.size());
    WriteErrorLine("キーを作れません: " + std::string(why));
    return 1;
  }
  WriteLine(util::ToHex(key.key));
  return 0;
}

}  // namespace

// Runs one command and turns its outcome into the exit code: the handlers below catch what the
// commands throw, so they need no error output of their own for it.
int RunShell(const std::vector<std::string>& argv) {
  try {
    // Looked for before parsing, so --help works beside an unknown option or a missing operand.
    // The scan stops at "--", which lets `key -- -h` encode "-h".
    for (const std::string& arg : argv) {
      if (arg == "--") break;
      if (arg == "--help" || arg == "-h") {
        WriteOutput(kUsage);
        return FlushOutput() ? 0 : 1;
      }
      if (arg == "--version") {
        // The pieces are joined at compile time, so TAVI_VERSION has to be a string literal.
        WriteOutput("jet " TAVI_VERSION "\n");
        return FlushOutput() ? 0 : 1;
      }
    }
    const Arguments args = ParseArguments(argv);
    if (args.command.empty()) {
      WriteError(kUsage);
      return 2;
    }
    // Checked here and not in the parser, since an option may come before the command it belongs
    // to, as in `jet --jet3 dump a.mdb`.
    if ((args.sort || args.jet3) && args.command != "key")
      throw UsageError("--sort と --jet3 は key コマンドだけのオプションです");
    if (args.wait_given && args.command == "key")
      throw UsageError("--wait はデータベースを開くコマンドのオプションです");
    int status = 2;
    if (args.command == "tables") {
      status = RunTables(args);
    } else if (args.command == "schema") {
      status = RunSchema(args);
    } else if (args.command == "dump") {
      status = RunDump(args);
    } else if (args.command == "sql") {
      status = RunSql(args);
    } else if (args.command == "verify") {
      status = RunVerify(args);
    } else if (args.command == "key") {
      status = RunKey(args);
    } else {
      throw UsageError("不明なコマンドです: " + args.command);
    }
    // Buffered output may fail only when it is flushed, for example on a full disk. Throwing here
    // turns what would have been exit code 0 into 1.
    if (!FlushOutput()) throw std::runtime_error("cannot write the output");
    return status;
  } catch (const UsageError& e) {
    // This handler has to stand before the one for std::exception: UsageError derives from it, and
    // the first handler that matches is taken.
    WriteErrorLine(std::string(e.what()) + "（jet --help でコマンドの一覧を表示します）");
    return 2;
  } catch (const jet::Error& e) {
    WriteErrorLine(EngineErrorText(e));
    return 1;
  } catch (const std::exception& e) {
    // Takes the remaining failures, such as an empty password prompt or the failed flush above,
    // with their own text unchanged.
    WriteErrorLine(e.what());
    return 1;
  }
}

}  // namespace jet_tool
