// The window as the run's operator, whatever toolkit draws it: every question
// and report of a run is one modal message box over the window. A front end
// says how a box is shown and how the password box is read.
#pragma once

#include <string_view>

#include <exception>

#include "app/cannot_change_text.h"
#include "app/program_failure_text.h"
#include "app/run_messages.h"
#include "app/run_outcome_text.h"
#include "upgrade/operator.h"
#include "upgrade/run_upgrade.h"

namespace app {

class WindowOperator : public upgrade::Operator {
 public:
  bool ConfirmBackup() final {
    const bool confirmed =
        ShowMessage(RunMessage::kBackupPrompt, MessageText(RunMessage::kBackupPrompt));
    // The run keeps the thread until its last message: paint the window once
    // now, or the closed prompt stays on it as a ghost for the whole run.
    if (confirmed) RepaintNow();
    return confirmed;
  }
  void ReportCompletion() final {
    ShowMessage(RunMessage::kCompletion, MessageText(RunMessage::kCompletion));
  }
  void ReportCannotChange(schema::AccessRefusal refusal) final {
    ShowMessage(CannotChangeMessage(refusal), CannotChangeText(refusal, CurrentFolder()));
  }
  void ReportChangesNotMade(const upgrade::RunReport& report) final {
    ShowMessage(RunMessage::kChangesNotMade, ChangesNotMadeText(report));
  }

  // One run from the update button. A failure that is not a refusal of the
  // database (the run reports those itself) means the program cannot go
  // on: it is said in a box, and false tells the front end to end the
  // program. Nothing is thrown past here, so no exception crosses the
  // toolkit's own frames.
  bool RunUpgradeShowingFailure(schema::Provider& provider) {
    try {
      upgrade::RunUpgrade(*this, provider);
      return true;
    } catch (const std::exception& error) {
      ShowMessage(RunMessage::kProgramFailure,
                  ProgramFailureText(ProgramFailure::kUnexpected, error.what()));
      return false;
    }
  }

 protected:
  // Shows the box of `message` (its icon and buttons) with `text`, modal
  // over the window, and waits for the answer: true for OK, false for
  // Cancel, Escape or the close box.
  virtual bool ShowMessage(RunMessage message, std::u16string_view text) = 0;
  // Paints what is waiting to be painted, and takes no input.
  virtual void RepaintNow() = 0;
};

}  // namespace app
