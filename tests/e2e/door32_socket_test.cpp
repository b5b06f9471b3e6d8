// DOOR32.SYS as a BBS on Linux hands it over: the built door started with the
// caller's connected socket as descriptor 3 and a DOOR32.SYS naming it.  The
// caller plays a short game through that socket (raw: the BBS has done the
// telnet work), and a handle that is no open socket ends the start with
// exit code 1 and a message naming it.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "caller_line.h"
#include "process.h"
#include "tests/support/session.h"

namespace tavro::test {
namespace {

std::string door32_sys(int comm_type, int handle) {
  return std::to_string(comm_type) + "\n" + std::to_string(handle) +
         "\n38400\nSome BBS 2.0\n3\nJohn Doe\nNight Owl\n50\n60\n1\n2\n";
}

void write_door32_node(const TempDir& dir, int handle) {
  write_remote_node(dir.path());
  Config config;
  config.max_moves = "1";
  config.drop_file_path = "door32.sys";
  dir.write("tavro.cfg", config_bytes(config));
  dir.write("door32.sys", door32_sys(2, handle));
}

TEST(Door32Socket, CallerPlaysThroughTheHandedSocket) {
  TempDir dir;
  write_door32_node(dir, 3);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  DoorProcess::Launch launch;
  launch.dir = dir.path();
  launch.pass_fd = sv[0];
  launch.pass_as = 3;
  DoorProcess door(launch);
  close(sv[0]);
  CallerLine caller(sv[1], /*telnet=*/false, /*utf8=*/false);
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump() << door.error_text();
  caller.send("\r");
  ASSERT_TRUE(caller.wait_for("Night, your Command? >")) << caller.screen.dump();
  caller.send("qy");
  EXPECT_TRUE(caller.wait_closed());
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
  // Raw: no telnet negotiation was sent.
  EXPECT_EQ(caller.received().find("\xFF\xFB"), std::string::npos);
  EXPECT_EQ(caller.received().find("\xFF\xFD"), std::string::npos);
  std::string usr = dir.read("tavro.usr");
  EXPECT_NE(usr.find("Night Owl"), std::string::npos);
  EXPECT_EQ(dir.read("door32.sys"), door32_sys(2, 3));  // nothing written back
}

TEST(Door32Socket, HandleThatIsNoOpenSocketEndsTheStart) {
  TempDir dir;
  write_door32_node(dir, 77);
  DoorProcess::Launch launch;
  launch.dir = dir.path();
  DoorProcess door(launch);
  EXPECT_EQ(door.wait_exit(), 1);
  // One fault, one line: the refusal says why the handle is no line.
  EXPECT_EQ(door.error_text(),
            "tavro: Error opening system file - door32.sys (no line can be made of comm handle 77: descriptor 77 is "
            "not open)\n");
}

// Comm type 0 is a local session whatever line 2 and TAVRO_COM1 say (a BBS
// that writes 0 with a live socket handle): with nobody at the PC's screen
// and keyboard it is refused at once, saying what to set, and the caller's
// socket hears nothing.
TEST(Door32Socket, ALocalTypeWithoutASysopConsoleIsRefused) {
  TempDir dir;
  write_door32_node(dir, 3);
  dir.write("door32.sys", door32_sys(0, 3));
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  DoorProcess::Launch launch;
  launch.dir = dir.path();
  launch.pass_fd = sv[0];
  launch.pass_as = 3;
  launch.env = {"TAVRO_COM1=socket:3,raw"};
  DoorProcess door(launch);
  close(sv[0]);
  EXPECT_EQ(door.wait_exit(), 1);
  EXPECT_EQ(door.error_text(),
            "tavro: A local session needs the sysop at the PC's screen and keyboard: TAVRO_CONSOLE=none: run it on a "
            "terminal without that setting, or set TAVRO_CONSOLE=/dev/pts/N to show the sysop's view on another "
            "terminal\n");
  char byte = 0;
  EXPECT_EQ(::recv(sv[1], &byte, 1, MSG_DONTWAIT), 0) << "the socket is closed with nothing sent";
  close(sv[1]);
}

// A BBS that writes -1 for the handle and starts the door on a line of the
// sysop's setting: TAVRO_COM1 gives COM1 its line, and the game plays.
TEST(Door32Socket, NoHandleWithTavroCom1SetPlaysOnTheSettingsLine) {
  TempDir dir;
  write_door32_node(dir, -1);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  DoorProcess::Launch launch;
  launch.dir = dir.path();
  launch.pass_fd = sv[0];
  launch.pass_as = 3;
  launch.env = {"TAVRO_COM1=socket:3,raw"};
  DoorProcess door(launch);
  close(sv[0]);
  CallerLine caller(sv[1], /*telnet=*/false, /*utf8=*/false);
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump() << door.error_text();
  caller.send("\r");
  ASSERT_TRUE(caller.wait_for("Night, your Command? >")) << caller.screen.dump();
  caller.send("qy");
  EXPECT_TRUE(caller.wait_closed());
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
  EXPECT_EQ(door.error_text(), "");
}

}  // namespace
}  // namespace tavro::test
