// The built tavro told to end by a BBS's signals at the waits that used to
// outlast them: a wait for another node's lock, and listen:'s wait for a
// caller.  Each ends within a second, in order, and says why.
// POSIX only (signals); on Windows the console's Ctrl-C, Ctrl-Break and
// close come to programs/win32/run_program.cpp's Ctrl handler, not tried
// under wine.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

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
    DoorProcess door({.dir = dir.path(),
                      .env = {kClock, "TAVRO_COM1=stdio,raw"},
                      .stdin_fd = sv[1],
                      .stdout_fd = sv[1]});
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
