// Whether the journal beside a database may undo anything in it. A journal
// is applied only to the database it was made for, in a state its
// interrupted change could have left (torn writes and an interrupted undo
// included); any other pairing (a backup put back, another database, a
// journal of an older change) is refused with both files left as they are.
// A journal that cannot be read whole is removed only when the database
// shows no sign of the change it would undo. docs/journal.md says how.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "jet/os/env.h"
#include "jet/storage/journal_file.h"

namespace jet {

// Reads the database as it is and names a sign that a change is under way in
// it, or gives no value. The layers above the pages know such signs (a table
// definition marked while its rows are rewritten); the journal does not.
using ChangeUnderWayProbe = std::function<std::optional<std::string>(os::File& db)>;

// What the journal `journal` beside `db` undoes: no value when there is
// nothing to undo (the journal may be removed), else its records. `page_size`
// 0 takes the journal's page size. Throws Error(kJournalForeign) when the
// journal was not made for `db` as it is, Error(kJournalUnreadable) when it
// cannot be read whole and the database shows signs of its change; both
// files are then left as they are.
std::optional<journal::Contents> JournalToUndo(os::File& db, os::File& journal,
                                               const std::string& db_path, uint32_t page_size,
                                               const ChangeUnderWayProbe& probe);

}  // namespace jet
