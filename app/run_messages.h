// The message boxes of an upgrade run, as every front end shows them: modal
// over the window, titled "TAVIConvert", with a fixed Japanese text, an icon
// and OK alone or OK and Cancel, OK being the default button.
#pragma once

#include <string_view>

#include "schema/error.h"

namespace app {

enum class RunMessage {
  kBackupPrompt,  // OK / Cancel: has a backup been made?
  kCompletion,    // OK: the run is over.
  // OK: the run could not change the database, and why, with what to do.
  kDatabaseUnreachable,  // the file could not be opened (no other cause known)
  kDatabaseInUse,        // another program has it open
  kDatabaseReadOnly,     // the file or its folder cannot be written
  kDatabaseOldFormat,    // Access 97 (Jet 3): not changed by this tool
  kDatabaseNotFound,     // not in the current folder
  kNotADatabase,         // the file is not an Access database
  kWrongPassword,        // the password is wrong or was not typed
  kNotAFile,             // a folder has the database's name
  kDatabaseDamaged,      // the file's structures are inconsistent
  kDiskFull,             // no space left on the disk
  kIoError,              // the system failed a read, write or sync
  kJournalForeign,       // TAVIServer.mdb-journal is not this database's
  kJournalUnreadable,    // an unfinished change whose journal cannot be read
  kDatabaseTooLarge,     // the change would pass Jet's 2 GB limit
  // OK: the run made some changes and could not make others; the text is
  // composed for the run (run_outcome_text.h).
  kChangesNotMade,
  // OK: the program ends on an error no other box covers; the text is
  // composed with the error's detail (program_failure_text.h).
  kProgramFailure,
};

enum class MessageIcon { kQuestion, kInformation, kWarning };

struct RunMessageSpec {
  RunMessage message;
  std::u16string_view text;  // lines are joined by CR LF
  MessageIcon icon;
  bool offers_cancel;
};

inline constexpr std::u16string_view kMessageTitle = u"TAVIConvert";

const RunMessageSpec& SpecOf(RunMessage message);

// The box that ends a run that could not change the database for `refusal`.
RunMessage CannotChangeMessage(schema::AccessRefusal refusal);

// The text as the operator reads it; lines are joined by CR LF.
inline std::u16string_view MessageText(RunMessage message) { return SpecOf(message).text; }

}  // namespace app
