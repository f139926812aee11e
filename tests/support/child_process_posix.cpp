#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/child_process.h"
#include "tests/support/child_process_platform.h"

namespace jet::testing {

// The child's standard input is the release signal (its end of file), its
// standard output the ready signal (one byte).
struct ChildProcess::Handles {
  pid_t pid = 0;
  int to_child = -1;
  int from_child = -1;
};

ChildProcess::ChildProcess(const std::string& role, const std::vector<std::string>& args)
    : handles_(new Handles) {
  // Close-on-exec, so that a child started later does not inherit this
  // one's ends and keep it from seeing its release.
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  std::vector<std::string> words = {"/proc/self/exe", kChildRoleFlag, role};
  words.insert(words.end(), args.begin(), args.end());
  handles_->pid = ::fork();
  if (handles_->pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(96);
  }
  ::close(in[0]);
  ::close(out[1]);
  handles_->to_child = in[1];
  handles_->from_child = out[0];
}

ChildProcess::~ChildProcess() {
  Finish();
  delete handles_;
}

bool ChildProcess::WaitUntilReady() {
  char byte = 0;
  // Once the child has died without writing, read returns 0 at end of file, which gives false.
  return ::read(handles_->from_child, &byte, 1) == 1;
}

ChildEnd ChildProcess::Finish() {
  if (finished_) return end_;
  // The pipe is closed before waitpid because a child in WaitForRelease blocks until end of file,
  // and the wait would never return.
  finished_ = true;
  ::close(handles_->to_child);
  ::close(handles_->from_child);
  int status = 0;
  ::waitpid(handles_->pid, &status, 0);
  end_.killed = WIFSIGNALED(status);
  if (WIFEXITED(status)) end_.exit_code = WEXITSTATUS(status);
  return end_;
}

void SignalReady() {
  const char byte = 1;
  if (::write(1, &byte, 1) != 1) ::_exit(95);
}

void WaitForRelease() {
  char byte;
  while (::read(0, &byte, 1) > 0) {}
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace jet::testing
