// The session harness's caller: a line on a COM port, driven by small
// programs that talk to it through the FOSSIL driver or the UART's registers.
// What the caller sees is read off its terminal; what it types wakes the
// program at once; its modem lines and a slow line reach the program.
#include <gtest/gtest.h>

#include <string>

#include "pc/pc.h"
#include "tests/support/session.h"

namespace tavro::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint16_t kThr = 0, kMcr = 4, kLsr = 5, kMsr = 6;  // UART registers
constexpr std::uint8_t kLsrDr = 0x01, kLsrThre = 0x20;
constexpr std::uint8_t kMsrCts = 0x10, kMsrDcd = 0x80;

void show(const std::string& text) {
  for (char c : text) {
    pc::Regs r;
    r.set_ah(0x02);  // DOS display character
    r.set_dl(static_cast<std::uint8_t>(c));
    pc::int86(0x21, r);
  }
}

// An idle poll of the keyboard, as a door's key loop makes between looks at
// the line; a few of them in a row put the machine to sleep in the host.
void idle() {
  pc::Regs r;
  r.set_ah(0x01);
  pc::int86(0x16, r);
}

std::uint16_t fossil(std::uint8_t fn, std::uint8_t al = 0) {
  pc::Regs r;
  r.set_ah(fn);
  r.set_al(al);
  r.dx = 0;  // COM1
  pc::int86(0x14, r);
  return r.ax;
}

void fossil_send(const std::string& text) {
  for (char c : text) fossil(0x01, static_cast<std::uint8_t>(c));
}

// The next byte from the caller, or -1 when the carrier goes first.
int fossil_getc() {
  for (;;) {
    if (fossil(0x0C) != 0xFFFF) return fossil(0x02) & 0xFF;
    if (!(fossil(0x03) & kMsrDcd)) return -1;
    idle();
  }
}

void uart_send(const std::string& text) {
  for (char c : text) {
    while (!(pc::inp(kCom1 + kLsr) & kLsrThre)) idle();
    pc::outp(kCom1 + kThr, static_cast<std::uint8_t>(c));
  }
}

TEST(SessionCaller, SeesTheProgramsOutputAndTypesBack) {
  Session s;
  s.connect_caller(1);
  s.start([](int, char**) {
    if (fossil(0x1C) != 0x1954) return 1;
    fossil_send("\x1b[2J\x1b[1;1HWelcome \xB0\xB0 \x1b[1;33myellow\x1b[0m\r\nName? ");
    std::string name;
    for (int c; (c = fossil_getc()) >= 0 && c != '\r';) name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    fossil_send("\r\nHello, " + name + "\r\n");
    fossil(0x08);
    fossil(0x1D);
    return 0;
  });
  ASSERT_TRUE(s.wait_for_caller_text("Name?"));
  EXPECT_EQ(s.caller().row(0), "Welcome \u2591\u2591 yellow");  // code page 437 shown as Unicode
  EXPECT_EQ(s.caller().screen().cell(0, 12).pc_attr(), 0x0E);
  auto before = s.elapsed();
  s.caller().type("ada\r");
  ASSERT_TRUE(s.wait_for_caller_text("Hello, ADA"));
  EXPECT_EQ(s.elapsed(), before);  // the typed bytes woke the program at once
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_TRUE(s.caller().dtr());
  EXPECT_TRUE(s.caller().rts());
}

TEST(SessionCaller, SlowCallerHoldsTheOutputBackAndLosesNothing) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += static_cast<char>('!' + i % 90);
  Session s;
  s.connect_caller(1);
  s.caller().set_slow(64);
  s.start([&](int, char**) {
    uart_send(text);
    return 0;
  });
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_EQ(s.caller().received(), text);
  // 64 bytes a wait, and the program waited at each timer tick.
  EXPECT_GE(s.caller().writes(), 5000u / 64);
  EXPECT_GE(s.elapsed(), 70s / 18);
}

TEST(SessionCaller, FullScreenReachesTheCallerInOneWrite) {
  std::string screen = "\x1b[2J";
  for (int row = 1; row <= 24; ++row) screen += "\x1b[" + std::to_string(row) + ";1H" + std::string(79, 'x');
  Session s;
  s.connect_caller(1);
  s.start([&](int, char**) {
    uart_send(screen);
    for (;;) idle();
    return 0;
  });
  s.run_for(1s);
  EXPECT_EQ(s.caller().received(), screen);
  EXPECT_EQ(s.caller().writes(), 1u);
}

TEST(SessionCaller, ModemLinesReachTheProgramAndComeBack) {
  Session s;
  s.connect_caller(1);
  s.start([](int, char**) {
    bool cts_said = false;
    for (;;) {
      std::uint8_t msr = pc::inp(kCom1 + kMsr);
      if (!(msr & kMsrCts) && !cts_said) {
        show("CTS low ");
        pc::outp(kCom1 + kMcr, 0x09);  // RTS down, DTR and OUT2 kept
        cts_said = true;
      }
      if (!(msr & kMsrDcd)) break;
      idle();
    }
    show("carrier gone");
    pc::outp(kCom1 + kMcr, 0x00);
    return 0;
  });
  s.run_for(1s);
  EXPECT_TRUE(s.caller().rts());
  s.caller().set_cts(false);
  ASSERT_TRUE(s.wait_for_text("CTS low", 1ms));  // at once, not at the next tick
  EXPECT_FALSE(s.caller().rts());
  EXPECT_TRUE(s.caller().dtr());
  s.caller().hang_up();
  ASSERT_TRUE(s.wait_for_text("carrier gone", 1ms));
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_FALSE(s.caller().dtr());
  EXPECT_FALSE(s.caller().on_line());
}

TEST(SessionCaller, CallerBytesWaitForTheUartToTakeThem) {
  Session s;
  s.connect_caller(1);
  std::string got;
  s.start([&](int, char**) {
    show("ready");
    while (got.size() < 40) {
      if (pc::inp(kCom1 + kLsr) & kLsrDr) {
        got += static_cast<char>(pc::inp(kCom1 + kThr));
      } else {
        idle();
      }
    }
    return 0;
  });
  ASSERT_TRUE(s.wait_for_text("ready"));
  std::string typed = "0123456789abcdefghijklmnopqrstuvwxyz!?.,";
  s.caller().type(typed);
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_EQ(got, typed);  // one byte at a time through RBR, none lost
  EXPECT_EQ(s.caller().unread(), 0u);
}

TEST(SessionCaller, WiredToTheDropFilesPortUnlessChosen) {
  struct Case {
    int drop_file_port;
    int chosen;  // -1: not chosen
    int wired;
  } cases[] = {{1, -1, 1}, {4, -1, 4}, {0, -1, 0}, {2, 3, 3}, {2, 0, 0}};
  for (const Case& c : cases) {
    Session s;
    if (c.chosen >= 0) s.connect_caller(c.chosen);
    DoorSys d;
    d.com_port = c.drop_file_port;
    s.write_door_sys(d);
    EXPECT_EQ(s.caller_port(), c.wired) << c.drop_file_port << " " << c.chosen;
  }
}

TEST(SessionCaller, WithoutAResidentFossilNothingAnswers) {
  Session s;
  s.set_fossil(false);
  s.start([](int, char**) { return fossil(0x1C) == 0x1954 ? 1 : 0; });
  EXPECT_EQ(s.wait_until_exit(), 0);
}

}  // namespace
}  // namespace tavro::test
