// Reading a database whose last change was interrupted, without writing it.
//
// A leftover journal beside a database means that the file may hold a change
// half made: some pages new, others old, pages appended past the old end. A
// writable open undoes it (RecoverHotJournal). A reader must never see that
// state either, so every read-only open goes through OpenForReading, which
// picks, in this order:
//
//   1. no journal: the file as it is;
//   2. the file may be written: the change is undone first, exactly as a
//      writable open does, and the restored file is read;
//   3. the file may not be written (a read-only file, folder or medium): the
//      file is read as it was before the change, each page the journal keeps
//      an original image of taken from the journal, and the file cut to the
//      journal's original size. Nothing is written, the journal stays for the
//      next writable open;
//   4. another program holds the database for writing: its journal belongs to
//      a change that may still be going on, so neither the file nor the
//      journal is a state the change promises. Refused with Error(kInUse)
//      naming the journal.
//
// A torn or foreign journal, or one whose header is zeroed, was never
// complete while the database was touched (journal_file.h): the file as it is
// is the state before or after the change, and it is read as it is.
#pragma once

#include <memory>
#include <string>

#include "jet/env.h"

namespace jet {

// Opens `db_path` for reads only, as the state before an interrupted change
// where a journal says there was one (see above). Throws what Env::Open
// throws, Error(kInUse) in case 4, and what RecoverHotJournal throws for a
// journal it cannot apply (kDamaged).
std::unique_ptr<os::File> OpenForReading(const std::string& db_path);

}  // namespace jet
