// Date literals: the text between the '#' marks of #…#.
//
// Accepted, with spaces around the parts allowed:
//   yyyy-mm-dd  or  yyyy/mm/dd               (year first: ISO order)
//   m/d/yyyy    or  m-d-yyyy                 (year last: month first, as Jet
//                                             reads a literal whatever the locale)
//   either followed by a time, or a time alone (the day is then 1899-12-30):
//   h:mm  or  h:mm:ss, 24-hour, or 1..12 followed by AM / PM (any case)
// Years have four digits (100..9999); two-digit years, month names and
// fractions of a second are refused, as is a day the month does not have.
#pragma once

#include <optional>
#include <string_view>

#include "jet/base/value.h"

namespace jet::sql {

std::optional<DateTime> ParseDateLiteral(std::u16string_view text);

// A stored date on a line that orders as time does (-1.25 becomes -0.75).
double DateOrderKey(DateTime value);

}  // namespace jet::sql
