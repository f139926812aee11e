// Every failure of the database platform is one exception type. Callers never
// look at its text: each routine decides by its error mode alone whether a
// failure ends it, is dropped, or goes on to its own caller. The text is for
// people reading a log or a test failure.
//
// A failure to reach the file at all also carries its cause, by kind, so that
// a run that could not change the database can tell the operator why and
// what to do, without reading any text.
#pragma once

#include <stdexcept>
#include <string>

namespace schema {

enum class AccessRefusal {
  kNone,               // not a refusal of the file itself
  kInUse,              // another program has the database open
  kReadOnly,           // the file or its folder may not be written
  kUnsupportedFormat,  // a database of a format the tool does not change (Jet 3)
  kFileNotFound,       // no such file in the folder
  kNotDatabase,        // the file is not an Access database
  kWrongPassword,      // the password is wrong, or the database has one and none was given
  kNotAFile,           // a folder, not a file, has the database's name
  kDamaged,            // the file's structures are inconsistent
  kDiskFull,           // the disk has no space left for the change
  kIo,                 // the system failed a read, write or sync of the file
  kJournalForeign,     // the journal beside the database was not made for it
  kJournalUnreadable,  // an unfinished change's journal cannot be read whole
  kTooLarge,           // the change would take the file past Jet's 2 GB limit
  // Failures of one change, not of the file: the other changes go on.
  kExists,        // the column or table to be made is there already
  kValueTooLong,  // a row holds a value the column's new type cannot hold
};

class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& message, AccessRefusal refusal = AccessRefusal::kNone,
                         std::u16string row_key = {})
      : std::runtime_error(message), refusal_(refusal), row_key_(std::move(row_key)) {}

  AccessRefusal refusal() const { return refusal_; }
  // kValueTooLong: the row that holds the value, by its table's key
  // ("ID=12"); empty when the table has no key.
  const std::u16string& row_key() const { return row_key_; }

 private:
  AccessRefusal refusal_;
  std::u16string row_key_;
};

}  // namespace schema
