// The door's messages for the sysop, as processes: where they go when
// standard error is the caller's own terminal, how a call log that cannot
// take its line says so, and what a value from outside looks like in them.
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "caller_line.h"
#include "process.h"
#include "tests/support/session.h"

namespace tavro::test {
namespace {

constexpr const char* kClock = "TAVRO_CLOCK=2026-12-22T21:00:00,fast";

// The lines of standard error; false when it is not whole lines.
bool whole_lines(const std::string& text, std::vector<std::string>& lines) {
  lines.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

enum class Fault { kPlayerFileMissing, kPlayerFileLocked, kDoor32HandleRefused };

struct CallersTerminalCase {
  const char* name;
  Fault fault;
  int exit_code;
  const char* message;  // a line of its own in the call log, or nullptr
  const char* end;      // the run's end field
};

class MessagesOnTheCallersTerminal : public ::testing::TestWithParam<CallersTerminalCase> {};

// A BBS that runs the door with forkpty gives it the caller's terminal as
// standard input, output and error alike.  Whatever the door has to tell the
// sysop goes to the call log (and the system's log), never to that terminal.
TEST_P(MessagesOnTheCallersTerminal, GoToTheCallLogAndNeverToTheCaller) {
  const CallersTerminalCase& c = GetParam();
  TempDir dir;
  write_remote_node(dir.path());
  std::vector<std::string> env = {kClock};
  int held = -1;
  switch (c.fault) {
    case Fault::kPlayerFileMissing:
      std::filesystem::remove(dir.file("tavro.usr"));
      env.push_back("TAVRO_COM1=stdio");
      break;
    case Fault::kPlayerFileLocked:
      // Another node's hold, past the five seconds' wait.
      held = open(dir.file("tavro.usr").c_str(), O_RDWR);
      ASSERT_EQ(flock(held, LOCK_EX), 0);
      env.push_back("TAVRO_COM1=stdio");
      break;
    case Fault::kDoor32HandleRefused: {
      Config config;
      config.drop_file_path = "door32.sys";
      dir.write("tavro.cfg", config_bytes(config));
      dir.write("door32.sys", "2\nx\n38400\nSome BBS 2.0\n3\nJohn Doe\nJOHN Q DOE\n50\n60\n1\n2\n");
      break;
    }
  }
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  DoorProcess::Launch launch;
  launch.dir = dir.path();
  launch.args = {"tavro.cfg", "--log", "calls.log"};
  launch.env = env;
  launch.stdin_fd = slave;
  launch.stdout_fd = slave;
  launch.stderr_fd = slave;
  launch.stdin_controls = true;
  DoorProcess door(launch);
  close(slave);
  CallerLine caller(master, false, false);
  if (c.fault != Fault::kDoor32HandleRefused) {
    ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump();
    caller.send("\r");
  }
  EXPECT_TRUE(caller.wait_closed(30)) << caller.screen.dump();
  EXPECT_EQ(door.wait_exit(), c.exit_code);
  if (held >= 0) close(held);

  EXPECT_EQ(caller.received().find("tavro"), std::string::npos) << caller.received();
  EXPECT_EQ(caller.received().find("sent back"), std::string::npos) << caller.received();
  std::vector<std::string> lines;
  ASSERT_TRUE(whole_lines(dir.read("calls.log"), lines)) << dir.read("calls.log");
  ASSERT_EQ(lines.size(), c.message ? 2u : 1u) << dir.read("calls.log");
  if (c.message) {
    EXPECT_EQ(lines[0],
              std::string("2026-12-22 21:00:00 node=1 caller=\"JOHN Q DOE\" message=\"") + c.message + "\"");
  }
  EXPECT_NE(lines.back().find(std::string(" end=\"") + c.end), std::string::npos) << lines.back();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MessagesOnTheCallersTerminal,
    ::testing::Values(
        CallersTerminalCase{"PlayerFileMissing", Fault::kPlayerFileMissing, 0,
                            "tavro.usr was missing and has been made anew; the caller was sent back",
                            "refused: tavro.usr was missing and has been made anew; the caller was sent back\""},
        // The same words in both: the lock, not "could not be opened".
        CallersTerminalCase{"PlayerFileLocked", Fault::kPlayerFileLocked, 0,
                            "tavro.usr was held locked by another node past the wait (five seconds); the caller was "
                            "sent back",
                            "refused: tavro.usr was held locked by another node past the wait (five seconds); the "
                            "caller was sent back\""},
        // Named as given, in one line with its reason.
        CallersTerminalCase{
            "Door32HandleRefused", Fault::kDoor32HandleRefused, 1, nullptr,
            "start-up failure: Error opening system file - door32.sys (line 2 holds no comm handle (a "
            "descriptor number), and TAVRO_COM1 is not set: "}),
    [](const auto& info) { return std::string(info.param.name); });

// A typo in the BBS's door command line is refused before anything is
// opened, and on the caller's own terminal the refusal is still the
// sysop's: it goes to the system's log, never to the caller.
TEST(CommandLineOnTheCallersTerminal, ARefusalIsNeverShownToTheCaller) {
  TempDir dir;
  write_remote_node(dir.path());
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  DoorProcess::Launch launch;
  launch.dir = dir.path();
  launch.args = {"tavro.cfg", "--drop-file", "DOOR.SYS"};
  launch.env = {kClock, "TAVRO_COM1=stdio"};
  launch.stdin_fd = slave;
  launch.stdout_fd = slave;
  launch.stderr_fd = slave;
  launch.stdin_controls = true;
  DoorProcess door(launch);
  close(slave);
  CallerLine caller(master, false, false);
  EXPECT_TRUE(caller.wait_closed(30)) << caller.screen.dump();
  EXPECT_EQ(door.wait_exit(), 1);
  EXPECT_EQ(caller.received().find("tavro"), std::string::npos) << caller.received();
}

// A start-up that fails at once: the call log is still asked for its line.
void write_failing_node(const TempDir& dir) {
  Config config;
  config.drop_file_path = "NODE1\\DOOR.SYS";
  dir.write("tavro.cfg", config_bytes(config));
}

// Every way a call log cannot be appended to is one whole line on standard
// error, after the start-up's own, naming the path (cut when it is long) and
// what is wrong with it.
TEST(CallLogFailures, AreOneWholeLineEachThatSaysWhy) {
  TempDir dir;
  write_failing_node(dir);
  mkfifo(dir.file("fifo").c_str(), 0600);
  symlink("loop", dir.file("loop").c_str());
  const std::string deep = "missing/" + std::string(300, 'd') + "/calls.log";
  const std::string long_name = std::string(300, 'n');
  struct Case {
    std::string log;
    std::string named;  // the path as the line shows it
    std::string why;
  };
  const Case cases[] = {
      {deep, "missing/" + std::string(90, 'd') + "..." + std::string(89, 'd') + "/calls.log",
       "its folder is missing"},
      {long_name, std::string(98, 'n') + "..." + std::string(99, 'n'), "the path is too long"},
      {"/dev/null", "/dev/null", "not a regular file (a device, a FIFO or a folder)"},
      {"fifo", "fifo", "not a regular file (a device, a FIFO or a folder)"},
      {"loop", "loop", "its symbolic links lead round in a circle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    ProcessResult r = run_process(tavro_binary(), {"tavro.cfg", "--log", c.log}, dir.path(), {"TAVRO_CONSOLE=none"});
    EXPECT_EQ(r.exit_code, 1);
    std::vector<std::string> lines;
    ASSERT_TRUE(whole_lines(r.err, lines)) << r.err;
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_TRUE(lines[0].starts_with("tavro: Error opening system file - ")) << lines[0];
    EXPECT_EQ(lines[1],
              "tavro: this session's line of the call log could not be written to " + c.named + ": " + c.why);
  }
}

// With 60 bytes of room, a line does not fit: nothing of it stays (the
// next node's line would run on from a torn one), and the loss is said.
TEST(CallLogFailures, ALineThatDoesNotFitLeavesNothingOfItself) {
  TempDir dir;
  write_failing_node(dir);
  const std::string before =
      "2026-12-22 20:00:00 node=2 caller=\"\" drop=DOOR.SYS line=\"\" minutes=0 games=0 best=- "
      "end=\"normal\"\n";
  dir.write("calls.log", before);
  DoorProcess::Launch launch;
  launch.dir = dir.path();
  launch.args = {"tavro.cfg", "--log", "calls.log"};
  launch.env = {kClock};
  launch.file_size_limit = static_cast<long>(before.size()) + 60;
  DoorProcess full(launch);
  EXPECT_EQ(full.wait_exit(), 1);
  EXPECT_EQ(dir.read("calls.log"), before);
  EXPECT_NE(full.error_text().find("tavro: this session's line of the call log could not be written to calls.log: "
                                   "the disk is full\n"),
            std::string::npos)
      << full.error_text();

  // The next node's line starts a line of its own.
  launch.file_size_limit = -1;
  DoorProcess next(launch);
  EXPECT_EQ(next.wait_exit(), 1);
  std::string after = dir.read("calls.log");
  ASSERT_TRUE(after.starts_with(before));
  std::vector<std::string> lines;
  ASSERT_TRUE(whole_lines(after.substr(before.size()), lines)) << after;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("2026-12-22 21:00:00 node=- ")) << lines[0];
}

// What comes from outside (a setting, a caller's name) shows its control
// codes escaped, C1's 9Bh too, and a flood is cut: one short line each.
TEST(SysopMessages, ShowControlCodesEscapedAndCutFloods) {
  TempDir dir;
  write_remote_node(dir.path(),
                    "JOHN \x9b"
                    "2J DOE");
  struct Case {
    const char* what;
    std::string com1;
    std::string said;  // the start of standard error's one line
  };
  const Case cases[] = {
      {"ESC and a newline in a setting", "stdio\x1b[2J\nX,raw",
       "tavro: TAVRO_COM1=stdio\\x1B[2J\\x0AX,raw: unknown kind 'stdio\\x1B[2J\\x0AX'"},
      {"a 100 KB host name", "connect:" + std::string(100'000, 'h') + ":23", "tavro: TAVRO_COM1=connect:hhh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessResult r = run_process(tavro_binary(), {"tavro.cfg"}, dir.path(),
                                  {"TAVRO_CONSOLE=none", "TAVRO_COM1=" + c.com1});
    EXPECT_EQ(r.exit_code, 1);
    std::vector<std::string> lines;
    ASSERT_TRUE(whole_lines(r.err, lines)) << r.err;
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_TRUE(lines[0].starts_with(c.said)) << lines[0];
    EXPECT_LT(lines[0].size(), 1000u);
    EXPECT_EQ(lines[0].find('\x1b'), std::string::npos);
  }

  // The caller's name in the call log (COM1 has nothing wired: the session
  // ends at once), and in the month's summary line.
  ProcessResult r = run_process(tavro_binary(), {"tavro.cfg", "--log", "calls.log"}, dir.path(),
                                {"TAVRO_CONSOLE=none", kClock});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(dir.read("calls.log").find("caller=\"JOHN \\x9B2J DOE\""), std::string::npos) << dir.read("calls.log");
  std::string record =
      "JOHN \x9b"
      "2J DOE";
  record.resize(26, '\0');
  record += std::string("12/22/26\0", 9);
  record += std::string("\x10\x27\0\0", 4);  // $10000
  dir.write("tavro.scr", record);
  r = run_process(tavro_binary(), {"--new-month", "tavro.cfg"}, dir.path(), {kClock});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("best JOHN \\x9B2J DOE, $10000"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x9b'), std::string::npos);
}

// One fault, one line, and the cause that DOS's code would hide.
TEST(SysopMessages, SayTheFaultOnceAndItsRealCause) {
  TempDir dir;
  write_remote_node(dir.path());
  // A local session with a sysop's view asked for on no terminal.
  DoorSys local;
  dir.write("DOOR.SYS", door_sys_text(local));
  ProcessResult r = run_process(tavro_binary(), {"tavro.cfg"}, dir.path(), {"TAVRO_CONSOLE=/dev/null"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "tavro: A local session needs the sysop at the PC's screen and keyboard: TAVRO_CONSOLE=/dev/null: "
            "not a terminal: no sysop's view\n");

  // A drop file that is there, on a path longer than the host takes (made
  // a folder at a time, each step short).
  std::vector<int> folders = {open(dir.path().c_str(), O_DIRECTORY)};
  const std::string name(200, 'f');
  std::string drop;
  while (drop.size() < 4300) {
    ASSERT_EQ(mkdirat(folders.back(), name.c_str(), 0700), 0);
    folders.push_back(openat(folders.back(), name.c_str(), O_DIRECTORY));
    drop += name + "/";
  }
  drop += "DOOR.SYS";
  int fd = openat(folders.back(), "DOOR.SYS", O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  r = run_process(tavro_binary(), {"tavro.cfg", "--dropfile", drop}, dir.path(), {"TAVRO_CONSOLE=none"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(": the path is too long)\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("no such folder"), std::string::npos) << r.err;
  // Taken down as it was made: the whole path is too long for a plain remove.
  unlinkat(folders.back(), "DOOR.SYS", 0);
  for (std::size_t i = folders.size() - 1; i > 0; --i) {
    close(folders[i]);
    unlinkat(folders[i - 1], name.c_str(), AT_REMOVEDIR);
  }
  close(folders[0]);
}

}  // namespace
}  // namespace tavro::test
