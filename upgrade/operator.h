// How the upgrade run talks to the person at the keyboard. The window answers
// with message boxes; tests answer from a script.
#pragma once

#include <string>

namespace upgrade {

class Operator {
 public:
  virtual ~Operator() = default;

  // The backup question before anything is touched. true = OK, false = Cancel
  // (also Escape or the close box).
  virtual bool ConfirmBackup() = 0;

  // The end of a run that reached the database.
  virtual void ReportCompletion() = 0;

  // The end of a run in which not a single access could open the database:
  // nothing was changed, and saying "finished" would be a lie.
  virtual void ReportDatabaseUnreachable() = 0;

  // The current text of the password box, read afresh at every access.
  virtual std::u16string CurrentPassword() = 0;
};

}  // namespace upgrade
