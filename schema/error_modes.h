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
#include <utility>

#include "schema/error.h"

namespace schema {

template <typename Action>
void ContinueOnError(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const DatabaseError&) {
    // Dropped on purpose: the routine's mode says the next action follows.
  }
}

template <typename T>
T& Existing(const std::unique_ptr<T>& object) {
  if (!object) throw DatabaseError("object variable not set: its creation failed");
  return *object;
}

}  // namespace schema
