// The password prompt of tavi-upgrade and jet on a real terminal (a pseudo
// terminal the test holds): echo is off while the password is typed, and on
// again however the prompt ends: a line, the end of input, Ctrl-C, or a
// signal from outside. The backup question that follows takes "n" as no.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/schema/scratch_folder.h"

namespace {

using schema::testing::ReadFileText;
using schema::testing::ScratchFolder;
using std::chrono::steady_clock;

// Each test starts a console program on a pseudo terminal and plays the person at the keyboard.
// Keys go in and output comes back through the master end, while the echo setting is read from the
// terminal end, which the test keeps open itself. A test waits for the prompt, then for echo to go
// off, ends the prompt in some way, and calls Wait before it judges the exit status and the text.
// All output collects in one string that only grows, so a search also finds text that was read
// earlier.
constexpr auto kPatience = std::chrono::seconds(60);

// A program started on a new terminal as its controlling terminal, without
// JET_PASSWORD, in the current folder.
class ProgramOnTerminal {
 public:
  // The child starts a new session first, because only a session leader can take a controlling
  // terminal; without one, a typed Ctrl-C would raise no signal.
  explicit ProgramOnTerminal(const std::vector<std::string>& argv) {
    if (::openpty(&master_, &terminal_, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty failed";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(terminal_, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) ::dup2(terminal_, fd);
      ::close(master_);
      ::unsetenv("JET_PASSWORD");
      std::vector<char*> args;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  ~ProgramOnTerminal() {
    // Once waited for, the process id may belong to another process, so it must not be signalled
    // again.
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    ::close(master_);
    ::close(terminal_);
  }

  // Reads what the program shows until `text` is among it; false when it
  // does not come within the test's patience.
  bool WaitFor(const std::string& text) {
    // The deadline is fixed once, so a program that keeps printing other text cannot stretch the
    // wait.
    const auto deadline = steady_clock::now() + kPatience;
    while (shown_.find(text) == std::string::npos) {
      if (steady_clock::now() > deadline || !ReadSome(deadline)) return false;
    }
    return true;
  }
  // Waits until the terminal's echo is `on`.
  bool WaitForEcho(bool on) {
    const auto deadline = steady_clock::now() + kPatience;
    while (Echo() != on) {
      if (steady_clock::now() > deadline) return false;
      // A change of echo sends nothing to the master end, so it has to be polled. The short read
      // paces the loop and keeps output flowing; finding nothing to read is normal here.
      ReadSome(steady_clock::now() + std::chrono::milliseconds(20));
    }
    return true;
  }
  bool Echo() const {
    // The mode belongs to the terminal and not to a descriptor, so this shows what the child set,
    // even after the child has ended.
    termios mode{};
    ::tcgetattr(terminal_, &mode);
    return (mode.c_lflag & ECHO) != 0;
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void Signal(int signal_number) { ::kill(pid_, signal_number); }

  // The wait status; everything the program showed is read first.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    // Output still buffered in the terminal outlives the child; reading stops after 50 ms of
    // silence.
    while (ReadSome(steady_clock::now() + std::chrono::milliseconds(50))) {}
    return status;
  }
  const std::string& shown() const { return shown_; }

 private:
  bool ReadSome(steady_clock::time_point until) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - steady_clock::now());
    pollfd p{master_, POLLIN, 0};
    // poll takes a negative timeout as no limit, so a deadline 3 ms in the past is passed as 0, a
    // single look.
    if (::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count()))) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    // A read may split a multibyte character; the halves join again here, so searches work on the
    // joined text.
    shown_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1;
  int terminal_ = -1;
  pid_t pid_ = -1;
  bool waited_ = false;
  std::string shown_;
};

constexpr char kPrompt[] = "のデータベースパスワード: ";

TEST(TerminalRestoreTest, EchoComesBackHoweverThePromptEnds) {
  enum class End { kLine, kEndOfInput, kCtrlC, kSigterm, kSighup };
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    End end;
  };
  const std::string jet_on_password_file =
      std::string(TAVI_TEST_DATA_DIR) + "/tavi/tavi-v5-password.mdb";
  const Case cases[] = {
      {"tavi-upgrade, a password typed", {TAVI_UPGRADE_PROGRAM}, End::kLine},
      {"tavi-upgrade, end of input", {TAVI_UPGRADE_PROGRAM}, End::kEndOfInput},
      {"tavi-upgrade, Ctrl-C", {TAVI_UPGRADE_PROGRAM}, End::kCtrlC},
      {"tavi-upgrade, SIGTERM", {TAVI_UPGRADE_PROGRAM}, End::kSigterm},
      {"jet, Ctrl-C", {JET_PROGRAM, "tables", jet_on_password_file}, End::kCtrlC},
      {"jet, the terminal hung up", {JET_PROGRAM, "tables", jet_on_password_file}, End::kSighup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the program, so the program is gone before the folder is destroyed.
    ScratchFolder folder;
    ProgramOnTerminal program(c.argv);
    ASSERT_TRUE(program.WaitFor(kPrompt)) << program.shown();
    // Keys sent before echo is off would be shown by the terminal itself, and the search for the
    // password below would find them.
    ASSERT_TRUE(program.WaitForEcho(false)) << "echo stayed on at the prompt";
    int status = 0;
    switch (c.end) {
      case End::kLine:
        program.Type("secret-typed\r");
        ASSERT_TRUE(program.WaitFor("[y/N] ")) << program.shown();
        EXPECT_TRUE(program.Echo()) << "echo still off at the backup question";
        // Ctrl-D on an empty line is end of input, which leaves the backup question without an
        // answer.
        program.Type("\x04");
        status = program.Wait();
        EXPECT_EQ(program.shown().find("secret-typed"), std::string::npos)
            << "the password was echoed";
        break;
      case End::kEndOfInput:
        program.Type("\x04");
        status = program.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        EXPECT_NE(program.shown().find("データベースパスワードが入力されませんでした"),
                  std::string::npos)
            << program.shown();
        break;
      case End::kCtrlC:
        program.Type("\x03");
        status = program.Wait();
        // The program must die of the signal itself; catching it and exiting with a code such as
        // 130 fails here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
        break;
      case End::kSigterm:
        program.Signal(SIGTERM);
        status = program.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        break;
      case End::kSighup:
        program.Signal(SIGHUP);
        status = program.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
        break;
    }
    EXPECT_TRUE(program.Echo()) << "the terminal was left without echo";
  }
}

// At the backup question "n" is no: the run says that it changed nothing.
TEST(TerminalRestoreTest, NoAtTheBackupQuestionSaysNothingWasChanged) {
  ScratchFolder folder;
  const auto path = folder.Copy("tavi/tavi-v5.mdb", "TAVIServer.mdb");
  const std::string before = ReadFileText(path);
  ProgramOnTerminal program({TAVI_UPGRADE_PROGRAM});
  ASSERT_TRUE(program.WaitFor(kPrompt)) << program.shown();
  ASSERT_TRUE(program.WaitForEcho(false));
  // A bare Enter is an empty password and still leads to the question, whereas end of input at the
  // prompt exits with 2.
  program.Type("\r");
  ASSERT_TRUE(program.WaitFor("[y/N] ")) << program.shown();
  program.Type("n\r");
  const int status = program.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(program.shown().find("TAVIServer.mdbは変更しませんでした。"), std::string::npos)
      << program.shown();
  EXPECT_EQ(ReadFileText(path), before);
}

}  // namespace
