/*
 * Runs a program as a child in a given folder and reports its elapsed time, CPU time, peak memory
 * and exit code, or runs it under strace and turns the logged calls into I/O counts for one
 * database file. The tracing half starts strace through the measuring half, then reads the logs
 * strace left in the folder, merges them by time and replays them against a table of open
 * descriptors. The folder has to be writable and must hold no other trace, since log files are
 * recognised by name alone.
 */
#include "bench/process_trace.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "bench/bench_util.h"

extern char** environ;

namespace tavi_bench {
namespace {

namespace fs = std::filesystem;

// The unit in which bench_upgrade_run also counts the pages of the whole file.
constexpr uint64_t kTracePageSize = 4096;

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

ProcessFigures RunProcess(const std::vector<std::string>& argv, const std::string& folder,
                          const std::vector<std::string>& env) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  for (const std::string& extra : env) env_strings.push_back(extra);
  std::vector<char*> envp;
  // These pointers are taken only once env_strings is complete, because a growing vector moves its
  // strings and would leave earlier pointers dangling.
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Actions run in the child before the program starts, so a relative path in the arguments is
  // resolved against the folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const Stopwatch watch;
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this child, whereas RUSAGE_CHILDREN would mix in the children of
  // earlier rounds.
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("cannot wait for " + argv[0]);
  ProcessFigures figures;
  figures.seconds = watch.Seconds();
  figures.user = Seconds(usage.ru_utime);
  figures.system = Seconds(usage.ru_stime);
  figures.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  // A child ended by a signal has no exit code and is reported as -1.
  figures.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return figures;
}

FileTrace TraceProcess(const std::vector<std::string>& argv, const std::string& folder,
                       const std::string& file_name, const std::vector<std::string>& env) {
  const fs::path prefix = fs::path(folder) / ".trace";
  std::vector<std::string> traced = {"strace",
                                     "-ff",
                                     "-ttt",
                                     "-qq",
                                     "-s",
                                     "0",
                                     "-o",
                                     prefix.string(),
                                     "-e",
                                     "trace=openat,close,read,pread64,readv,preadv,preadv2,"
                                     "write,pwrite64,writev,pwritev,pwritev2,fsync,fdatasync",
                                     "--"};
  traced.insert(traced.end(), argv.begin(), argv.end());
  // Only that -1 throws; a non-zero exit code passes and the calls are still counted.
  if (RunProcess(traced, folder, env).exit_code < 0) throw std::runtime_error("strace failed");

  // Every thread's calls, put back in the order they were made.
  std::vector<std::pair<double, std::string>> calls;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(".trace.", 0) != 0) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      const size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      calls.emplace_back(std::stod(line.substr(0, space)), line.substr(space + 1));
    }
    // A log left behind would be counted again by the next trace in this folder.
    fs::remove(entry.path());
  }
  // Descriptor numbers are reused, so opens and closes must be replayed in time order; the stable
  // sort keeps calls with equal stamps in their logged order.
  std::stable_sort(calls.begin(), calls.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  std::map<int, bool> watched;  // fd -> is the database itself (else its journal)
  std::set<uint64_t> pages;
  FileTrace trace;
  for (const auto& [when, call] : calls) {
    const size_t paren = call.find('(');
    if (paren == std::string::npos) continue;
    const std::string name = call.substr(0, paren);
    // name(arguments) = result, the result padded to a column of its own.
    const size_t equals = call.rfind(" = ");
    if (equals == std::string::npos) continue;
    const size_t result_at = call.rfind(')', equals);
    if (result_at == std::string::npos) continue;
    const std::string result = call.substr(equals + 3);
    if (name == "openat") {
      // openat(AT_FDCWD, "path", flags) = fd
      const size_t open_quote = call.find('"');
      const size_t close_quote = call.find('"', open_quote + 1);
      if (close_quote == std::string::npos || result[0] == '-') continue;
      const std::string file =
          fs::path(call.substr(open_quote + 1, close_quote - open_quote - 1)).filename().string();
      if (file == file_name || file == file_name + "-journal")
        watched[std::stoi(result)] = file == file_name;
      continue;
    }
    // Syncs count for any descriptor, watched or not.
    if (name == "fsync" || name == "fdatasync") {
      ++trace.syncs;
      continue;
    }
    const int fd = std::atoi(call.c_str() + paren + 1);
    if (name == "close") {
      watched.erase(fd);
      continue;
    }
    const auto entry = watched.find(fd);
    if (entry == watched.end()) continue;
    // Writes to the database and to its journal both count, but reads only those of the database.
    if (name.find("write") != std::string::npos) {
      ++trace.writes;
    } else if (name.find("read") != std::string::npos && entry->second) {
      ++trace.reads;
      // A plain read shows no offset, so it adds to the reads but not to the pages.
      if (name.rfind("pread", 0) == 0 && result[0] != '-') {
        // ..., offset) = bytes: the offset is the last argument.
        const size_t comma = call.rfind(", ", result_at);
        const uint64_t offset = std::stoull(call.substr(comma + 2, result_at - comma - 2));
        const uint64_t bytes = std::stoull(result);
        // For example, 8192 bytes at offset 4096 add pages 1 and 2, and a read of 0 bytes at the
        // end of the file adds none.
        for (uint64_t at = offset; at < offset + bytes; at += kTracePageSize)
          pages.insert(at / kTracePageSize);
      }
    }
  }
  trace.distinct_pages = pages.size();
  return trace;
}

}  // namespace tavi_bench
