// The built tavro with real callers on COM1: a telnet caller on a listening
// port, the BBS's standard I/O (a pseudo-terminal, a pipe pair), a socket
// handed over as a descriptor, a serial device (a pseudo-terminal pair), and
// a UTF-8 terminal.  Each plays a whole game and leaves its records.
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "caller_line.h"
#include "process.h"
#include "tests/support/session.h"

namespace tavro::test {
namespace {

constexpr const char* kClock = "TAVRO_CLOCK=2026-12-22T21:00:00,fast";

// The score file holds the finished game, the player file its caller.
void expect_game_recorded(const TempDir& dir, const std::string& user = "JOHN Q DOE") {
  std::string scores = dir.read("tavro.scr");
  EXPECT_EQ(scores.size(), 39u) << "one score record";
  EXPECT_NE(scores.find(user), std::string::npos);
  EXPECT_NE(dir.read("tavro.usr").find(user), std::string::npos);
}

TEST(Lines, ATelnetCallerOnAListeningPortPlaysAWholeGame) {
  TempDir dir;
  write_remote_node(dir.path());
  DoorProcess door({.dir = dir.path(), .env = {kClock, "TAVRO_COM1=listen:0"}});
  int port = door.wait_for_listen_port();
  ASSERT_GT(port, 0) << door.error_text();
  CallerLine caller(CallerLine::connect_local(port), true, false);
  play_short_game(caller);
  EXPECT_TRUE(caller.wait_closed()) << "the door hangs up at the end";
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
  // The door offered to echo and suppress go-ahead, and binary both ways.
  for (const char* n : {"WILL 1", "WILL 3", "WILL 0", "DO 0"}) {
    EXPECT_NE(std::find(caller.negotiations.begin(), caller.negotiations.end(), n), caller.negotiations.end()) << n;
  }
  EXPECT_NE(door.error_text().find("waiting for a caller: telnet 127.0.0.1 " + std::to_string(port)),
            std::string::npos);
  expect_game_recorded(dir);
}

TEST(Lines, StandardIoOnAPseudoTerminalIsRawForTheSessionAndPutBack) {
  TempDir dir;
  write_remote_node(dir.path());
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before;
  tcgetattr(slave, &before);
  ASSERT_TRUE(before.c_lflag & ICANON);
  DoorProcess door({.dir = dir.path(), .env = {kClock, "TAVRO_COM1=stdio"}, .stdin_fd = slave, .stdout_fd = slave});
  CallerLine caller(master, false, false);
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump() << door.error_text();
  termios during;
  tcgetattr(slave, &during);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(during.c_oflag & OPOST);
  play_short_game(caller);
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
  termios after;
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(slave);
  expect_game_recorded(dir);
}

// The caller's terminal cannot show the sysop's view; a terminal named in
// TAVRO_CONSOLE can, while the caller plays on standard I/O.
TEST(Lines, TheSysopWatchesAStandardIoSessionOnATerminalOfHisOwn) {
  TempDir dir;
  write_remote_node(dir.path());
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  DoorProcess door({.dir = dir.path(),
                    .env = {kClock, "TAVRO_COM1=stdio"},
                    .stdin_fd = slave,
                    .stdout_fd = slave,
                    .sysop_view_named = true});
  close(slave);
  CallerLine caller(master, false, false);
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump() << door.error_text();
  EXPECT_TRUE(door.wait_for_sysop("L E S T O V A N E")) << door.sysop.dump() << door.error_text();
  play_short_game(caller);
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
}

// A local session never watches a caller's line it does not use: COM1 is a
// socket whose far end is gone at once, and the session at the sysop's own
// view goes on past the nine seconds in which it used to end (the gone line
// ran the clock twenty times as fast, and the idle limit came), until the
// sysop quits.  Both ways a drop file says local, side by side.
TEST(Lines, ALocalSessionNeverWatchesALineItDoesNotUse) {
  struct Node {
    const char* what;
    bool door32;
    TempDir dir;
    std::unique_ptr<DoorProcess> door;
  } nodes[] = {{"DOOR32.SYS of comm type 0", true, {}, nullptr}, {"DOOR.SYS on COM0", false, {}, nullptr}};
  auto start = std::chrono::steady_clock::now();
  for (Node& n : nodes) {
    write_remote_node(n.dir.path());
    if (n.door32) {
      Config config;
      config.drop_file_path = "door32.sys";
      n.dir.write("tavro.cfg", config_bytes(config));
      n.dir.write("door32.sys", "0\n0\n38400\nSome BBS 2.0\n3\nJohn Doe\nNight Owl\n50\n60\n1\n2\n");
    } else {
      n.dir.write("DOOR.SYS", door_sys_text(DoorSys{}));
    }
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    close(sv[1]);  // the line's far end is gone before the door starts
    n.door = std::make_unique<DoorProcess>(DoorProcess::Launch{.dir = n.dir.path(),
                                                               .env = {kClock, "TAVRO_COM1=socket:5"},
                                                               .pass_fd = sv[0],
                                                               .pass_as = 5,
                                                               .sysop_view_named = true});
    close(sv[0]);
  }
  for (Node& n : nodes) {
    SCOPED_TRACE(n.what);
    ASSERT_TRUE(n.door->wait_for_sysop("to continue")) << n.door->sysop.dump() << n.door->error_text();
    n.door->send_sysop("\r");
    ASSERT_TRUE(n.door->wait_for_sysop("your Command? >")) << n.door->sysop.dump();
  }
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(10'500)) {
    for (Node& n : nodes) ASSERT_EQ(n.door->wait_exit(1), -2) << n.what << " ended: " << n.door->sysop.dump();
  }
  for (Node& n : nodes) {
    SCOPED_TRACE(n.what);
    n.door->send_sysop("QY");
    EXPECT_EQ(n.door->wait_exit(), 0) << n.door->sysop.dump() << n.door->error_text();
    EXPECT_EQ(n.door->error_text(), "");
  }
}

TEST(Lines, StandardIoOnPipes) {
  TempDir dir;
  write_remote_node(dir.path());
  int to_door[2], from_door[2];
  ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(from_door, O_CLOEXEC), 0);
  DoorProcess door(
      {.dir = dir.path(), .env = {kClock, "TAVRO_COM1=stdio"}, .stdin_fd = to_door[0], .stdout_fd = from_door[1]});
  close(to_door[0]);
  close(from_door[1]);
  CallerLine caller(from_door[0], to_door[1]);
  play_short_game(caller);
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
  expect_game_recorded(dir);
}

TEST(Lines, ASocketHandedOverAsADescriptor) {
  TempDir dir;
  write_remote_node(dir.path());
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  DoorProcess door({.dir = dir.path(), .env = {kClock, "TAVRO_COM1=socket:5"}, .pass_fd = sv[1], .pass_as = 5});
  close(sv[1]);
  CallerLine caller(sv[0], true, false);
  play_short_game(caller);
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
  expect_game_recorded(dir);
}

TEST(Lines, ASerialDeviceOnAPseudoTerminalPair) {
  TempDir dir;
  write_remote_node(dir.path());
  int master, slave;
  char name[64];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  // The door opens the device by its name; the test's descriptor keeps the
  // pair up until then.
  DoorProcess door({.dir = dir.path(), .env = {kClock, std::string("TAVRO_COM1=tty:") + name}});
  CallerLine caller(master, false, false);
  play_short_game(caller);
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
  close(slave);
  expect_game_recorded(dir);
}

TEST(Lines, AUtf8TerminalGetsBoxCharactersAndSendsAccentsBack) {
  TempDir dir;
  write_remote_node(dir.path());
  DoorProcess door({.dir = dir.path(), .env = {kClock, "TAVRO_COM1=listen:0,utf8"}});
  int port = door.wait_for_listen_port();
  ASSERT_GT(port, 0) << door.error_text();
  CallerLine caller(CallerLine::connect_local(port), true, true);
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump();
  // The title's frame of half blocks, as the caller's terminal shows it.
  EXPECT_TRUE(caller.screen.contains("\u2590\u2580\u2580\u2580")) << caller.screen.dump();
  EXPECT_NE(caller.received().find("\u2580"), std::string::npos);
  EXPECT_EQ(caller.received().find('\xDF'), std::string::npos) << "no raw code page byte on a UTF-8 line";
  caller.send("\r");
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  // An accented letter typed at the amount prompt comes back as the door
  // echoes it: it went in as the code page's letter and out as UTF-8 again.
  caller.send("b");
  ASSERT_TRUE(caller.wait_for("Which Item")) << caller.screen.dump();
  caller.send("1");
  ASSERT_TRUE(caller.wait_for("How many (0) > ")) << caller.screen.dump();
  caller.send("\u00e9");
  EXPECT_TRUE(caller.wait_for("How many (0) > \u00e9")) << caller.screen.dump();
  caller.send("\r");
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  play_short_game_from_prompt(caller);
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
}

}  // namespace
}  // namespace tavro::test
