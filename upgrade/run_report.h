// What a run left undone, and why. It is read back from the file when the
// run ends, so that what the operator is told is what the file holds.
#pragma once

#include <string>
#include <vector>

#include "schema/error.h"

namespace upgrade {

struct SchemaStep;

struct ChangeNotMade {
  const SchemaStep* step = nullptr;  // nullptr: a reference-data fix-up
  std::u16string fixup_table;        // for a fix-up: the table it corrects
  // Why, by kind: a failure of the change itself (kValueTooLong, kNone for
  // one of no known kind), or the failure that stopped the run before or
  // while the change was made.
  schema::AccessRefusal cause = schema::AccessRefusal::kNone;
  std::u16string row_key;  // kValueTooLong: the row, by its table's key
  std::string detail;      // the platform's own message, for administrators
};

struct RunReport {
  // The failure that every later step would share, which ended the run
  // (kNone: nothing did), with the platform's message.
  schema::AccessRefusal stopped_by = schema::AccessRefusal::kNone;
  std::string stop_detail;
  int batches_committed = 0;            // batches of this run that reached the file
  std::vector<ChangeNotMade> not_made;  // in run order

  bool complete() const { return not_made.empty() && stopped_by == schema::AccessRefusal::kNone; }
  // Nothing of what the file lacked could be changed, for `stopped_by`.
  bool nothing_changed() const {
    return stopped_by != schema::AccessRefusal::kNone && batches_committed == 0;
  }
};

// A failure that every later step would share: the file itself refused
// (in use, read only, full, damaged, unreadable), as against a failure of
// one change.
bool StopsTheRun(schema::AccessRefusal cause);

}  // namespace upgrade
