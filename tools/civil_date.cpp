/*
 * Turns a day count from 1899-12-30, with the time of day as its fraction, into calendar fields
 * and text. FormatDateTime relies on ToCivilSeconds, which rounds to whole seconds and gives
 * nothing outside the years 1 to 9999.
 */
#include "tools/civil_date.h"

#include <cmath>
#include <cstdio>

namespace jet_tool {
namespace {

// Days from 0001-01-01 to 1899-12-30 and to 9999-12-31.
constexpr int64_t kFirstDay = -693593;
constexpr int64_t kLastDay = 2958465;
constexpr int64_t kDaysFrom1970 = 25569;  // 1899-12-30 .. 1970-01-01

// The proleptic Gregorian date of a day count from 1970-01-01, by eras of
// 400 years (146097 days), which repeat exactly.
void CivilFromDays(int64_t z, int32_t& year, uint8_t& month, uint8_t& day) {
  // Counts from 0000-03-01, so a leap day falls at the end of its year.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int32_t>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  month = static_cast<uint8_t>(m);
  day = static_cast<uint8_t>(d);
}

}  // namespace

std::optional<CivilDateTime> ToCivilSeconds(jet::DateTime value) {
  const double days = value.days;
  // One day of slack at each end leaves the exact decision until after rounding, yet bounds the
  // casts below.
  if (!std::isfinite(days) || days < double{kFirstDay - 1} || days > double{kLastDay + 1}) {
    return std::nullopt;
  }
  const double whole = std::trunc(days);
  // The fraction counts forward even before day 0: -1.25 is day -1 at 21600 seconds, 1899-12-29
  // 06:00:00.
  auto seconds = static_cast<int64_t>(std::llround(std::fabs(days - whole) * 86400.0));
  auto day_number = static_cast<int64_t>(whole);
  if (seconds >= 86400) {  // 23:59:59.5 and later round up to the next midnight
    seconds -= 86400;
    ++day_number;
  }
  // Rounding may have carried the last day past 9999-12-31.
  if (day_number < kFirstDay || day_number > kLastDay) return std::nullopt;
  CivilDateTime out;
  CivilFromDays(day_number - kDaysFrom1970, out.year, out.month, out.day);
  out.hour = static_cast<uint8_t>(seconds / 3600);
  out.minute = static_cast<uint8_t>(seconds / 60 % 60);
  out.second = static_cast<uint8_t>(seconds % 60);
  return out;
}

std::optional<std::string> FormatDateTime(jet::DateTime value) {
  const auto civil = ToCivilSeconds(value);
  if (!civil) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", civil->year,
                unsigned{civil->month}, unsigned{civil->day}, unsigned{civil->hour},
                unsigned{civil->minute}, unsigned{civil->second});
  return std::string(text);
}

}  // namespace jet_tool
