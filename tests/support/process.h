// What the tests ask of the operating system about processes.
#pragma once

namespace jet::testing {

// The exit code of a process ended by KillThisProcess on Windows, which has
// no signals; the same as a shell reports for SIGKILL.
inline constexpr unsigned kKilledExitCode = 137;

// Ends this process at once, as the system ends a killed one: no destructor,
// no buffer flushed. Its parent sees it as killed (ChildResult::killed).
[[noreturn]] void KillThisProcess();

}  // namespace jet::testing
