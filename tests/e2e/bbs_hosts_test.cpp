// The door as BBS hosts start it: as processes, with the caller's side driven
// through what the BBS gives the door.
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "caller_line.h"
#include "process.h"
#include "tests/support/session.h"

namespace tavro::test {
namespace {

constexpr const char* kClock = "TAVRO_CLOCK=2026-12-22T21:00:00,fast";

// The sysop's function keys as an xterm sends them.
constexpr const char* kF5 = "\x1b[15~";
constexpr const char* kF8 = "\x1b[19~";
constexpr const char* kF10 = "\x1b[21~";

// How the pseudo-terminal that is the door's controlling terminal reaches it
// as the caller's line.
enum class PtyLine { kStdio, kTtyByName, kDoor32Handle };

struct PtyCase {
  const char* name;
  PtyLine line;
};

class CallersControllingTerminal : public ::testing::TestWithParam<PtyCase> {};

// A BBS that starts its doors with forkpty: the door leads a session whose
// controlling terminal is the pty, and the BBS relays the caller's bytes
// into the master.  That terminal is the caller's: the sysop's view is never
// drawn on it, and the sysop's keys typed on it (shell, chat, back to the
// BBS) are only the caller's keys.
TEST_P(CallersControllingTerminal, NeverGivesTheCallerTheSysopsViewOrKeys) {
  TempDir dir;
  write_remote_node(dir.path());
  int master, slave;
  char name[64];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  std::vector<std::string> env = {kClock, "COMSPEC=/bin/sh"};
  switch (GetParam().line) {
    case PtyLine::kStdio:
      env.push_back("TAVRO_COM1=stdio");
      break;
    case PtyLine::kTtyByName:
      env.push_back(std::string("TAVRO_COM1=tty:") + name);
      break;
    case PtyLine::kDoor32Handle: {
      Config config;
      config.max_moves = "1";
      config.drop_file_path = "door32.sys";
      dir.write("tavro.cfg", config_bytes(config));
      dir.write("door32.sys", "1\n0\n38400\nSome BBS 2.0\n3\nJohn Doe\nJOHN Q DOE\n50\n60\n1\n2\n");
      break;
    }
  }
  DoorProcess::Launch launch;
  launch.dir = dir.path();
  launch.env = env;
  launch.stdin_fd = slave;
  launch.stdout_fd = slave;
  launch.stdin_controls = true;
  DoorProcess door(launch);
  close(slave);
  CallerLine caller(master, false, false);
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump() << door.error_text();
  caller.send("\r");
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  for (const char* key : {kF5, kF10, kF8}) caller.send(key);
  play_short_game_from_prompt(caller);
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();

  const std::string& seen = caller.received();
  EXPECT_EQ(seen.find("Sysop has exited to DOS"), std::string::npos) << "no shell";
  EXPECT_EQ(seen.find("Sysop chat active"), std::string::npos) << "no chat";
  EXPECT_EQ(seen.find("\x1b[?1049h"), std::string::npos) << "no view on the alternate screen";
  // The session is code page 437; the view draws its boxes in UTF-8.
  EXPECT_EQ(seen.find("\xe2\x95"), std::string::npos) << "no view's box drawing";
  EXPECT_EQ(seen.find("\xe2\x94"), std::string::npos) << "no view's box drawing";
  EXPECT_NE(dir.read("tavro.usr").find("JOHN Q DOE"), std::string::npos) << "the game played on to its end";
}

INSTANTIATE_TEST_SUITE_P(Lines, CallersControllingTerminal,
                         ::testing::Values(PtyCase{"StandardIo", PtyLine::kStdio},
                                           PtyCase{"SerialDeviceByName", PtyLine::kTtyByName},
                                           PtyCase{"Door32SerialHandle", PtyLine::kDoor32Handle}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavro::test
