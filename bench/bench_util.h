// Small pieces shared by the benchmarks: a stopwatch, medians, the peak memory
// of this process, and scratch copies of databases that are removed afterwards.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavi_bench {

class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// ru_maxrss: the most memory this process has held at once, in KiB.
inline long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The middle value, or the mean of the two middle ones.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What the benchmarks of whole-file work compare with: copying the file.
struct CopyTimes {
  double cp = 0;           // `cp SOURCE TARGET` (a child process: its memory is not ours)
  double cp_and_sync = 0;  // and then `sync -f TARGET`: the copy on disk, as a commit leaves it
};

// Copies `source` to `target` with cp, then syncs the copy with `sync -f`.
// Run it on a file the system has just read, as the work it is compared with
// reads it.
inline CopyTimes TimeCopy(const std::string& source, const std::string& target) {
  auto run = [](const std::string& command) {
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      throw std::runtime_error(command + " failed");
  };
  const Stopwatch watch;
  run("cp " + ShellQuote(source) + " " + ShellQuote(target));
  CopyTimes times;
  times.cp = watch.Seconds();
  run("sync -f " + ShellQuote(target));
  times.cp_and_sync = watch.Seconds();
  return times;
}

inline std::string FixturePath(const std::string& relative) {
  return std::string(TAVI_TEST_DATA_DIR) + "/" + relative;
}

// A copy of `source` in the temporary folder (TMPDIR), removed with its
// journal when this object goes.
class ScratchCopy {
 public:
  ScratchCopy(const std::string& source, const std::string& tag)
      : path_((std::filesystem::temp_directory_path() /
               (tag + "-" + std::to_string(getpid()) + ".mdb"))
                  .string()) {
    std::filesystem::copy_file(source, path_, std::filesystem::copy_options::overwrite_existing);
  }
  ~ScratchCopy() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    std::filesystem::remove(path_ + "-journal", ignored);
  }
  ScratchCopy(const ScratchCopy&) = delete;
  ScratchCopy& operator=(const ScratchCopy&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tavi_bench
