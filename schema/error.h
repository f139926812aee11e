// Every failure of the database platform is one exception type. Callers never
// look at its text: each routine decides by its error mode alone whether a
// failure ends it, is dropped, or goes on to its own caller. The text is for
// people reading a log or a test failure.
#pragma once

#include <stdexcept>
#include <string>

namespace schema {

class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace schema
