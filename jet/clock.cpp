#include "jet/clock.h"

#include <algorithm>
#include <ctime>

namespace jet {
namespace {

std::optional<DateTime> g_fixed;

}  // namespace

DateTime LocalNow() {
  if (g_fixed) return *g_fixed;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // A leap second (tm_sec 60) is stamped as the second before it.
  return FromCivil(CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                             local.tm_min, std::min(local.tm_sec, 59)});
}

void SetClockForTesting(std::optional<DateTime> fixed) { g_fixed = fixed; }

}  // namespace jet
