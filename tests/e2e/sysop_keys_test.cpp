// The sysop's functions belong to the local keyboard alone: a telnet caller
// on the built door sends what terminals send for F5, F8, F10 and Alt-X, a
// NUL and each key's scan code, and the telnet commands Interrupt Process,
// Break, Abort Output and Are You There; no chat, shell or send-back
// follows, and the caller goes on to quit the game as usual.
// Linux only (a telnet caller); on Windows the sysop's keys come only from
// the console (tests/host/win32/console_keys_test.cpp), never the line.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "caller_line.h"
#include "process.h"

namespace tavro::test {
namespace {

TEST(SysopKeys, NothingFromATelnetCallerReachesTheSysopsFunctions) {
  TempDir dir;
  write_remote_node(dir.path());
  dir.write("shell.sh", "#!/bin/sh\necho ran > \"$0.ran\"\n");
  chmod(dir.file("shell.sh").c_str(), 0700);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  DoorProcess::Launch launch;
  launch.dir = dir.path();
  // The fast clock: the game's pause after each key that is no command
  // costs no time.
  launch.env = {"TAVRO_CLOCK=2026-12-22T21:00:00,fast", "TAVRO_COM1=socket:3", "COMSPEC=" + dir.file("shell.sh"),
                "TAVRO_CONSOLE=none"};
  launch.pass_fd = sv[0];
  launch.pass_as = 3;
  DoorProcess door(launch);
  close(sv[0]);
  CallerLine caller(sv[1], /*telnet=*/true, /*utf8=*/false);
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump() << door.error_text();
  caller.send("\r");
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();

  caller.send("\x1b[15~\x1b[19~\x1b[21~\x1bx\x1bOR");
  caller.send(std::string("\0\x3f\0\x42\0\x44\0\x2d", 8));
  caller.send_raw("\xff\xf4\xff\xf3\xff\xf5\xff\xf6");  // IAC IP, BRK, AO, AYT
  caller.send("qy");
  EXPECT_TRUE(caller.wait_closed(120)) << caller.screen.dump();
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();

  for (const char* text : {"Sysop chat active", "Sysop has exited to DOS", "Sysop has requested your return"}) {
    EXPECT_EQ(caller.received().find(text), std::string::npos) << text;
  }
  struct stat st;
  EXPECT_NE(stat(dir.file("shell.sh.ran").c_str(), &st), 0) << "the shell ran";
  // The game's own quit ended the session: the player was recorded.
  EXPECT_NE(dir.read("tavro.usr").find("JOHN Q DOE"), std::string::npos);
}

}  // namespace
}  // namespace tavro::test
