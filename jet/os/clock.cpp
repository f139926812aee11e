/*
 * Turns an Env's local time into a DateTime, unless a fixed one overrides it.
 */
#include "jet/os/clock.h"

namespace jet {
namespace {

// One value for the whole process, whichever Env is passed.
std::optional<DateTime> g_fixed;

}  // namespace

DateTime LocalNow(os::Env& env) {
  if (g_fixed) return *g_fixed;
  const os::LocalTime now = env.Now();
  return FromCivil(CivilTime{now.year, now.month, now.day, now.hour, now.minute, now.second});
}

void SetClockForTesting(std::optional<DateTime> fixed) { g_fixed = fixed; }

}  // namespace jet
