#include "jet/base/value.h"

#include <chrono>
#include <cmath>
#include <cstdint>

namespace jet {
namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t kEpochToUnixDays = 25569;
// 0100-01-01 and 9999-12-31 in stored days: the range Access accepts.
constexpr double kFirstDay = -657434.0;
constexpr double kLastDay = 2958466.0;

}  // namespace

CivilTime ToCivil(DateTime value) {
  CivilTime out;
  double v = value.days;
  if (!std::isfinite(v) || v < kFirstDay || v >= kLastDay) return out;
  double whole = std::trunc(v);
  auto day = static_cast<int64_t>(whole);
  auto seconds = static_cast<int64_t>(std::llround(std::fabs(v - whole) * 86400.0));
  // The time runs forward from the day's midnight whatever the sign, so a
  // rounded-up 24:00 is midnight of the next calendar day.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  const std::chrono::year_month_day date{
      std::chrono::sys_days(std::chrono::days(day - kEpochToUnixDays))};
  out.y = static_cast<int>(date.year());
  out.mo = static_cast<int>(static_cast<unsigned>(date.month()));
  out.d = static_cast<int>(static_cast<unsigned>(date.day()));
  out.h = static_cast<int>(seconds / 3600);
  out.mi = static_cast<int>(seconds / 60 % 60);
  out.s = static_cast<int>(seconds % 60);
  return out;
}

DateTime FromCivil(const CivilTime& t) {
  // The proleptic Gregorian calendar, as Access counts days.
  const std::chrono::sys_days date{std::chrono::year(t.y) / t.mo / t.d};
  const int64_t day = date.time_since_epoch().count() + kEpochToUnixDays;
  const double fraction = (t.h * 3600.0 + t.mi * 60.0 + t.s) / 86400.0;
  return DateTime{day >= 0 ? static_cast<double>(day) + fraction
                           : static_cast<double>(day) - fraction};
}

}  // namespace jet
