// How the upgrade run talks to the person at the keyboard. The window answers
// with message boxes; tests answer from a script.
#pragma once

#include <string>

#include "schema/error.h"
#include "upgrade/run_report.h"

namespace upgrade {

struct SchemaStep;

class Operator {
 public:
  virtual ~Operator() = default;

  // The backup question before anything is touched. true = OK, false = Cancel
  // (also Escape or the close box).
  virtual bool ConfirmBackup() = 0;

  // The end of a run after which the file holds every change of the
  // upgrade.
  virtual void ReportCompletion() = 0;

  // The end of a run that had changes to make and could not change the
  // database at all, for `refusal` (kNone: the file could not be opened for
  // a reason of no other kind): nothing was changed, and saying "finished"
  // would be a lie.
  virtual void ReportCannotChange(schema::AccessRefusal refusal) = 0;

  // The end of a run after which the file still lacks some changes: each
  // one, with its cause. The changes made stay; the next run, once the
  // cause is gone, makes the rest.
  virtual void ReportChangesNotMade(const RunReport& report) = 0;

  // What became of one batch, in batch order, for a front end that lists
  // them; the window shows none of it.
  enum class BatchEnd { kAlreadyPresent, kApplied, kPartlyApplied, kNotApplied };
  virtual void ReportBatch(int /*batch*/, BatchEnd /*end*/) {}
  // A step that failed alone, with its first failure; the run goes on.
  virtual void ReportStepFailed(const SchemaStep& /*step*/,
                                const schema::DatabaseError& /*error*/) {}

  // The current text of the password box, read afresh at every access.
  virtual std::u16string CurrentPassword() = 0;
};

}  // namespace upgrade
