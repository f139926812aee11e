/*
 * Builds one shell command line from quoted arguments and variable assignments, runs it through
 * popen and collects its output. Standard error goes to a temporary file, since popen gives only
 * one stream.
 */
#include "tests/oracle/run_command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/file_contents.h"
namespace oracle {
namespace {

// Inside single quotes the shell interprets nothing, so only the quote itself needs care: it's
// becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment) {
  CommandResult result;
  char err_path[] = "/tmp/oracle-stderr-XXXXXX";
  const int err_fd = mkstemp(err_path);
  // The result still holds exit_status -1 here, which callers see as not run.
  if (err_fd < 0) return result;
  close(err_fd);

  std::string command;
  // Assignments in front of the command apply to that command only.
  for (const auto& [name, value] : environment) command += name + "=" + ShellQuote(value) + " ";
  for (const auto& arg : argv) command += ShellQuote(arg) + " ";
  // No standard input: a program that would ask a person must not wait.
  command += "</dev/null 2>" + ShellQuote(err_path);

  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[1 << 16];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int status = pclose(pipe);
    // A program killed by a signal has no exit status and stays at -1.
    if (status != -1 && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  }
  result.err = jet::testing::ReadFileText(err_path);
  std::remove(err_path);
  return result;
}

std::string Describe(const std::vector<std::string>& argv, const CommandResult& result) {
  std::string text;
  for (const auto& arg : argv) text += arg + " ";
  text += "exited with " + std::to_string(result.exit_status) + ": " + result.err;
  return text;
}

}  // namespace oracle
