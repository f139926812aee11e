/*
 * Runs the change in batches of forked children, one slot each, with k rising across the slots and
 * from batch to batch. The parent reaps them in order of k, hands each outcome to visit, and stops
 * after the first batch in which a child was not killed. Slot files are reused, so visit must look
 * at a copy before the next batch overwrites it.
 */
#include "tests/support/crash_sweep.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "jet/storage/journal_file.h"

namespace jet::testing {
namespace {

void WriteCopy(const std::string& copy, const std::vector<uint8_t>& bytes) {
  // A journal left by this slot's previous child would otherwise sit beside the fresh contents.
  std::filesystem::remove(journal::JournalPathFor(copy));
  std::ofstream out(copy, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int KillAtEveryWrite(const CrashSweep& sweep, const std::string& path,
                     const std::vector<uint8_t>& before,
                     const std::function<void(const std::string& copy, const FaultPlan& plan)>& run,
                     const std::function<void(const CrashedRun&)>& visit) {
  // hardware_concurrency may return 0, which becomes 1 slot; 16 cores with the default limit give
  // 8.
  const int slots =
      static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, sweep.max_children));
  int kills = 0;
  for (int first = 1; first <= sweep.max_k; first += slots) {
    std::vector<pid_t> children;
    for (int i = 0; i < slots; ++i) {
      const std::string copy = path + "." + std::to_string(i);
      WriteCopy(copy, before);
      FaultPlan plan{.crash_instead = true};
      (sweep.at_sync ? plan.fail_sync_at : plan.fail_write_at) = first + i;
      const pid_t pid = ::fork();
      if (pid == 0) {
        int code = 99;
        try {
          run(copy, plan);
          code = 0;
        } catch (...) {
          code = 98;
        }
        ::_exit(code);
      }
      children.push_back(pid);
    }
    bool completed = false;
    for (int i = 0; i < slots; ++i) {
      const int k = first + i;
      int status = 0;
      ::waitpid(children[static_cast<size_t>(i)], &status, 0);
      const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      if (killed) {
        // With 4 slots and k = 5 to 8, if 7 gets through, 5 and 6 raise the count to 6, while a
        // killed 8 is not counted and is flagged for visit.
        if (!completed) ++kills;
      } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the run to be killed at " << (sweep.at_sync ? "sync " : "write ") << k << " failed";
      }
      visit({k, path + "." + std::to_string(i), killed, completed && killed});
      if (!killed) completed = true;
    }
    // Tested only after the whole batch is reaped, so no child outlives the call.
    if (completed) return kills;
  }
  ADD_FAILURE() << "the change never got through";
  return kills;
}

}  // namespace jet::testing
