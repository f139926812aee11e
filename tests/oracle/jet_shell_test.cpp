// The `jet` command line as a person uses it: where the password comes from,
// what a failure prints, and the shape of the dump of a whole database.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/oracle/run_command.h"
#include "tests/support/file_contents.h"

namespace oracle {
namespace {

const std::string kData = TAVI_TEST_DATA_DIR;
const std::string kTavi = kData + "/tavi/tavi-v5.mdb";
const std::string kTaviPassword = kData + "/tavi/tavi-v5-password.mdb";
const std::string kAccessPassword = kData + "/access/mdb-reader/password/V2003_with-password.mdb";

CommandResult Jet(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> argv{JET_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv, env);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

size_t CountLines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Gives the first data page of one table a wrong page type: the table that
// owns the file's last data page (not the catalog's, at page 2).
void DamageATablesFirstDataPage(const std::filesystem::path& copy) {
  std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
  constexpr size_t kPage = 4096;
  std::vector<char> page(kPage);
  std::vector<std::pair<std::streamoff, uint32_t>> data_pages;  // where, owner
  for (std::streamoff at = 0; file.read(page.data(), kPage); at += kPage) {
    uint32_t owner = 0;
    for (int i = 7; i >= 4; --i) owner = owner << 8 | static_cast<uint8_t>(page[i]);
    if (page[0] == 0x01 && owner != 2) data_pages.emplace_back(at, owner);
  }
  ASSERT_FALSE(data_pages.empty());
  const uint32_t table = data_pages.back().second;
  const auto first = std::find_if(data_pages.begin(), data_pages.end(),
                                  [&](const auto& p) { return p.second == table; });
  file.clear();
  file.seekp(first->first);
  file.put(0x07);
}

struct FailureCase {
  const char* what;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  int exit_status;
  const char* message;  // part of the one line on standard error
};

TEST(JetShellTest, FailuresExitNonZeroWithOneLine) {
  const FailureCase cases[] = {
      {"no password for a database that has one",
       {"dump", kAccessPassword, "Table1"},
       {},
       1,
       "password"},
      {"wrong password",
       {"dump", kAccessPassword, "Table1"},
       {{"JET_PASSWORD", "Password"}},
       1,
       "password"},
      {"password not UTF-8", {"tables", kTavi}, {{"JET_PASSWORD", "\xff"}}, 1, "UTF-8"},
      {"missing file", {"tables", kData + "/no-such.mdb"}, {}, 1, "no-such.mdb"},
      {"unknown table", {"dump", kTavi, "NoSuchTable"}, {}, 1, "no table named NoSuchTable"},
      {"unknown command", {"frobnicate", kTavi}, {}, 2, "不明なコマンドです: frobnicate"},
      {"missing file argument", {"dump"}, {}, 2, "の引数の数が違います"},
      {"password on the command line",
       {"dump", "--password=x", kTavi},
       {},
       2,
       "不明なオプションです"},
      {"wait not a number",
       {"dump", kTavi, "--wait", "5s"},
       {},
       2,
       "--wait には 5 や 0.5 のような秒数"},
      {"wait over an hour", {"dump", kTavi, "--wait", "3600.5"}, {}, 2, "3600 秒まで"},
      {"wait without its number", {"dump", kTavi, "--wait"}, {}, 2, "--wait のあとに秒数"},
  };
  for (const auto& c : cases) {
    const CommandResult result = Jet(c.args, c.env);
    EXPECT_EQ(result.exit_status, c.exit_status) << c.what;
    EXPECT_EQ(CountLines(result.err), 1u) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
    EXPECT_TRUE(result.out.empty()) << c.what;
  }
}

TEST(JetShellTest, PasswordFromEnvironmentOpensTheDatabase) {
  const CommandResult access =
      Jet({"dump", kAccessPassword, "Table1"}, {{"JET_PASSWORD", "password"}});
  ASSERT_EQ(access.exit_status, 0) << access.err;
  EXPECT_EQ(
      access.out,
      "{\"ID\":1,\"Data\":\"One\"}\n{\"ID\":2,\"Data\":\"Two\"}\n{\"ID\":3,\"Data\":\"Three\"}\n");

  // Quote and semicolon reach the engine unchanged; a surrogate pair in the
  // data comes out as one four-byte UTF-8 character.
  const CommandResult tavi =
      Jet({"dump", kTaviPassword, "Main"}, {{"JET_PASSWORD", "pass;word\"1"}});
  ASSERT_EQ(tavi.exit_status, 0) << tavi.err;
  EXPECT_EQ(CountLines(tavi.out), 60u);
  EXPECT_NE(tavi.out.find("\"\xF0\xA0\xAE\xB7\xE7\x94\xB0 \xE4\xB8\x80\xE9\x83\x8E\""),
            std::string::npos);
}

TEST(JetShellTest, DumpWithoutTableNamesTheTableOfEveryRow) {
  const CommandResult all = Jet({"dump", kTavi});
  ASSERT_EQ(all.exit_status, 0) << all.err;
  std::map<std::string, size_t> rows;
  std::istringstream lines(all.out);
  for (std::string line; std::getline(lines, line);) {
    const auto object = nlohmann::ordered_json::parse(line);
    ASSERT_EQ(object.size(), 2u) << line;
    ASSERT_TRUE(object.at("row").is_object()) << line;
    ++rows[object.at("table").get<std::string>()];
  }
  const std::map<std::string, size_t> expected = {
      {"Main", 60},       {"Master", 1},     {"OrderMain", 300}, {"OrderSub1", 300},
      {"OrderSub2", 772}, {"ItemData", 120}, {"HDS_Master", 5},  {"RFM分析結果", 60},
      {"HDS_Invoice", 5}, {"HDS_Time", 4},   {"HDS_Type", 3},
  };
  EXPECT_EQ(rows, expected);
}

// A dump that meets a damaged page still prints, whole, every row it read
// before it: the lines of the intact file up to the first row of the table
// whose first data page is damaged.
TEST(JetShellTest, DumpPrintsTheRowsBeforeADamagedPage) {
  namespace fs = std::filesystem;
  const fs::path copy =
      fs::temp_directory_path() / ("jet_shell_damaged_" + std::to_string(::getpid()) + ".mdb");
  fs::copy_file(kTavi, copy, fs::copy_options::overwrite_existing);
  DamageATablesFirstDataPage(copy);
  const std::string intact = Jet({"dump", kTavi}).out;
  const CommandResult result = Jet({"dump", copy.string()});
  fs::remove(copy);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(CountLines(result.err), 1u) << result.err;
  EXPECT_NE(result.err.find("damaged"), std::string::npos) << result.err;
  ASSERT_FALSE(result.out.empty());
  ASSERT_LT(result.out.size(), intact.size());
  ASSERT_EQ(intact.compare(0, result.out.size(), result.out), 0)
      << "not a prefix of the intact dump";
  // The next line of the intact dump is the damaged table's first row: none
  // of its rows was printed, and nothing before it was left out.
  const std::string next =
      intact.substr(result.out.size(), intact.find('\n', result.out.size()) - result.out.size());
  const std::string damaged_table = nlohmann::json::parse(next).at("table").get<std::string>();
  EXPECT_EQ(result.out.find("{\"table\":" + nlohmann::json(damaged_table).dump()),
            std::string::npos)
      << damaged_table;
}

TEST(JetShellTest, SystemTablesOnlyOnRequest) {
  const CommandResult user = Jet({"tables", kTavi});
  const CommandResult all = Jet({"tables", "--system", kTavi});
  ASSERT_EQ(user.exit_status, 0) << user.err;
  ASSERT_EQ(all.exit_status, 0) << all.err;
  EXPECT_EQ(user.out.find("MSysObjects"), std::string::npos);
  EXPECT_NE(all.out.find("MSysObjects\n"), std::string::npos);
  EXPECT_EQ(CountLines(user.out), 11u);
}

// The operator reads verify's verdicts: one Japanese line per table, and for
// a damaged table a line on standard error with the engine's findings
// indented beneath it, then what to do.
TEST(JetShellTest, VerifySaysOfEachTableWhetherItIsIntact) {
  const CommandResult intact = Jet({"verify", kTavi});
  EXPECT_EQ(intact.exit_status, 0) << intact.err;
  EXPECT_TRUE(intact.err.empty()) << intact.err;
  const size_t tables = Count(intact.out, "に問題はありません\n");
  EXPECT_EQ(tables, 16u) << intact.out;  // the system tables too
  EXPECT_NE(intact.out.find("Main: 60行、インデックス"), std::string::npos) << intact.out;
  EXPECT_NE(intact.out.find("HDS_Type: 3行、インデックス1個に問題はありません\n"),
            std::string::npos);

  namespace fs = std::filesystem;
  const fs::path copy =
      fs::temp_directory_path() / ("jet_shell_verify_" + std::to_string(::getpid()) + ".mdb");
  fs::copy_file(kTavi, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
  DamageATablesFirstDataPage(copy);
  const CommandResult damaged = Jet({"verify", copy.string()});
  fs::remove(copy);
  EXPECT_EQ(damaged.exit_status, 1);
  EXPECT_EQ(Count(damaged.out, "に問題はありません\n"), tables - 1) << damaged.out;
  std::istringstream err(damaged.err);
  std::string verdict, detail, last;
  std::getline(err, verdict);
  std::getline(err, detail);
  for (std::string line; std::getline(err, line);) last = line;
  EXPECT_TRUE(verdict.starts_with("jet: ") && verdict.ends_with(": 破損が見つかりました:"))
      << damaged.err;
  EXPECT_TRUE(detail.starts_with("  ")) << damaged.err;
  EXPECT_NE(detail.find("page"), std::string::npos) << damaged.err;
  EXPECT_EQ(last,
            "jet: "
            "16テーブルのうち1テーブルに破損があります。バックアップしたデータベースを元に戻してく"
            "ださい");
}

TEST(JetShellTest, VerifyPassesOnIntactFixtures) {
  for (const std::string& file :
       {kTavi, kData + "/access/V2003/testV2003.mdb", kData + "/access/V1997/testV1997.mdb"}) {
    const CommandResult result = Jet({"verify", file});
    EXPECT_EQ(result.exit_status, 0) << file << ": " << result.err;
  }
}

// Statements that change data run through the shell on a copy, each all or
// nothing: a refused one leaves the file as it was.
TEST(JetShellTest, SqlChangesTheFileOrNothing) {
  namespace fs = std::filesystem;
  const fs::path copy =
      fs::temp_directory_path() / ("jet_shell_sql_" + std::to_string(::getpid()) + ".mdb");
  fs::copy_file(kTavi, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
  const std::string file = copy.string();

  for (const char* statement : {"CREATE TABLE HDS_TypeDefinition",
                                "ALTER TABLE HDS_TypeDefinition ADD COLUMN TypeText TEXT(50)",
                                "INSERT INTO HDS_TypeDefinition (TypeText) VALUES ('通常')",
                                "UPDATE HDS_Type SET type_code='0' WHERE (ID=1 AND type='通常')"}) {
    const CommandResult result = Jet({"sql", file, statement});
    EXPECT_EQ(result.exit_status, 0) << statement << ": " << result.err;
    EXPECT_TRUE(result.out.empty()) << statement;
  }
  EXPECT_EQ(Jet({"dump", file, "HDS_TypeDefinition"}).out, "{\"TypeText\":\"通常\"}\n");
  EXPECT_EQ(Jet({"sql", file, "SELECT type_code FROM HDS_Type WHERE ID=1 AND type='通常'"}).out,
            "{\"type_code\":\"0\"}\n");

  const std::string before = Jet({"dump", file}).out;
  const CommandResult duplicate =
      Jet({"sql", file, "INSERT INTO HDS_Type (ID, type, type_code) VALUES (1, '通常', '5')"});
  EXPECT_EQ(duplicate.exit_status, 1);
  EXPECT_NE(duplicate.err.find("duplicate key"), std::string::npos) << duplicate.err;
  const CommandResult syntax =
      Jet({"sql", file, "UPDATE HDS_Type SET type_code = '1' WERE ID = 1"});
  EXPECT_EQ(syntax.exit_status, 1);
  EXPECT_NE(syntax.err.find("syntax error at position"), std::string::npos) << syntax.err;
  EXPECT_EQ(Jet({"dump", file}).out, before);
  EXPECT_EQ(Jet({"verify", file}).exit_status, 0);
  fs::remove(copy);
}

// `jet key` prints the engine's own key, flag byte first; the expected keys
// are ones Access wrote (tests/data/key-vectors) or the worked examples of
// the format notes. A refusal is one line naming the character.
TEST(JetShellTest, KeyPrintsTheIndexKeyOrTheRefusal) {
  const struct {
    std::vector<std::string> args;
    const char* out;
  } keys[] = {
      {{"key", "DataAccessPages"}, "7f4f4a6d4a4a4d4d516b6b664a55516b0100\n"},
      {{"key", "V_売上日付"}, "7f712b03aa3f9f15b7569ff30100\n"},
      {{"key", "パートマスタ"}, "7f7f2a7f027f1e7f327f147f1a01040101ff9c0280ff8000\n"},
      {{"key", "--sort", "1041", "勤怠チェックリスト"},
       "7f838b88427f1b7f057f1c7f0c7f437f147f1e010101baff0280ff8000\n"},
      {{"key", "--sort", "1033", "漢字"}, "7fc0b6acac0100\n"},
      {{"key", "--sort", "1041", "払"}, "7f8b3a0100\n"},
      {{"key", "--jet3", "b"}, "7f6100\n"},
      {{"key", "--jet3", "aÀa"}, "7f6060600230\n"},
      // A text that begins with "-" after "--": "-" is an unprintable at
      // position 0, as in the phone numbers of real keys.
      {{"key", "--", "-5"},
       "7f400101010180070682"
       "00\n"},
      {{"key", "--", "--help"},
       "7f57515e66010101018007068280070682"
       "00\n"},
  };
  for (const auto& k : keys) {
    const CommandResult result = Jet(k.args);
    EXPECT_EQ(result.exit_status, 0) << k.args.back() << ": " << result.err;
    EXPECT_EQ(result.out, k.out) << k.args.back();
  }
  const FailureCase refusals[] = {
      {"ン then ー", {"key", "ンー"}, {}, 1, "U+30FC 'ー' under sort order 1033"},
      {"kanji without a two-byte weight", {"key", "--sort", "1041", "日\u3400"}, {}, 1, "U+3400"},
      {"sort order without tables", {"key", "--sort", "1053", "abc"}, {}, 1, "1053"},
      {"not a number", {"key", "--sort", "General", "abc"}, {}, 2, "--sort には"},
      {"no text", {"key"}, {}, 2, "の引数の数が違います"},
      {"option of another command",
       {"dump", "--jet3", kTavi},
       {},
       2,
       "key コマンドだけのオプション"},
  };
  for (const auto& c : refusals) {
    const CommandResult result = Jet(c.args, c.env);
    EXPECT_EQ(result.exit_status, c.exit_status) << c.what;
    EXPECT_EQ(CountLines(result.err), 1u) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
    EXPECT_TRUE(result.out.empty()) << c.what;
  }
}

// Registering a table puts its name into the catalog's text index: a name
// whose key no real key shows is refused there, and the file stays as it was.
TEST(JetShellTest, CreateTableRefusesANameWithoutAKnownKey) {
  namespace fs = std::filesystem;
  const fs::path copy =
      fs::temp_directory_path() / ("jet_shell_key_" + std::to_string(::getpid()) + ".mdb");
  fs::copy_file(kData + "/access/ja/sort1041-sample.mdb", copy,
                fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
  const std::string before = jet::testing::ReadFileText(copy);
  for (const char* name : {"ンー", "らーめん", "ーA"}) {
    const CommandResult result = Jet({"sql", copy.string(), std::string("CREATE TABLE ") + name});
    EXPECT_EQ(result.exit_status, 1) << name;
    EXPECT_NE(result.err.find("U+30FC"), std::string::npos) << name << ": " << result.err;
    EXPECT_EQ(jet::testing::ReadFileText(copy), before) << name;
  }
  const CommandResult coded = Jet({"sql", copy.string(), "CREATE TABLE コード"});
  EXPECT_EQ(coded.exit_status, 0) << coded.err;
  EXPECT_EQ(Jet({"verify", copy.string()}).exit_status, 0);
  fs::remove(copy);
}

// A file past Jet's 2 GB limit (made sparse here, the database's pages
// first and zeros after) fails the check, saying why.
TEST(JetShellTest, VerifyReportsAFilePastJetsLimit) {
  namespace fs = std::filesystem;
  const fs::path copy =
      fs::temp_directory_path() / ("jet_shell_large_" + std::to_string(::getpid()) + ".mdb");
  fs::copy_file(kTavi, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
  fs::resize_file(copy, (uint64_t{1} << 31) + 4096);
  const CommandResult result = Jet({"verify", copy.string()});
  EXPECT_NE(result.exit_status, 0);
  EXPECT_NE((result.out + result.err).find("too large"), std::string::npos)
      << result.out << result.err;
  EXPECT_NE((result.out + result.err).find("2,147,483,648"), std::string::npos)
      << result.out << result.err;
  fs::remove(copy);
}

}  // namespace
}  // namespace oracle
