// The programs DOS starts on Windows (the sysop's shell through COMSPEC):
// the command line as the program's C runtime reads it back, the exit
// code, a program stopped when the PC says so, and a missing program.
#include "host/win32/win32_programs.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace host_test {
namespace {

// Checks the quoting alone against a table, then has Win32ProgramStarter start the real shell and
// reads the ProgramEnd that run returns. A run takes the program's path, its arguments with the
// program's name first and its environment, then two callbacks: one gives a console handle or -1,
// the other answers whether to stop.
TEST(Win32Programs, ArgumentsAreQuotedAsTheRuntimeReadsThemBack) {
  struct Case {
    std::vector<std::string> args;
    std::wstring line;
  };
  const Case cases[] = {
      {{"cmd.exe"}, L"cmd.exe"},
      {{"a b", "c"}, L"\"a b\" c"},
      {{""}, L"\"\""},
      {{"say \"hi\""}, L"\"say \\\"hi\\\"\""},
      {{"C:\\dir\\", "x y\\"}, L"C:\\dir\\ \"x y\\\\\""},
      {{"a\\\\\"b"}, L"\"a\\\\\\\\\\\"b\""},
  };
  for (const Case& c : cases) EXPECT_EQ(host::command_line_of(c.args), c.line) << c.args[0];
}

std::string comspec() {
  const char* c = std::getenv("COMSPEC");
  return c && *c ? c : "C:\\windows\\system32\\cmd.exe";
}

TEST(Win32Programs, TheShellRunsToItsEndAndGivesItsExitCode) {
  host::Win32ProgramStarter programs;
  pc::backend::ProgramRun run{comspec(), {comspec(), "/c", "exit 7"}, {"PATH=C:\\windows\\system32"}};
  int lent = 0;
  pc::backend::ProgramEnd end = programs.run(
      run,
      [&] {
        ++lent;
        return -1;  // no console: the NUL device
      },
      [] { return false; });
  EXPECT_EQ(end.error, pc::backend::HostError::kNone);
  EXPECT_EQ(lent, 1);
  ASSERT_TRUE(end.has_exit_code);
  EXPECT_EQ(end.exit_code, 7);
  EXPECT_FALSE(end.stopped);
}

TEST(Win32Programs, AProgramIsEndedWhenThePcSaysStop) {
  host::Win32ProgramStarter programs;
  // A shell that would wait for a minute.
  pc::backend::ProgramRun run{
      comspec(), {comspec(), "/c", "ping -n 60 127.0.0.1 >NUL"}, {"PATH=C:\\windows\\system32"}};
  auto start = std::chrono::steady_clock::now();
  pc::backend::ProgramEnd end = programs.run(
      run, [] { return -1; },
      [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200); });
  // The stop answer turns true only after 200 ms, so run has to keep asking while the shell lives.
  // Ending within 10 seconds shows that the minute of pings was cut short.
  EXPECT_TRUE(end.stopped);
  EXPECT_FALSE(end.has_exit_code);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(Win32Programs, AMissingProgramOrAFolderIsNoProgram) {
  host::Win32ProgramStarter programs;
  auto never = [] { return false; };
  auto none = [] { return -1; };
  EXPECT_EQ(programs.run({"C:\\no\\such\\shell.exe", {"shell.exe"}, {}}, none, never).error,
            pc::backend::HostError::kPathNotFound);
  EXPECT_EQ(programs.run({"C:\\windows\\no-such-shell.exe", {"x"}, {}}, none, never).error,
            pc::backend::HostError::kFileNotFound);
  EXPECT_EQ(programs.run({"C:\\windows", {"x"}, {}}, none, never).error, pc::backend::HostError::kAccessDenied);
  // The first folder lacks the program, so the search goes on to the second and adds the
  // extension. A name found nowhere comes back unchanged.
  EXPECT_EQ(programs.find("cmd", "C:\\nowhere;C:\\windows\\system32"), "C:\\windows\\system32\\cmd.exe");
  EXPECT_EQ(programs.find("no-such", "C:\\windows\\system32"), "no-such");
}

}  // namespace
}  // namespace host_test
