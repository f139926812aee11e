/*
 * Turns error kinds into short fixed phrases and gives damage reports one common wording, so that
 * callers supply only the detail and, where known, the page.
 */
#include "jet/error.h"

namespace jet {

const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kFileNotFound: return "file not found";
    case ErrorKind::kNotJetDatabase: return "not a Jet database";
    case ErrorKind::kUnsupportedVersion: return "unsupported version";
    case ErrorKind::kWrongPassword: return "wrong password";
    case ErrorKind::kDamaged: return "damaged";
    case ErrorKind::kInUse: return "in use";
    case ErrorKind::kIo: return "I/O error";
    case ErrorKind::kReadOnly: return "read only";
    case ErrorKind::kNotFound: return "not found";
    case ErrorKind::kExists: return "exists";
    case ErrorKind::kInvalidArgument: return "invalid argument";
    case ErrorKind::kUnsupported: return "unsupported";
    case ErrorKind::kSyntax: return "syntax error";
    case ErrorKind::kConstraint: return "constraint violated";
  }
  // Reached only by a value outside the cases above. With no default label, compilers can warn
  // when a new kind lacks a case.
  return "error";
}

// ThrowDamaged(5, "bad row") carries the text "damaged database: page 5: bad row".
void ThrowDamaged(uint32_t page, const std::string& what) {
  throw Error(ErrorKind::kDamaged,
              "damaged database: page " + std::to_string(page) + ": " + what);
}

void ThrowDamaged(const std::string& what) {
  throw Error(ErrorKind::kDamaged, "damaged database: " + what);
}

}  // namespace jet
