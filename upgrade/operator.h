// How the upgrade run talks to the person at the keyboard. The window answers
// with message boxes; tests answer from a script.
#pragma once

#include <string>

#include "schema/error.h"

namespace upgrade {

class Operator {
 public:
  virtual ~Operator() = default;

  // The backup question before anything is touched. true = OK, false = Cancel
  // (also Escape or the close box).
  virtual bool ConfirmBackup() = 0;

  // The end of a run that reached the database.
  virtual void ReportCompletion() = 0;

  // The end of a run that had batches to apply and could not change the
  // database at all, for `refusal` (kNone: the file could not be opened for
  // a reason of no other kind): nothing was changed, and saying "finished"
  // would be a lie.
  virtual void ReportCannotChange(schema::AccessRefusal refusal) = 0;

  // What became of one batch, in batch order, for a front end that lists
  // them; the window shows none of it.
  enum class BatchEnd { kAlreadyPresent, kApplied, kNotApplied };
  virtual void ReportBatch(int /*batch*/, BatchEnd /*end*/) {}
  // A step that failed, with the platform's message of its first failure.
  virtual void ReportStepFailed(int /*step*/, const std::string& /*message*/) {}

  // The current text of the password box, read afresh at every access.
  virtual std::u16string CurrentPassword() = 0;
};

}  // namespace upgrade
