// The door as BBS hosts start it, the caller's side driven through what the
// BBS puts between the caller and the door: a relay into a pseudo-terminal,
// a handed-over socket, a port the BBS listens on for the door to connect
// back, the descriptors a BBS leaves open, a terminal left in odd modes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "caller_line.h"
#include "process.h"
#include "tests/support/session.h"

namespace tavro::test {
namespace {

constexpr const char* kClock = "TAVRO_CLOCK=2026-12-22T21:00:00,fast";

// A port on 127.0.0.1 the BBS listens on; the socket is returned, the port set.
int bbs_listener(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(listen(fd, 1), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// The connection the door makes to the BBS's port, or -1 after `seconds`.
int accept_door(int listener, int seconds = 20) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, seconds * 1000) <= 0) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// A BBS that starts a socket door by listening on a local port and waiting
// for the door to connect back, with the door on a pseudo-terminal whose
// output the caller would see: the game plays over the connection, telnet
// spoken, and nothing reaches the door's standard error while the caller is
// on (here the game has something to say: its score file cannot be opened),
// so nothing of it can show on the caller's screen.  It is said after.
TEST(BbsRelay, AConnectBackSocketPlaysAndStandardErrorWaitsUntilTheCallerHasGone) {
  TempDir dir;
  write_remote_node(dir.path());
  std::filesystem::create_directory(dir.file("tavro.scr"));
  int port = 0;
  int listener = bbs_listener(port);
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  DoorProcess::Launch launch;
  launch.dir = dir.path();
  launch.env = {kClock, "TAVRO_COM1=connect:127.0.0.1:" + std::to_string(port)};
  launch.stdin_fd = slave;
  launch.stdout_fd = slave;
  launch.stdin_controls = true;
  DoorProcess door(launch);
  close(slave);
  int fd = accept_door(listener);
  ASSERT_GE(fd, 0) << door.error_text();
  CallerLine caller(fd, true, false);
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump() << door.error_text();
  caller.send("\r");
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  caller.send("l2");
  ASSERT_TRUE(caller.wait_for("Caracas", 30)) << caller.screen.dump();
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  caller.send("x");
  ASSERT_TRUE(caller.wait_for("Top Scores? (Y/n)>", 30)) << caller.screen.dump();
  ASSERT_TRUE(caller.screen.contains("Can't open file tavro.scr")) << caller.screen.dump();
  EXPECT_FALSE(door.wait_for_error("tavro.scr", 1)) << "said while the caller is on: " << door.error_text();
  EXPECT_EQ(door.error_text(), "");
  caller.send("n");
  ASSERT_TRUE(caller.wait_for("play another game?")) << caller.screen.dump();
  caller.send("n");
  EXPECT_TRUE(caller.wait_closed());
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
  EXPECT_NE(door.error_text().find("could not be written to tavro.scr"), std::string::npos) << door.error_text();
  EXPECT_NE(std::find(caller.negotiations.begin(), caller.negotiations.end(), "WILL 1"), caller.negotiations.end())
      << "telnet is spoken: the door offers to echo";
  // Nothing was drawn on the pseudo-terminal the door runs on.
  pollfd p{master, POLLIN, 0};
  std::string on_pty;
  char buf[4096];
  while (poll(&p, 1, 100) > 0) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    on_pty.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(on_pty, "");
  close(master);
  close(listener);
}

}  // namespace
}  // namespace tavro::test
