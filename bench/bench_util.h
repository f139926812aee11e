// Small pieces shared by the benchmarks: a stopwatch, the peak memory of this
// process, and scratch copies of databases that are removed afterwards.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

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

inline std::string FixturePath(const std::string& relative) {
  return std::string(TAVI_TEST_DATA_DIR) + "/" + relative;
}

// A copy of `source` in the temporary folder (TMPDIR), removed with its
// journal when this object goes.
class ScratchCopy {
 public:
  ScratchCopy(const std::string& source, const std::string& tag)
      : path_((std::filesystem::temp_directory_path() /
               (tag + "-" + std::to_string(getpid()) + ".mdb")).string()) {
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
