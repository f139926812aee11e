// Calendar date and time of a Jet Date/Time value, read the way Access reads
// it: the whole part counts days from 1899-12-30 and the fraction is the time
// of day, counted forward from midnight also for days before 1899-12-30
// (-1.25 is 1899-12-29 06:00, not 1899-12-28 18:00).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "jet/value.h"

namespace jet_tool {

struct CivilDateTime {
  int32_t year = 1899;
  uint8_t month = 12;
  uint8_t day = 30;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
};

// Rounded to the nearest second. No value for NaN, infinities and days
// outside the years 1 to 9999.
std::optional<CivilDateTime> ToCivilSeconds(jet::DateTime value);

// "YYYY-MM-DD HH:MM:SS"; no value where ToCivilSeconds has none.
std::optional<std::string> FormatDateTime(jet::DateTime value);

}  // namespace jet_tool
