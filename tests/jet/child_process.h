// Other processes for tests: a writer that dies mid-change, or a program
// that holds a file open and locked while the test looks on.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace jet::testing {

struct ChildResult {
  bool killed = false;  // ended by SIGKILL
  int exit_code = -1;   // when it exited
  std::string output;   // everything it wrote to its `report` pipe
};

// Runs `body(report_fd)` in a forked child, which then exits with the value
// returned. Waits for it and collects what it wrote to `report_fd`.
inline ChildResult RunChild(const std::function<int(int report_fd)>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) ADD_FAILURE() << "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    int code = 99;
    try {
      code = body(pipe_fds[1]);
    } catch (...) {
      code = 98;
    }
    ::_exit(code);
  }
  ::close(pipe_fds[1]);
  ChildResult result;
  char buf[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
    result.output.append(buf, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// A child that runs `setup` (which opens and locks what it likes) and then
// keeps everything open until the object is destroyed. The child leaves with
// _exit, as a crashed program would: nothing is cleaned up.
class HoldingChild {
 public:
  explicit HoldingChild(const std::function<void()>& setup) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) ADD_FAILURE() << "pipe failed";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      try {
        setup();
      } catch (...) {
        ::_exit(2);
      }
      char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
      while (::read(release[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_fd_ = release[1];
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1) ADD_FAILURE() << "the holding process failed to set up";
    ::close(ready[0]);
  }
  ~HoldingChild() { Release(); }
  HoldingChild(const HoldingChild&) = delete;
  HoldingChild& operator=(const HoldingChild&) = delete;

  // Lets the child end and waits for it.
  void Release() {
    if (pid_ <= 0) return;
    ::close(release_fd_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int release_fd_ = -1;
};

}  // namespace jet::testing
