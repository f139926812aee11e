// Reading a database whose last change was interrupted, without writing it.
// A leftover journal means the file may hold a change half made; every
// read-only open goes through OpenForReading, which reads the file as it is,
// undoes the change first, reads through the journal, or refuses, as
// docs/other-readers.md sets out.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "jet/os/env.h"
#include "jet/storage/journal_match.h"

namespace jet {

// Opens `db_path` in `env` for reads only, as the state before an interrupted change
// where a journal says there was one (see above), holding the reader's lock
// (file_lock.h) until the file is closed. Throws what Env::Open throws,
// Error(kInUse) in case 4 and when a change of another program does not end
// within `lock_wait`, and what RecoverHotJournal throws for a journal it
// cannot apply (kJournalForeign, kJournalUnreadable, kDamaged), also when it
// reads through the journal; `probe` as there.
std::unique_ptr<os::File> OpenForReading(os::Env& env, const std::string& db_path,
                                         std::chrono::milliseconds lock_wait,
                                         const ChangeUnderWayProbe& probe = {});

}  // namespace jet
