// Every failure of the engine is one exception type carrying a kind, so that
// callers can tell "the file is not there" from "the file is damaged" without
// parsing messages, and the message itself is fit to show to a person.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace jet {

enum class ErrorKind {
  kFileNotFound,        // the path names no file
  kNotJetDatabase,      // the file is not a Jet database at all
  kUnsupportedVersion,  // a Jet database of a version this engine does not read
  kWrongPassword,       // the database password did not match (or none was given)
  kDamaged,             // a structure in the file is inconsistent
  kInUse,               // another program has the database open
  kIo,                  // the operating system refused a read, write or sync
  kReadOnly,            // a change was asked of a file that may not be changed
  kNotFound,            // a table, column or index of that name does not exist
  kExists,              // an object of that name exists already
  kInvalidArgument,     // a name, type or value the engine does not accept
  kUnsupported,         // a valid request the engine cannot carry out safely
  kSyntax,              // an SQL text outside the supported dialect
  kConstraint,          // a duplicate key or a required value left empty
  kDiskFull,            // a write found no space left on the disk
  kNotAFile,            // the path names a folder or another thing that is not a file
  kJournalForeign,      // the journal beside the database was not made for it
  kJournalUnreadable,   // the journal of an unfinished change cannot be read whole
  kTooLarge,            // the file is, or a change would make it, larger than Jet allows
};

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

// A value that a change refuses, with the row that holds it named as a
// person finds it: by the table's key ("ID=12"), or by its place in the
// table when the table has no unique key.
class RowValueError : public Error {
 public:
  RowValueError(ErrorKind kind, const std::string& message, std::u16string row_key)
      : Error(kind, message), row_key_(std::move(row_key)) {}

  const std::u16string& row_key() const { return row_key_; }

 private:
  std::u16string row_key_;
};

// A damaged structure, located by page, so that the message says where.
[[noreturn]] void ThrowDamaged(uint32_t page, const std::string& what);
[[noreturn]] void ThrowDamaged(const std::string& what);

}  // namespace jet
