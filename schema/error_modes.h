// The two building blocks of every routine in continue-on-error mode.
//
// A routine in that mode runs each of its actions through ContinueOnError: a
// DatabaseError ends only that action, and the next action follows. An object
// whose creation failed is left empty; Existing() turns every later use of it
// into a DatabaseError of that later action, as the platform itself would.
// Anything that is not a DatabaseError (out of memory, a broken invariant) is
// not a database failure and is never swallowed.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "schema/error.h"

namespace schema {

// The failures dropped on this thread while one is in scope, for a front end
// that tells which step failed and why; scopes nest, the innermost hears.
// Nothing in the run looks at them.
class DroppedFailures {
 public:
  DroppedFailures() : outer_(current_) { current_ = this; }
  ~DroppedFailures() { current_ = outer_; }
  DroppedFailures(const DroppedFailures&) = delete;
  DroppedFailures& operator=(const DroppedFailures&) = delete;

  const std::vector<DatabaseError>& errors() const { return errors_; }
  static void Note(const DatabaseError& error) {
    if (current_) current_->errors_.push_back(error);
  }

 private:
  static inline thread_local DroppedFailures* current_ = nullptr;
  DroppedFailures* outer_;
  std::vector<DatabaseError> errors_;
};

template <typename Action>
void ContinueOnError(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const DatabaseError& error) {
    // Dropped on purpose: the routine's mode says the next action follows.
    DroppedFailures::Note(error);
  }
}

template <typename T>
T& Existing(const std::unique_ptr<T>& object) {
  if (!object) throw DatabaseError("object variable not set: its creation failed");
  return *object;
}

}  // namespace schema
