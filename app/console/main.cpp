// tavi-upgrade: the upgrade run from a terminal, for administrators and
// scripts, over the engine and the database in the current folder, as the
// window runs it.
//
//   tavi-upgrade [--yes]
//   tavi-upgrade --check
//   tavi-upgrade --help | -h | --version
//
// The password is taken from JET_PASSWORD when it is set (an empty value is
// no password), else asked for without echo when a person is at the
// terminal, else left empty. Exit status: 0 the file holds every change (or
// help or the version was printed), 3 some changes could not be made (the
// others were), 1 no change could be made (or the run was cancelled at the
// backup question), 2 bad usage. --check writes nothing and exits 0 when the
// database is up to date, 1 when a run would change it, 4 when it could not
// be read.
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/console/console_operator.h"
#include "app/console/console_start.h"
#include "app/console/upgrade_check.h"
#include "schema/jet_provider.h"
#include "upgrade/run_names.h"
#include "upgrade/run_upgrade.h"
#include "util/console/console_output.h"
#include "util/console/password_source.h"

namespace {

constexpr char kUsage[] =
    "使い方: tavi-upgrade [--yes | --check]\n"
    "        tavi-upgrade --help | -h | --version\n"
    "\n"
    "現在のフォルダにあるTAVIServer.mdbを最新のバージョンに更新します。\n"
    "\n"
    "  --yes      バックアップの確認に「y」（はい）と答えます\n"
    "  --check    更新で行われる変更を表示します（データベースは変更しません）\n"
    "  --help, -h この説明を表示します\n"
    "  --version  バージョンを表示します\n"
    "\n"
    "データベースパスワードは環境変数 JET_PASSWORD から読みます（空の値はパスワードなし）。\n"
    "JET_PASSWORD がないときは、画面に表示せずに入力を求めます。\n"
    "\n"
    "終了コード:\n"
    "  0 すべての変更を終えた\n"
    "  3 一部の変更ができなかった（ほかの変更は終えた）\n"
    "  1 データベースを変更できなかった（バックアップの確認に「はい」と答えなかったときも）\n"
    "  2 使い方の誤り\n"
    "--check の終了コード:\n"
    "  0 更新済み、1 更新で変更される、4 データベースを読めなかった\n";

constexpr char kDeclined[] =
    "バックアップの確認に「はい」と答えなかったため、TAVIServer.mdbは変更しませんでした。\n";

// The console operator, also remembering whether the backup question was
// answered no (or not at all), which the run itself does not report.
class AnsweringOperator : public app::ConsoleOperator {
 public:
  using app::ConsoleOperator::ConsoleOperator;
  bool ConfirmBackup() override {
    declined_ = !app::ConsoleOperator::ConfirmBackup();
    return !declined_;
  }
  bool declined() const { return declined_; }

 private:
  bool declined_ = false;
};

std::u16string Password() {
  if (std::optional<std::u16string> from_environment = util::console::PasswordFromEnvironment())
    return *from_environment;
  if (util::console::CanPromptForPassword())
    return util::console::PromptForPassword("TAVIServer.mdb");
  return u"";
}

int PrintAndExit(std::string_view text) {
  util::console::WriteOutput(text);
  return util::console::FlushOutput() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  app::StartConsoleProgram();
  bool yes = false;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--yes") {
      yes = true;
    } else if (arg == "--check") {
      check = true;
    } else if (arg == "--help" || arg == "-h") {
      return PrintAndExit(kUsage);
    } else if (arg == "--version") {
      return PrintAndExit("tavi-upgrade " TAVI_VERSION "\n");
    } else {
      util::console::WriteError("tavi-upgrade: 不明な引数です: " + std::string(arg) +
                                "（tavi-upgrade --help で使い方を表示します）\n");
      return 2;
    }
  }
  std::u16string password;
  try {
    password = Password();
  } catch (const std::runtime_error& error) {
    util::console::WriteError(std::string("tavi-upgrade: ") + error.what() + "\n");
    return 2;
  }
  schema::JetProvider provider;
  if (check) {
    const int status = app::CheckUpgrade(provider, password);
    return util::console::FlushOutput() ? status : 1;
  }
  AnsweringOperator op(yes, std::move(password), std::cin);
  upgrade::RunUpgrade(op, provider);
  if (op.declined()) util::console::WriteError(kDeclined);
  if (!util::console::FlushOutput()) return 1;
  return op.exit_status();
}
