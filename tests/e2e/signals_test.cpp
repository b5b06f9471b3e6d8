// The built tavro told to end by a BBS's signals at the waits that used to
// outlast them: a wait for another node's lock, listen:'s wait for a
// caller, connect:'s wait for the BBS to answer, and the end of a game
// while another node holds the score file.  Each ends within a second, in
// order, and says why.
// POSIX only (signals); on Windows the console's Ctrl-C, Ctrl-Break and
// close come to programs/win32/run_program.cpp's Ctrl handler, not tried
// under wine.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include <netinet/in.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "caller_line.h"
#include "process.h"
#include "tests/support/session.h"

namespace {

using namespace tavro::test;
using Clock = std::chrono::steady_clock;

constexpr const char* kClock = "TAVRO_CLOCK=2026-12-22T21:00:00,fast";

struct Case {
  const char* name;
  int sig;
};

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Another node holds tavro.usr while this one admits its caller: the
// signal ends the lock wait, the caller is sent back as for a lock held too
// long, and the sysop reads why on standard error.
TEST(Signals, ALockWaitAtAdmissionEndsWithinASecond) {
  for (Case c : {Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}, Case{"SIGINT", SIGINT}}) {
    TempDir dir;
    write_remote_node(dir.path());
    int other = ::open(dir.file("tavro.usr").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    DoorProcess door(
        {.dir = dir.path(), .env = {kClock, "TAVRO_COM1=stdio,raw"}, .stdin_fd = sv[1], .stdout_fd = sv[1]});
    ::close(sv[1]);
    // Past the title screen's key, into the wait for the player file.
    ASSERT_EQ(::write(sv[0], "  ", 2), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Clock::time_point told = Clock::now();
    ::kill(door.pid(), c.sig);
    EXPECT_EQ(door.wait_exit(10), 0) << c.name << ": " << door.error_text();
    EXPECT_LT(ms_since(told), 1000) << c.name;
    EXPECT_NE(door.error_text().find("tavro.usr was held locked by another node"), std::string::npos)
        << c.name << ": " << door.error_text();
    ::close(sv[0]);
    ::close(other);
  }
}

TEST(Signals, TheWaitForAListeningPortsCallerEndsWithExitCodeOne) {
  for (Case c : {Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}, Case{"SIGINT", SIGINT}}) {
    TempDir dir;
    write_remote_node(dir.path());
    DoorProcess door({.dir = dir.path(), .env = {kClock, "TAVRO_COM1=listen:0"}});
    ASSERT_GT(door.wait_for_listen_port(), 0) << door.error_text();
    Clock::time_point told = Clock::now();
    ::kill(door.pid(), c.sig);
    EXPECT_EQ(door.wait_exit(10), 1) << c.name << ": " << door.error_text();
    EXPECT_LT(ms_since(told), 1000) << c.name;
    EXPECT_NE(door.error_text().find(std::string(c.name) + " came while waiting for a caller"), std::string::npos)
        << door.error_text();
  }
}

// A port on 127.0.0.1 that never answers: its queue is full (one
// connection made and never taken), so the system drops every further
// attempt's first packet, as for a BBS that hangs.
class SilentPort {
 public:
  SilentPort() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(filler_, reinterpret_cast<sockaddr*>(&a), len) != 0) port_ = 0;
  }
  ~SilentPort() {
    ::close(filler_);
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

// True once some socket on this machine waits for `port` on 127.0.0.1 to
// answer (the system's table of connections shows it in SYN_SENT).
bool connect_pending(int port, int seconds) {
  char want[32];
  std::snprintf(want, sizeof want, "0100007F:%04X 02", port);
  Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) {
    std::ifstream table("/proc/net/tcp");
    for (std::string row; std::getline(table, row);) {
      if (row.find(want) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// connect: to a BBS that never answers, or whose name the name server never
// answers for: a signal ends the wait within a second, with exit code 1 and
// the signal named, as listen:'s wait does.
TEST(Signals, ConnectsWaitForTheBbsEndsWithExitCodeOne) {
  SilentPort silent;
  ASSERT_GT(silent.port(), 0);
  const std::string port = std::to_string(silent.port());
  struct Wait {
    const char* what;
    std::vector<std::string> env;
    std::string said;
  };
  const Wait waits[] = {
      {"an address that never answers",
       {"TAVRO_COM1=connect:127.0.0.1:" + port},
       " came while connecting to 127.0.0.1 port " + port},
      {"a name server that never answers",
       {"TAVRO_COM1=connect:bbs.invalid:" + port, std::string("LD_PRELOAD=") + TAVRO_SILENT_RESOLVER,
        "ASAN_OPTIONS=verify_asan_link_order=0"},
       " came while looking up the address bbs.invalid"},
  };
  for (const Wait& w : waits) {
    for (Case c : {Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}, Case{"SIGINT", SIGINT}}) {
      SCOPED_TRACE(std::string(w.what) + ", " + c.name);
      TempDir dir;
      write_remote_node(dir.path());
      std::vector<std::string> env = w.env;
      env.push_back(kClock);
      DoorProcess door({.dir = dir.path(), .env = env});
      if (w.said.find("looking up") != std::string::npos) {
        ASSERT_TRUE(door.wait_for_error("silent resolver: asked")) << door.error_text();
      } else {
        ASSERT_TRUE(connect_pending(silent.port(), 20));
      }
      Clock::time_point told = Clock::now();
      ::kill(door.pid(), c.sig);
      EXPECT_EQ(door.wait_exit(15), 1) << door.error_text();
      EXPECT_LT(ms_since(told), 1000);
      EXPECT_NE(door.error_text().find(c.name + w.said), std::string::npos) << door.error_text();
    }
  }
}

// Told to end at the key after a game's last move while another node
// holds tavro.scr: the score's lock wait gives up, and neither the pause of
// its failure nor the bulletins' wait and pause hold the door past the
// second; the sysop reads which score was lost.
TEST(Signals, TheEndOfAGameWhileAnotherNodeHoldsTheScoresEndsWithinASecond) {
  for (Case c : {Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_remote_node(dir.path());
    dir.write("tavro.scr", "");
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    // Pauses as long as a caller sees them.
    DoorProcess door({.dir = dir.path(),
                      .env = {"TAVRO_CLOCK=2026-12-22T21:00:00", "TAVRO_COM1=stdio,raw"},
                      .stdin_fd = sv[1],
                      .stdout_fd = sv[1]});
    ::close(sv[1]);
    CallerLine caller(sv[0], false, false);
    ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump();
    caller.send("\r");
    ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
    // The other node comes after the start has read the list.
    int other = ::open(dir.file("tavro.scr").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    caller.send("l2");
    ASSERT_TRUE(caller.wait_for("REMAINING MOVES:       0")) << caller.screen.dump();
    Clock::time_point told = Clock::now();
    ::kill(door.pid(), c.sig);
    EXPECT_EQ(door.wait_exit(15), 0) << door.error_text();
    EXPECT_LT(ms_since(told), 1000);
    EXPECT_NE(door.error_text().find("could not be written to tavro.scr"), std::string::npos) << door.error_text();
    ::close(other);
  }
}

// A caller who has stopped reading in the middle of a long output (the
// instructions, unpaged, into a full pipe): told to end, the door gives what
// it still holds only a moment, not the two seconds a caller still there
// would get.
TEST(Signals, ACallerWhoStoppedReadingHoldsNoNodeOnceToldToEnd) {
  TempDir dir;
  write_remote_node(dir.path());
  DoorSys door_sys;
  door_sys.com_port = 1;
  door_sys.page_length = 0;  // no More prompt: the file goes out whole
  dir.write("DOOR.SYS", door_sys_text(door_sys));
  int to_door[2], from_door[2];
  ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(from_door, O_CLOEXEC), 0);
  ASSERT_GT(fcntl(from_door[1], F_SETPIPE_SZ, 4096), 0);
  DoorProcess door(
      {.dir = dir.path(), .env = {kClock, "TAVRO_COM1=stdio"}, .stdin_fd = to_door[0], .stdout_fd = from_door[1]});
  ::close(to_door[0]);
  ::close(from_door[1]);
  {
    CallerLine caller(from_door[0], to_door[1]);
    ASSERT_TRUE(caller.wait_for("to continue")) << door.error_text();
    caller.send("\r");
    ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
    caller.send("I");
    // The caller reads no more; the door fills the pipe and waits for room.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Clock::time_point told = Clock::now();
    ::kill(door.pid(), SIGTERM);
    EXPECT_EQ(door.wait_exit(10), 0) << door.error_text();
    EXPECT_LT(ms_since(told), 1000);
  }
}

}  // namespace
