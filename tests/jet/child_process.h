// A forked program that holds a file open and locked while the test looks
// on, for the tests of POSIX locks.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace jet::testing {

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
      while (::read(release[0], &byte, 1) > 0) {}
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
