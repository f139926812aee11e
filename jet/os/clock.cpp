/*
 * Returns the fixed time while one is set, otherwise the current Env's local time converted from
 * its civil fields.
 */
#include "jet/os/clock.h"

#include "jet/os/env.h"

namespace jet {
namespace {

std::optional<DateTime> g_fixed;

}  // namespace

DateTime LocalNow() {
  if (g_fixed) return *g_fixed;
  const os::LocalTime now = os::CurrentEnv().Now();
  return FromCivil(CivilTime{now.year, now.month, now.day, now.hour, now.minute, now.second});
}

void SetClockForTesting(std::optional<DateTime> fixed) { g_fixed = fixed; }

}  // namespace jet
