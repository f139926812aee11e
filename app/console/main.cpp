// tavi-upgrade: the upgrade run from a terminal, for administrators and
// scripts, over the engine and the database in the current folder, as the
// window runs it.
//
//   tavi-upgrade [--yes]
//   tavi-upgrade --check
//
// The password is taken from JET_PASSWORD when it is set (an empty value is
// no password), else asked for without echo when a person is at the
// terminal, else left empty. Exit status: 0 the file holds every change, 3
// some changes could not be made (the others were), 1 no change could be
// made (or the run was cancelled at the backup question), 2 bad usage.
// --check writes nothing and exits 0 when the database is up to date, 1
// when a run would change it, 4 when it could not be read.
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/console/console_operator.h"
#include "app/console/upgrade_check.h"
#include "schema/jet_provider.h"
#include "tools/console_output.h"
#include "tools/password_source.h"
#include "upgrade/run_names.h"
#include "upgrade/run_upgrade.h"

namespace {

constexpr char kUsage[] =
    "usage: tavi-upgrade [--yes | --check]\n"
    "Upgrades TAVIServer.mdb in the current folder.\n"
    "  --yes    answer the backup question with yes\n"
    "  --check  say which changes a run would make, and change nothing\n"
    "The password is taken from JET_PASSWORD when it is set (empty: none), else asked for.\n";

std::u16string Password() {
  if (std::optional<std::u16string> from_environment = jet_tool::PasswordFromEnvironment())
    return *from_environment;
  if (jet_tool::CanPromptForPassword()) return jet_tool::PromptForPassword("TAVIServer.mdb");
  return u"";
}

}  // namespace

int main(int argc, char** argv) {
  bool yes = false;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--yes") {
      yes = true;
    } else if (arg == "--check") {
      check = true;
    } else {
      jet_tool::WriteError(arg == "--help" ? "" : "tavi-upgrade: unknown argument\n");
      jet_tool::WriteError(kUsage);
      return 2;
    }
  }
  std::u16string password;
  try {
    password = Password();
  } catch (const std::runtime_error& error) {
    jet_tool::WriteError(std::string("tavi-upgrade: ") + error.what() + "\n");
    return 2;
  }
  schema::JetProvider provider;
  if (check) {
    const int status = app::CheckUpgrade(provider, password);
    return jet_tool::FlushOutput() ? status : 1;
  }
  app::ConsoleOperator op(yes, std::move(password), std::cin);
  upgrade::RunUpgrade(op, provider);
  if (!jet_tool::FlushOutput()) return 1;
  return op.exit_status();
}
