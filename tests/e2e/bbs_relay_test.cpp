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

// A paste far larger than the door's receive ring (128 bytes, RTS down at
// 96; the FOSSIL's 1024) while the game takes one key at a time: the bytes
// wait on the line, in order, and every one of them is handled.  The paste
// is 300 keys no command has, each answered with "Try Again!!" and a
// pause, then a deposit of 100 with 5000 pairs of a digit and a Backspace
// after it, so any byte lost, doubled or out of order changes the count or
// the amount; the keys after it must reach the game too, and the idle
// limit must not end the session while the paste waits.
enum class PasteLine { kTelnet, kRawSocket };

struct PasteCase {
  const char* name;
  PasteLine line;
  bool fossil;
};

class PastedInput : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PastedInput, EveryByteOfATenKilobytePasteIsHandledInOrder) {
  TempDir dir;
  write_remote_node(dir.path());
  DoorProcess::Launch launch;
  launch.dir = dir.path();
  launch.env = {kClock};
  if (GetParam().fossil) launch.args = {"tavro.cfg", "PORT:F:1"};
  int door_end = -1, caller_end = -1;
  if (GetParam().line == PasteLine::kTelnet) {
    launch.env.push_back("TAVRO_COM1=listen:0");
  } else {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    door_end = sv[0];
    caller_end = sv[1];
    launch.pass_fd = door_end;
    launch.env.push_back("TAVRO_COM1=socket:3,raw");
  }
  DoorProcess door(launch);
  if (door_end >= 0) close(door_end);
  if (GetParam().line == PasteLine::kTelnet) {
    int port = door.wait_for_listen_port();
    ASSERT_NE(port, 0) << door.error_text();
    caller_end = CallerLine::connect_local(port);
    ASSERT_GE(caller_end, 0);
  }
  CallerLine caller(caller_end, GetParam().line == PasteLine::kTelnet, false);
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump() << door.error_text();
  caller.send("\r");
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  // First keys no command has: each is "Try Again!!" and a pause, while
  // the rest of the paste comes in faster than the game takes it.
  constexpr int kStrayKeys = 300;
  std::string paste(kStrayKeys, 'z');
  paste += "d100";
  for (int i = 0; i < 5000; ++i) paste += std::string(1, static_cast<char>('1' + i % 9)) + "\b";
  paste += "\r";
  ASSERT_GE(paste.size(), 10'000u);
  caller.send(paste);
  ASSERT_TRUE(caller.wait_for("your Command? >", 60)) << caller.screen.dump();
  ASSERT_TRUE(caller.wait_for("BANK ACCT           100", 20)) << caller.screen.dump();
  EXPECT_TRUE(caller.screen.contains("CASH                400")) << caller.screen.dump();
  int tries = 0;
  for (auto at = caller.received().find("Try Again!!"); at != std::string::npos;
       at = caller.received().find("Try Again!!", at + 1)) {
    ++tries;
  }
  EXPECT_EQ(tries, kStrayKeys);
  play_short_game_from_prompt(caller);
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
  EXPECT_EQ(caller.received().find("Keyboard Timeout"), std::string::npos) << "no idle hang-up";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PastedInput,
    ::testing::Values(PasteCase{"TelnetUart", PasteLine::kTelnet, false},
                      PasteCase{"RawSocketUart", PasteLine::kRawSocket, false},
                      PasteCase{"TelnetFossil", PasteLine::kTelnet, true},
                      PasteCase{"RawSocketFossil", PasteLine::kRawSocket, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavro::test
