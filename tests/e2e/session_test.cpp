// The session harness itself, driven by small programs that use the PC
// alone: keys beyond the BIOS buffer, machine time that costs no real time,
// the program's end and exit code, and a program that never waits.
#include "tests/support/session.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "pc/pc.h"

namespace tavro::test {
namespace {

using namespace std::chrono_literals;

void show(const char* text) {
  for (; *text; ++text) {
    pc::Regs r;
    r.set_ah(pc::dos_fn::kDisplayChar);
    r.set_dl(static_cast<std::uint8_t>(*text));
    pc::int86(pc::vec::kDos, r);
  }
}

// One key from the keyboard BIOS, polled as a door polls.
std::uint16_t poll_key() {
  for (;;) {
    pc::Regs r;
    r.set_ah(pc::keyboard_fn::kPeek);
    pc::int86(pc::vec::kKeyboard, r);
    if (!r.zero) break;
  }
  pc::Regs r;
  r.set_ah(pc::keyboard_fn::kRead);
  pc::int86(pc::vec::kKeyboard, r);
  return r.ax;
}

TEST(Session, KeysBeyondTheBiosBufferArriveInOrder) {
  const std::string typed = "The quick brown fox jumps over 13 lazy dogs!";
  std::string got;
  Session s;
  s.start([&](int, char**) {
    show("ready");
    while (got.size() < typed.size()) got += static_cast<char>(poll_key() & 0xFF);
    return 0;
  });
  ASSERT_TRUE(s.wait_for_text("ready"));
  s.type(typed);
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_EQ(got, typed);
}

TEST(Session, PausesTakeMachineTimeOnly) {
  Session s("2026-12-22T23:59:00");
  s.start([](int, char**) {
    show("start ");
    pc::delay(90'000);
    show("done");
    return 0;
  });
  auto real_start = std::chrono::steady_clock::now();
  // A wait that gives up moves the clock only as far as its own limit.
  EXPECT_NONFATAL_FAILURE(s.wait_for_text("done", 10s), "\"done\" on the screen");
  EXPECT_EQ(s.elapsed(), 10s);
  EXPECT_TRUE(s.wait_for_text("done", 2min));
  EXPECT_EQ(s.elapsed(), 90s);
  EXPECT_LT(std::chrono::steady_clock::now() - real_start, 5s);
  EXPECT_EQ(s.wait_until_exit(), 0);
}

TEST(Session, ProgramEndsThroughTerminateWithItsAtExitList) {
  Session s;
  s.write_file("IN.TXT", "abc");
  s.start(
      [](int argc, char** argv) -> int {
        pc::dos_atexit([] { show("at exit"); });
        int h = -1;
        EXPECT_EQ(pc::dos_open("in.txt", pc::open_mode::kRead, &h), 0);  // in the working folder
        char buf[8] = {};
        unsigned got = 0;
        pc::dos_read(h, buf, sizeof buf, &got);
        pc::dos_close(h);
        EXPECT_EQ(std::string(buf, got), "abc");
        EXPECT_EQ(argc, 2);
        EXPECT_STREQ(argv[1], "tavro.cfg");
        pc::dos_terminate(3);
      },
      {"tavro.cfg"});
  EXPECT_EQ(s.wait_until_exit(), 3);
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_code(), 3);
  EXPECT_EQ(s.row(0), "at exit");
}

TEST(Session, ProgramThatNeverWaitsFailsTheTest) {
  Session s;
  s.set_runaway_limit(200ms);
  Session::Program spin = [](int, char**) {
    for (;;) pc::inp(0x80);
    return 0;
  };
  EXPECT_NONFATAL_FAILURE(s.start(spin), "without waiting");
  EXPECT_FALSE(s.running());
  EXPECT_FALSE(s.exited());
}

TEST(Session, SessionLeftWaitingIsUnwoundAtItsEnd) {
  bool after_wait = false;
  {
    Session s;
    s.start([&](int, char**) {
      poll_key();
      after_wait = true;
      return 0;
    });
    s.run_for(1s);
    EXPECT_TRUE(s.running());
  }
  EXPECT_FALSE(after_wait);
}

}  // namespace
}  // namespace tavro::test
