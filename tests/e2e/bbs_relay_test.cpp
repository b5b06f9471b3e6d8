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

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "caller_line.h"
#include "process.h"
#include "tests/support/session.h"

namespace tavro::test {
namespace {

constexpr const char* kClock = "TAVRO_CLOCK=2026-12-22T21:00:00,fast";

// How many times `text` is in `within`.
int count_of(const std::string& within, const std::string& text) {
  int n = 0;
  for (auto at = within.find(text); at != std::string::npos; at = within.find(text, at + 1)) ++n;
  return n;
}

// From the title to the first command prompt, a deposit of 47 typed at the
// bank's prompt with Enter as `enter` each time, then the rest of a short
// game.  Each key must echo once, and Enter's second byte (LF or NUL) must
// be no key: at the command prompt it would be "Try Again!!" and the next
// key lost.
void play_with_enter(CallerLine& caller, const std::string& enter) {
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump();
  caller.send(enter);
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  caller.send("d");
  ASSERT_TRUE(caller.wait_for("How much, JOHN? ")) << caller.screen.dump();
  caller.send("47");
  ASSERT_TRUE(caller.wait_for("How much, JOHN? 47")) << caller.screen.dump();
  EXPECT_FALSE(caller.screen.contains("4477")) << "echoed twice\n" << caller.screen.dump();
  caller.send(enter);
  ASSERT_TRUE(caller.wait_for("BANK ACCT            47")) << caller.screen.dump();
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  play_short_game_from_prompt(caller);
  EXPECT_EQ(caller.received().find("Try Again"), std::string::npos) << "a stray key";
}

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

void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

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
  EXPECT_EQ(count_of(caller.received(), "Try Again!!"), kStrayKeys);
  play_short_game_from_prompt(caller);
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
  EXPECT_EQ(caller.received().find("Keyboard Timeout"), std::string::npos) << "no idle hang-up";
}

INSTANTIATE_TEST_SUITE_P(Lines, PastedInput,
                         ::testing::Values(PasteCase{"TelnetUart", PasteLine::kTelnet, false},
                                           PasteCase{"RawSocketUart", PasteLine::kRawSocket, false},
                                           PasteCase{"TelnetFossil", PasteLine::kTelnet, true},
                                           PasteCase{"RawSocketFossil", PasteLine::kRawSocket, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A BBS that runs its doors on a pseudo-terminal (forkpty: the door leads a
// session whose controlling terminal is the pty) relays its telnet caller's
// keys into the master.  A relay that speaks no telnet passes the client's
// CR NUL on as it came; another turns each CR into CR LF.  Either way the
// caller's Enter is one Enter, the view never shows on the caller's side,
// and each key echoes once.
struct RelayCase {
  const char* name;
  std::string client_enter;  // what the caller's client sends for Enter
  bool crlf;                 // the relay turns CR into CR LF
};

void PrintTo(const RelayCase& c, std::ostream* os) { *os << c.name; }

class ThroughARelay : public ::testing::TestWithParam<RelayCase> {};

TEST_P(ThroughARelay, TheWholeGamePlaysWithEnterAsOneKeyAndNoView) {
  TempDir dir;
  write_remote_node(dir.path());
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int keys[2];
  ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
  DoorProcess::Launch launch;
  launch.dir = dir.path();
  launch.env = {kClock, "TAVRO_COM1=stdio"};
  launch.stdin_fd = slave;
  launch.stdout_fd = slave;
  launch.stdin_controls = true;
  DoorProcess door(launch);
  close(slave);
  // The relay: the caller's keys as the BBS passes them into the master.
  bool crlf = GetParam().crlf;
  std::thread relay([from = keys[0], master, crlf] {
    char buf[256];
    for (;;) {
      ssize_t n = read(from, buf, sizeof buf);
      if (n <= 0) break;
      std::string out;
      for (ssize_t i = 0; i < n; ++i) {
        out += buf[i];
        if (crlf && buf[i] == '\r') out += '\n';
      }
      if (write(master, out.data(), out.size()) < 0) break;
    }
    close(from);
  });
  {
    CallerLine caller(dup(master), keys[1]);
    play_with_enter(caller, GetParam().client_enter);
    EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
    const std::string& seen = caller.received();
    EXPECT_EQ(seen.find("\x1b[?1049h"), std::string::npos) << "no view on the alternate screen";
    EXPECT_EQ(seen.find("\xe2\x95"), std::string::npos) << "no view's box drawing";
  }
  relay.join();
  close(master);
  EXPECT_NE(dir.read("tavro.usr").find("JOHN Q DOE"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Relays, ThroughARelay,
                         ::testing::Values(RelayCase{"ALoneCr", "\r", false},
                                           RelayCase{"TheClientsCrNulPassedOn", std::string("\r\0", 2), false},
                                           RelayCase{"CrTurnedIntoCrLf", "\r", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A socket the BBS hands over in DOOR32.SYS is raw: the BBS did the telnet
// work and passes its client's CR NUL on.
TEST(BbsRelay, AHandedOverRawSocketTakesCrNulAsOneEnter) {
  TempDir dir;
  write_remote_node(dir.path());
  Config config;
  config.max_moves = "1";
  config.drop_file_path = "door32.sys";
  dir.write("tavro.cfg", config_bytes(config));
  dir.write("door32.sys", "2\n3\n38400\nSome BBS 2.0\n3\nJohn Doe\nJOHN Q DOE\n50\n60\n1\n2\n");
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  DoorProcess door({.dir = dir.path(), .env = {kClock}, .pass_fd = sv[0]});
  close(sv[0]);
  CallerLine caller(sv[1], false, false);
  play_with_enter(caller, std::string("\r\0", 2));
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
}

// Backspace from today's terminals is DEL: 123, DEL twice, 00 is 100.
TEST(BbsRelay, AHandedOverRawSocketTakesDelAsBackspace) {
  TempDir dir;
  write_remote_node(dir.path());
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  DoorProcess door({.dir = dir.path(), .env = {kClock, "TAVRO_COM1=socket:3,raw"}, .pass_fd = sv[0]});
  close(sv[0]);
  CallerLine caller(sv[1], false, false);
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump();
  caller.send(std::string("\r\0", 2));
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  caller.send("d");
  ASSERT_TRUE(caller.wait_for("How much, JOHN? ")) << caller.screen.dump();
  caller.send(
      std::string("123\x7f\x7f"
                  "00\r\0",
                  9));
  ASSERT_TRUE(caller.wait_for("BANK ACCT           100")) << caller.screen.dump();
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  play_short_game_from_prompt(caller);
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
}

// A BBS leaves its own descriptors open in the door: another node's socket,
// the node's lock file with the BBS's lock on it.  The door plays on its own
// line and leaves them as they were: nothing read or written, the socket
// not shut down and its mode unchanged, the lock still held.
TEST(BbsRelay, DescriptorsInheritedFromTheBbsAreLeftAlone) {
  TempDir dir;
  write_remote_node(dir.path());
  int line[2], other[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
  ASSERT_EQ(write(other[1], "another node", 12), 12);
  int flags = fcntl(other[0], F_GETFL);
  dir.write("node1.lck", "BBS node 1\n");
  int lock = open(dir.file("node1.lck").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  DoorProcess door({.dir = dir.path(),
                    .env = {kClock, "TAVRO_COM1=socket:3,raw"},
                    .pass_fd = line[0],
                    .more_fds = {{other[0], 4}, {lock, 5}}});
  close(line[0]);
  CallerLine caller(line[1], false, false);
  play_short_game(caller);
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();

  EXPECT_EQ(fcntl(other[0], F_GETFL), flags) << "the socket's mode is the BBS's";
  char buf[64];
  EXPECT_EQ(read(other[0], buf, sizeof buf), 12) << "nothing read from the other socket";
  EXPECT_EQ(std::string(buf, 12), "another node");
  int peek = fcntl(other[1], F_GETFL);
  fcntl(other[1], F_SETFL, peek | O_NONBLOCK);
  EXPECT_EQ(read(other[1], buf, sizeof buf), -1) << "nothing written to it";
  EXPECT_EQ(write(other[1], "x", 1), 1) << "not shut down";
  EXPECT_EQ(dir.read("node1.lck"), "BBS node 1\n");
  int second = open(dir.file("node1.lck").c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_NE(flock(second, LOCK_EX | LOCK_NB), 0) << "the BBS's lock is still held";
  close(second);
  close(lock);
  close(other[0]);
  close(other[1]);
}

// A pseudo-terminal left in cooked mode with control characters of its own
// (interrupt on Ctrl-D, start on Ctrl-C): in the session they are keys like
// any other, no signal and no flow control, and the modes come back after.
TEST(BbsRelay, APtyInCookedModeWithOddControlCharactersPassesThemAsKeys) {
  TempDir dir;
  write_remote_node(dir.path());
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios modes{};
  ASSERT_EQ(tcgetattr(slave, &modes), 0);
  modes.c_lflag |= ICANON | ISIG | ECHO;
  modes.c_iflag |= IXON | ICRNL;
  modes.c_cc[VINTR] = 0x04;   // Ctrl-D
  modes.c_cc[VSTART] = 0x03;  // Ctrl-C
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &modes), 0);
  DoorProcess::Launch launch;
  launch.dir = dir.path();
  launch.env = {kClock, "TAVRO_COM1=stdio"};
  launch.stdin_fd = slave;
  launch.stdout_fd = slave;
  launch.stdin_controls = true;
  DoorProcess door(launch);
  {
    CallerLine caller(dup(master), dup(master));
    ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump() << door.error_text();
    caller.send("\r");
    ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
    caller.send("\x04\x03");
    play_short_game_from_prompt(caller);
    EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
    EXPECT_EQ(count_of(caller.received(), "Try Again!!"), 2) << "both were keys";
  }
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_cc[VINTR], 0x04);
  EXPECT_EQ(after.c_cc[VSTART], 0x03);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ISIG);
  EXPECT_TRUE(after.c_iflag & IXON);
  close(slave);
  close(master);
  EXPECT_NE(dir.read("tavro.usr").find("JOHN Q DOE"), std::string::npos) << "the game played on to its end";
}

}  // namespace
}  // namespace tavro::test
