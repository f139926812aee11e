/*
 * Starts the running test program again as a child, with two anonymous pipes as its standard input
 * and output. The parent waits for one ready byte on the output pipe and releases the child by
 * closing the input pipe. The child's side works only through its standard handles and its own
 * command line.
 */
#include <windows.h>
#include <shellapi.h>

#include <iterator>
#include <stdexcept>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/child_process_platform.h"
#include "tests/support/process.h"
#include "util/wide_text.h"

namespace jet::testing {
namespace {

// One argument quoted as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

constexpr int kStartAttempts = 5;

}  // namespace

// The child's standard input is the release signal (its end of file), its
// standard output the ready signal (one byte).
struct ChildProcess::Handles {
  PROCESS_INFORMATION process = {};
  HANDLE to_child = nullptr;
  HANDLE from_child = nullptr;
};

ChildProcess::ChildProcess(const std::string& role, const std::vector<std::string>& args)
    : handles_(new Handles) {
  // Both ends of both pipes start out inheritable. The parent's ends lose the flag below, since a
  // child holding the write end of its own input would never see its end of file.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE child_in = nullptr, child_out = nullptr;
  if (!::CreatePipe(&child_in, &handles_->to_child, &inherit, 0) ||
      !::CreatePipe(&handles_->from_child, &child_out, &inherit, 0))
    throw std::runtime_error("CreatePipe failed");
  ::SetHandleInformation(handles_->to_child, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(handles_->from_child, HANDLE_FLAG_INHERIT, 0);

  wchar_t self[MAX_PATH * 4];
  ::GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
  std::wstring command = Quoted(self) + L" " + util::WideFromUtf8(kChildRoleFlag) + L" " +
                         Quoted(util::WideFromUtf8(role));
  for (const std::string& arg : args) command += L" " + Quoted(util::WideFromUtf8(arg));

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in;
  startup.hStdOutput = child_out;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  // Wine's CreateProcessW fails now and then on a loaded machine and
  // succeeds when tried again; a test should not fail for that.
  BOOL started = FALSE;
  DWORD error = 0;
  for (int attempt = 0; attempt < kStartAttempts && !started; ++attempt) {
    if (attempt > 0) ::Sleep(200);
    started = ::CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &handles_->process);
    if (!started) error = ::GetLastError();
  }
  ::CloseHandle(child_in);
  ::CloseHandle(child_out);
  // The parent has closed its copies of the child's ends by now. With child_out still open,
  // WaitUntilReady would hang when the child dies early, instead of seeing a broken pipe.
  if (!started)
    throw std::runtime_error("CreateProcessW failed " + std::to_string(kStartAttempts) +
                             " times, the last with error " + std::to_string(error));
}

ChildProcess::~ChildProcess() {
  Finish();
  delete handles_;
}

bool ChildProcess::WaitUntilReady() {
  char byte = 0;
  DWORD n = 0;
  return ::ReadFile(handles_->from_child, &byte, 1, &n, nullptr) && n == 1;
}

ChildEnd ChildProcess::Finish() {
  if (finished_) return end_;
  // Set first, so that the destructor's later call returns the stored result. The input pipe is
  // closed before the wait, or parent and child would wait for each other.
  finished_ = true;
  ::CloseHandle(handles_->to_child);
  ::CloseHandle(handles_->from_child);
  ::WaitForSingleObject(handles_->process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(handles_->process.hProcess, &code);
  ::CloseHandle(handles_->process.hProcess);
  ::CloseHandle(handles_->process.hThread);
  // A kill is known only by its exit code here, and exit_code is filled in for a killed child too.
  end_.killed = code == kKilledExitCode;
  end_.exit_code = static_cast<int>(code);
  return end_;
}

void SignalReady() {
  const char byte = 1;
  DWORD n = 0;
  if (!::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), &byte, 1, &n, nullptr) || n != 1)
    ::ExitProcess(95);
}

void WaitForRelease() {
  char byte;
  DWORD n = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &n, nullptr) && n > 0) {}
}

// Ignores argv and splits the wide command line again, so that characters outside the ANSI code
// page reach the role intact.
std::vector<std::string> CommandLineArguments(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(util::Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace jet::testing
