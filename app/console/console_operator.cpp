/*
 * Plays the operator's part in an upgrade run on a terminal. The backup question goes to standard
 * error and reports go to standard output, so redirected output holds the report alone. The
 * closing reports set the exit status, and a run that ends without one leaves it at its initial 1.
 */
#include "app/console/console_operator.h"

#include <string>
#include <string_view>

#include "app/cannot_change_text.h"
#include "app/console/terminal_text.h"
#include "app/run_messages.h"
#include "app/run_outcome_text.h"
#include "util/console/console_output.h"
#include "util/utf8.h"

namespace app {
namespace {

// Inside this unnamed namespace the overload hides the one that takes a string, so the call has to
// be qualified.
std::string TerminalText(RunMessage message) { return app::TerminalText(MessageText(message)); }

// std::getline leaves the CR of a CR LF line, so "y \r" is trimmed to "y". Leading spaces stay,
// and " y" counts as no.
bool IsYes(std::string answer) {
  while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

}  // namespace

bool ConsoleOperator::ConfirmBackup() {
  util::console::WriteError(TerminalText(RunMessage::kBackupPrompt));
  if (answered_yes_) {
    util::console::WriteError("[y/N] y (--yes)\n");
    return true;
  }
  util::console::WriteError("[y/N] ");
  std::string answer;
  // End of input counts as no; the line feed ends the prompt's line, since no Enter was typed.
  if (!std::getline(answers_, answer)) {
    util::console::WriteError("\n");
    return false;
  }
  return IsYes(answer);
}

void ConsoleOperator::ReportBatch(int batch, BatchEnd end) {
  const char* what = end == BatchEnd::kApplied          ? "適用しました"
                     : end == BatchEnd::kPartlyApplied  ? "一部を適用しました"
                     : end == BatchEnd::kAlreadyPresent ? "適用済みです"
                                                        : "適用できませんでした";
  util::console::WriteOutput("バッチ " + std::to_string(batch) + ": " + what + "\n");
  // Flushed for each batch, so that progress shows while later batches are still running.
  util::console::FlushOutput();
}

void ConsoleOperator::ReportStepFailed(const upgrade::SchemaStep& step,
                                       const schema::DatabaseError& error) {
  util::console::WriteOutput(util::ToUtf8(StepFailedLine(step, error)) + "\n");
}

void ConsoleOperator::ReportCompletion() {
  util::console::WriteOutput(TerminalText(RunMessage::kCompletion));
  exit_status_ = 0;
}

void ConsoleOperator::ReportChangesNotMade(const upgrade::RunReport& report) {
  util::console::WriteOutput(TerminalText(ChangesNotMadeText(report)));
  exit_status_ = 3;
}

void ConsoleOperator::ReportCannotChange(schema::AccessRefusal refusal) {
  util::console::WriteOutput(app::TerminalText(CannotChangeText(refusal, CurrentFolder())));
  exit_status_ = 1;
}

}  // namespace app
