#include "app/console/console_operator.h"

#include <string>
#include <string_view>

#include "app/cannot_change_text.h"
#include "app/console/terminal_text.h"
#include "app/run_messages.h"
#include "app/run_outcome_text.h"
#include "tools/console_output.h"
#include "util/utf8.h"

namespace app {
namespace {

std::string TerminalText(RunMessage message) { return app::TerminalText(MessageText(message)); }

bool IsYes(std::string answer) {
  while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

}  // namespace

bool ConsoleOperator::ConfirmBackup() {
  jet_tool::WriteError(TerminalText(RunMessage::kBackupPrompt));
  if (answered_yes_) {
    jet_tool::WriteError("[y/N] y (--yes)\n");
    return true;
  }
  jet_tool::WriteError("[y/N] ");
  std::string answer;
  if (!std::getline(answers_, answer)) {
    jet_tool::WriteError("\n");
    return false;
  }
  return IsYes(answer);
}

void ConsoleOperator::ReportBatch(int batch, BatchEnd end) {
  const char* what = end == BatchEnd::kApplied          ? "適用しました"
                     : end == BatchEnd::kPartlyApplied  ? "一部を適用しました"
                     : end == BatchEnd::kAlreadyPresent ? "適用済みです"
                                                        : "適用できませんでした";
  jet_tool::WriteOutput("バッチ " + std::to_string(batch) + ": " + what + "\n");
  jet_tool::FlushOutput();
}

void ConsoleOperator::ReportStepFailed(const upgrade::SchemaStep& step,
                                       const schema::DatabaseError& error) {
  jet_tool::WriteOutput(util::ToUtf8(StepFailedLine(step, error)) + "\n");
}

void ConsoleOperator::ReportCompletion() {
  jet_tool::WriteOutput(TerminalText(RunMessage::kCompletion));
  exit_status_ = 0;
}

void ConsoleOperator::ReportChangesNotMade(const upgrade::RunReport& report) {
  jet_tool::WriteOutput(TerminalText(ChangesNotMadeText(report)));
  exit_status_ = 3;
}

void ConsoleOperator::ReportCannotChange(schema::AccessRefusal refusal) {
  jet_tool::WriteOutput(app::TerminalText(CannotChangeText(refusal, CurrentFolder())));
  exit_status_ = 1;
}

}  // namespace app
