// Running a program as the operator does, from outside: its wall time, CPU
// and peak memory (wait4), and, under strace, what it asked of one file —
// its reads with the distinct pages they covered, its writes and its syncs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavi_bench {

struct ProcessFigures {
  double seconds = 0;
  double user = 0;    // CPU in the program
  double system = 0;  // CPU in the kernel on its behalf
  double peak_mib = 0;
  int exit_code = -1;
};

// Runs `argv` in `folder` with `env` added to this process's environment,
// its output thrown away, and waits for it.
ProcessFigures RunProcess(const std::vector<std::string>& argv, const std::string& folder,
                          const std::vector<std::string>& env = {});

struct FileTrace {
  uint64_t reads = 0;           // read calls on the file
  uint64_t distinct_pages = 0;  // 4 KiB pages those reads covered, each once
  uint64_t writes = 0;          // write calls on the file and its journal
  uint64_t syncs = 0;           // fsync and fdatasync of any file or folder
};

// Runs `argv` in `folder` under strace and counts what it did to the file
// named `file_name` there (and to `file_name`-journal, for the writes).
FileTrace TraceProcess(const std::vector<std::string>& argv, const std::string& folder,
                       const std::string& file_name, const std::vector<std::string>& env = {});

}  // namespace tavi_bench
