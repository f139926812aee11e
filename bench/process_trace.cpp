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
#include <regex>
#include <set>
#include <stdexcept>

#include "bench/bench_util.h"

extern char** environ;

namespace tavi_bench {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kTracePageSize = 4096;

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Spawns `argv` in `folder` and waits; its output goes to /dev/null.
ProcessFigures Spawn(const std::vector<std::string>& argv, const std::string& folder,
                     const std::vector<std::string>& env) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  for (const std::string& extra : env) env_strings.push_back(extra);
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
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
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("cannot wait for " + argv[0]);
  ProcessFigures figures;
  figures.seconds = watch.Seconds();
  figures.user = Seconds(usage.ru_utime);
  figures.system = Seconds(usage.ru_stime);
  figures.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  figures.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return figures;
}

}  // namespace

ProcessFigures RunProcess(const std::vector<std::string>& argv, const std::string& folder,
                          const std::vector<std::string>& env) {
  return Spawn(argv, folder, env);
}

double TimeSyncedCopy(const std::string& source, const std::string& target) {
  const std::string command =
      "cp " + ShellQuote(source) + " " + ShellQuote(target) + " && sync -f " + ShellQuote(target);
  const ProcessFigures copy = Spawn({"/bin/sh", "-c", command}, fs::current_path().string(), {});
  if (copy.exit_code != 0) throw std::runtime_error("cp && sync -f failed");
  fs::remove(target);
  return copy.seconds;
}

FileTrace TraceProcess(const std::vector<std::string>& argv, const std::string& folder,
                       const std::string& file_name, const std::vector<std::string>& env) {
  const fs::path prefix = fs::path(folder) / ".trace";
  std::vector<std::string> traced = {"strace", "-ff", "-ttt", "-qq", "-s", "0", "-o",
                                     prefix.string(), "-e",
                                     "trace=openat,close,read,pread64,readv,preadv,preadv2,"
                                     "write,pwrite64,writev,pwritev,pwritev2,fsync,fdatasync",
                                     "--"};
  traced.insert(traced.end(), argv.begin(), argv.end());
  if (Spawn(traced, folder, env).exit_code < 0) throw std::runtime_error("strace failed");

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
    fs::remove(entry.path());
  }
  std::stable_sort(calls.begin(), calls.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  static const std::regex kOpen(R"re(^openat\([^,]+, "([^"]*)",.*\) = (\d+))re");
  static const std::regex kClose(R"re(^close\((\d+)\))re");
  static const std::regex kCall(R"re(^(\w+)\((\d+)[,)])re");
  static const std::regex kOffsetAndResult(R"re(, (\d+)\) += (\d+))re");
  std::map<int, bool> watched;  // fd -> is the database itself (else its journal)
  std::set<uint64_t> pages;
  FileTrace trace;
  std::smatch m;
  for (const auto& [when, call] : calls) {
    if (std::regex_search(call, m, kOpen)) {
      const std::string name = fs::path(m[1].str()).filename().string();
      if (name == file_name || name == file_name + "-journal")
        watched[std::stoi(m[2].str())] = name == file_name;
      continue;
    }
    if (std::regex_search(call, m, kClose)) {
      watched.erase(std::stoi(m[1].str()));
      continue;
    }
    if (!std::regex_search(call, m, kCall)) continue;
    const std::string name = m[1].str();
    if (name == "fsync" || name == "fdatasync") {
      ++trace.syncs;
      continue;
    }
    const auto fd = watched.find(std::stoi(m[2].str()));
    if (fd == watched.end()) continue;
    if (name.find("write") != std::string::npos) {
      ++trace.writes;
    } else if (fd->second) {
      ++trace.reads;
      if (name.rfind("pread", 0) == 0 && std::regex_search(call, m, kOffsetAndResult)) {
        const uint64_t offset = std::stoull(m[1].str());
        const uint64_t bytes = std::stoull(m[2].str());
        for (uint64_t at = offset; at < offset + bytes; at += kTracePageSize)
          pages.insert(at / kTracePageSize);
      }
    }
  }
  trace.distinct_pages = pages.size();
  return trace;
}

}  // namespace tavi_bench
