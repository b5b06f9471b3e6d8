// The door's serial drivers on the PC's own UART and FOSSIL, with a scripted
// line on COM1: bytes both ways, the caller's flow control (Ctrl-S, Ctrl-K,
// RTS at the receive ring's high-water mark), the full transmit ring, CTS
// held low, no carrier at the start, and the line, the 8259 and the vectors
// left as they were found.
#include "door/serial.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "door/hooks.h"
#include "door/port_argument.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "door/timer.h"
#include "door/uart_driver.h"
#include "tests/door/door_pc.h"
#include "tests/support/script_line.h"

using namespace door;

namespace {

using door_test::DoorPc;

using tavro::test::ScriptLine;

enum class Driver { uart, fossil };

std::string name_of(const ::testing::TestParamInfo<Driver>& info) {
  return info.param == Driver::uart ? "Uart" : "Fossil";
}

// A session that is not local, on COM1, through the driver under test, with
// the four hooks and the line open.
class SerialLine : public ::testing::TestWithParam<Driver> {
 protected:
  void SetUp() override { pc.m.attach_line(1, &line); }
  void TearDown() override {
    if (door::state.hooks.installed) door_line_close();
    pc.m.attach_line(1, nullptr);
  }

  void open() {
    door::state.session.local_session = 0;
    door::state.session.port = 1;
    door::state.session.minutes_left = 60;
    door_time_string(door::state.session.start_time);
    if (GetParam() == Driver::fossil) {
      ASSERT_EQ(parse_port_argument("PORT:F:1"), door_ok);
    }
    door_line_open(door::state.session.port);
  }
  bool uart() const { return GetParam() == Driver::uart; }
  // Lets machine time pass (the UART's interrupts and the line work meanwhile).
  static void wait_ms(unsigned ms) { pc::delay(ms); }
  // Everything the caller has typed that reaches the door as keys.
  static std::string keys() {
    std::string out;
    for (int i = 0; i < 1000; ++i) {
      DoorKey k = door_poll_remote_key();
      if (k) out += static_cast<char>(k);
      if (comm_rx_count() == 0) break;
    }
    return out;
  }

  ScriptLine line;
  DoorPc pc;
};

TEST_P(SerialLine, BytesGoBothWays) {
  open();
  ASSERT_EQ(door::state.serial.port_open, 1);
  comm_puts("Welcome, caller\r\n");
  comm_putc('!');
  wait_ms(10);
  EXPECT_EQ(line.output, "Welcome, caller\r\n!");
  line.input = "B2\r";
  wait_ms(10);
  EXPECT_NE(comm_rx_count(), 0);
  EXPECT_EQ(keys(), "B2\r");
  EXPECT_EQ(comm_rx_count(), 0);
  if (uart()) {
    EXPECT_EQ(comm_getc(), 0) << "nothing waits";
  }
  EXPECT_TRUE(line.dtr);
  EXPECT_TRUE(line.rts);
}

// The carrier and the line status as the modem's lines stand: CTS low is
// 1 ("FLOW"), no carrier is 3.
TEST_P(SerialLine, CarrierAndLineStatusFollowTheModem) {
  open();
  EXPECT_NE(comm_carrier(), 0);
  EXPECT_EQ(comm_line_status(), 0);
  EXPECT_EQ(door::state.serial.dcd_on, 1);
  EXPECT_EQ(door::state.serial.dsr_on, 1);
  line.status = pc::backend::modem::kDcd | pc::backend::modem::kDsr;  // CTS low
  wait_ms(1);
  EXPECT_EQ(comm_line_status(), 1);
  EXPECT_EQ(door::state.serial.cts_low, 1);
  line.status = pc::backend::modem::kCts;
  wait_ms(1);
  EXPECT_EQ(comm_carrier(), 0);
  EXPECT_EQ(comm_line_status(), 3);
  EXPECT_EQ(door::state.serial.dcd_on, 0);
}

// The caller's Ctrl-S stops output between two bytes; the next key starts it
// again and is used up.
TEST_P(SerialLine, CtrlSStopsOutputAndTheNextKeyResumes) {
  if (!uart()) GTEST_SKIP() << "the FOSSIL driver does its own flow control";
  open();
  std::string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char>('A' + i % 26);
  line.room = 20;
  comm_puts(text.c_str());
  line.input = "\x13";  // Ctrl-S
  wait_ms(10);
  EXPECT_EQ(door::state.serial.tx_paused, 1);
  line.room = ScriptLine::kUnlimited;
  wait_ms(50);
  std::size_t stopped_at = line.output.size();
  EXPECT_LT(stopped_at, text.size());
  EXPECT_EQ(line.output, text.substr(0, stopped_at)) << "whole bytes, in order";
  wait_ms(500);
  EXPECT_EQ(line.output.size(), stopped_at) << "nothing more while stopped";

  line.input = "Y";
  wait_ms(10);
  EXPECT_EQ(line.output, text);
  EXPECT_EQ(keys(), "") << "the key that resumed output is no key for the door";
  line.input = "N";
  wait_ms(10);
  EXPECT_EQ(keys(), "N");
}

pc::Handler g_uart_handler = nullptr;
int g_uart_interrupts = 0;
void counting_uart_handler(pc::Regs& r) {
  ++g_uart_interrupts;
  g_uart_handler(r);
}

// A string takes the ring in one go and starts the transmitter once: the
// UART's interrupt runs a few times for it, not twice a byte; a line that
// takes 20 bytes a wait gets it whole, at most two interrupts a wait.
TEST_P(SerialLine, AStringCostsAFewTransmitInterruptsNotTwoAByte) {
  if (!uart()) GTEST_SKIP() << "the FOSSIL driver keeps the chip's interrupts off";
  open();
  std::string text;
  for (int i = 0; i < 600; ++i) text += static_cast<char>('a' + i % 26);
  g_uart_handler = pc::getvect(door::state.serial.irq_vector);
  pc::setvect(door::state.serial.irq_vector, counting_uart_handler);
  struct Case {
    std::size_t room, per_wait;
    int most;
  };
  for (Case c : {Case{ScriptLine::kUnlimited, 0, 4}, Case{20, 20, 2 * 600 / 20 + 4}}) {
    line.output.clear();
    line.room = c.room;
    line.per_wait = c.per_wait;
    g_uart_interrupts = 0;
    comm_puts(text.c_str());
    for (int i = 0; i < 200 && line.output.size() < text.size(); ++i) wait_ms(10);
    EXPECT_EQ(line.output, text);
    EXPECT_LE(g_uart_interrupts, c.most) << "room " << c.room;
  }
  line.room = ScriptLine::kUnlimited;
  line.per_wait = 0;
  pc::setvect(door::state.serial.irq_vector, g_uart_handler);
}

// A Ctrl-K while a file is shown (abort checking on) throws away what waits
// in the transmit ring and ends the display.
TEST_P(SerialLine, CtrlKDuringAFileDisplayEmptiesTheRing) {
  open();
  std::string file;
  for (int i = 0; i < 120; ++i) file += "Line " + std::to_string(i) + " of a long bulletin for the caller\r\n";
  pc.write_file("BULLETIN.TXT", file);
  door::state.session.page_length = 0;                                       // no More prompts
  door::state.input.display_buffer = static_cast<char*>(std::malloc(2048));  // door_reset_state lets go of it
  line.room = 300;
  line.on_output = [](ScriptLine& l) {
    if (l.output.size() == 300) l.input += "\x0b";
  };
  char path[] = "C:\\BULLETIN.TXT";
  EXPECT_EQ(door_show_file(path), 0);
  EXPECT_EQ(comm_tx_count(), 0);
  line.room = ScriptLine::kUnlimited;
  wait_ms(100);
  if (uart()) {
    EXPECT_LE(line.output.size(), 300u + 16u) << "only what the line and the UART's FIFO held";
  } else {
    // The FOSSIL throws its waiting output away; the door learns of the
    // Ctrl-K when the chunk it is writing is done.
    EXPECT_LE(line.output.size(), 300u + 16u + 254u);
  }
  EXPECT_LT(line.output.size(), file.size() / 4) << "the display ended";
  EXPECT_EQ(door::state.serial.abort_enabled, 0);
  // Output works again after the display.
  line.output.clear();
  comm_puts("more");
  wait_ms(10);
  EXPECT_EQ(line.output, "more");
}

// 96 unread bytes lower RTS; what comes next is lost until the door has
// read the ring down to 64.
TEST_P(SerialLine, AFullReceiveRingLowersRts) {
  if (!uart()) GTEST_SKIP() << "the FOSSIL driver keeps its own receive buffer";
  open();
  std::string sent;
  for (int i = 0; i < 97; ++i) sent += static_cast<char>(0x20 + i);
  line.input = sent;
  wait_ms(20);
  EXPECT_EQ(comm_rx_count(), 96);
  EXPECT_FALSE(line.rts);
  EXPECT_TRUE(line.dtr);
  std::string got;
  for (int i = 0; i < 31; ++i) got += static_cast<char>(comm_getc());
  wait_ms(10);
  EXPECT_FALSE(line.rts) << "65 still wait";
  got += static_cast<char>(comm_getc());
  EXPECT_TRUE(line.rts) << "64 wait: the caller may send again";
  line.input = "!";
  wait_ms(10);
  while (comm_rx_count()) got += static_cast<char>(comm_getc());
  EXPECT_EQ(got, sent.substr(0, 96) + "!") << "the 97th byte was lost";
}

// With 4095 bytes waiting, comm_putc drops its byte; comm_puts waits for the
// line and then sends all of its string.
TEST_P(SerialLine, AFullTransmitRingDropsPutcAndHoldsPuts) {
  if (!uart()) GTEST_SKIP() << "the transmit ring is the UART driver's";
  open();
  line.room = 0;
  std::string queued;
  for (int i = 0; tx_enqueue(static_cast<std::uint8_t>('a' + i % 26)); ++i) queued += static_cast<char>('a' + i % 26);
  wait_ms(10);
  ASSERT_EQ(comm_tx_count(), 4095);
  EXPECT_EQ(comm_tx_free(), 0);
  comm_putc('Z');
  EXPECT_EQ(comm_tx_count(), 4095);

  line.per_wait = 64;  // a slow caller
  comm_puts("THE END");
  wait_ms(10000);
  EXPECT_EQ(line.output, queued + "THE END");
  EXPECT_EQ(door::state.session.session_ending, 0);
}

// CTS held low: nothing is sent, and the drain gives up after its passes
// and reports the hold-up ("FLOW" on the sysop's status page).
TEST_P(SerialLine, CtsHeldLowMakesTheDrainGiveUp) {
  open();
  line.status = pc::backend::modem::kDcd | pc::backend::modem::kDsr;
  wait_ms(1);
  if (uart()) {
    comm_puts("held");
    wait_ms(100);
    EXPECT_EQ(line.output, "");
    door::state.serial.drain_waits = 1;
    auto start = pc.m.clock().now_ns();
    EXPECT_EQ(comm_drain(), 1);
    EXPECT_EQ(door::state.serial.cts_low, 1);
    EXPECT_GE(pc.m.clock().now_ns() - start, 5u * 55'000'000u);
    line.status = pc::backend::modem::kDcd | pc::backend::modem::kDsr | pc::backend::modem::kCts;
    wait_ms(10);
    EXPECT_EQ(line.output, "held") << "output flows again when CTS rises";
  } else {
    door::state.serial.cts_low = 1;
    EXPECT_EQ(comm_drain(), 0);
    EXPECT_EQ(door::state.serial.cts_low, 0);
  }
}

// Dropping DTR goes through the FOSSIL when there is one: the door itself
// writes no UART register.
TEST_P(SerialLine, DtrFollowsTheDoor) {
  open();
  ASSERT_TRUE(line.dtr);
  std::uint8_t mcr_before = pc.m.com[0].mcr();
  comm_dtr_off();
  wait_ms(1);
  EXPECT_FALSE(line.dtr);
  EXPECT_EQ(door::state.serial.dtr_on, 0);
  if (!uart()) {
    EXPECT_EQ(door::state.serial.uart_base, 0) << "the door has no UART address to write to";
  }
  comm_dtr_on();
  wait_ms(1);
  EXPECT_TRUE(line.dtr);
  EXPECT_EQ(pc.m.com[0].mcr(), mcr_before);
}

// The hang-up after a lost carrier: DTR down for two seconds, then the
// modem's own command.
TEST_P(SerialLine, HangupDropsDtrAndSendsTheModemCommand) {
  open();
  auto start = pc.m.clock().now_ns();
  door_hangup();
  wait_ms(10);
  EXPECT_EQ(line.dtr_drops, 1);
  EXPECT_TRUE(line.dtr);
  EXPECT_EQ(line.output, "ATH1\r");
  EXPECT_GE(pc.m.clock().now_ns() - start, 3'000'000'000u);
}

// The carrier is checked every 9 ticks (10 for the first); the tenth check
// of the session that finds it missing ends the session, however far apart
// the misses are.
TEST_P(SerialLine, TheTenthMissedCarrierCheckEndsTheSession) {
  std::uint64_t t0 = pc.ticks();
  open();
  line.status = pc::backend::modem::kCts | pc::backend::modem::kDsr;
  pc.run_to_tick(t0 + 10 + 9 * 8);  // nine checks
  EXPECT_EQ(door::state.timer.carrier_misses, 9);
  EXPECT_EQ(door::state.session.session_ending, 0);
  line.status = pc::backend::modem::kDcd | pc::backend::modem::kCts | pc::backend::modem::kDsr;
  pc.run_to_tick(t0 + 10 + 9 * 30);
  EXPECT_EQ(door::state.timer.carrier_misses, 9);
  EXPECT_EQ(door::state.session.session_ending, 0);
  line.status = pc::backend::modem::kCts | pc::backend::modem::kDsr;
  pc.run_to_tick(t0 + 10 + 9 * 31 - 1);
  EXPECT_EQ(door::state.session.carrier_lost, 0);
  pc.run_to_tick(t0 + 10 + 9 * 31);
  EXPECT_EQ(door::state.timer.carrier_misses, 10);
  EXPECT_EQ(door::state.session.carrier_lost, 1);
  EXPECT_EQ(door::state.session.exit_reason, exit_carrier_lost);
  EXPECT_EQ(door::state.session.session_ending, 1);
}

// The idle warning's bell reaches the caller as well as the sysop.
TEST_P(SerialLine, TheIdleBellReachesTheCaller) {
  open();
  door_set_inactivity(1, 3);
  std::uint64_t t0 = pc.ticks();
  pc.run_to_tick(t0 + 1121 + 20);  // a door minute
  EXPECT_EQ(line.output, "\a");
  EXPECT_EQ(door::state.session.session_ending, 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, SerialLine, ::testing::Values(Driver::uart, Driver::fossil), name_of);

// ---- Opening and closing --------------------------------------------------

constexpr std::uint8_t kVectors[] = {0x08, 0x0C, 0x10, 0x21, 0x23};

struct Found {
  pc::Handler vectors[5];
  std::uint8_t pic_mask;
  std::uint8_t lcr, mcr, ier, iir;
};

Found found(pc::Machine& m) {
  Found f{};
  for (int i = 0; i < 5; ++i) f.vectors[i] = pc::getvect(kVectors[i]);
  f.pic_mask = pc::inp(0x21);
  f.lcr = m.com[0].lcr();
  f.mcr = m.com[0].mcr();
  f.ier = m.com[0].ier();
  f.iir = pc::inp(0x3FA);
  return f;
}

void expect_as_found(const Found& a, const Found& b) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.vectors[i], b.vectors[i]) << "vector " << int(kVectors[i]);
  EXPECT_EQ(a.pic_mask, b.pic_mask);
  EXPECT_EQ(a.lcr, b.lcr);
  EXPECT_EQ(a.mcr, b.mcr);
  EXPECT_EQ(a.ier, b.ier);
  EXPECT_EQ(a.iir & 0xC0, b.iir & 0xC0) << "the FIFO as it was";
}

std::string door_sys_on(int com) {
  std::string s = door_test::local_door_sys();
  s.replace(0, 5, "COM" + std::to_string(com) + ":");
  s.replace(s.find("\r\n") + 2, 1, "19200");  // a connect speed: not a local logon
  return s;
}

int open_door_sys() {
  char path[] = "C:\\DOOR.SYS";
  return door_open(path, nullptr);
}

// The BBS left COM1 at 8N1 with DTR, RTS and OUT2 up and the FIFO off; the
// door leaves it so, with the 8259's mask and every vector as they were.
TEST(SerialSession, CloseLeavesTheUartThe8259AndTheVectorsAsFound) {
  DoorPc pc;
  ScriptLine line;
  pc.m.attach_line(1, &line);
  pc::outp(0x3FB, 0x03);  // LCR: 8 bits, no parity, 1 stop bit
  pc::outp(0x3FC, 0x0B);  // MCR: DTR, RTS, OUT2
  pc.write_file("DOOR.SYS", door_sys_on(1));
  Found before = found(pc.m);

  ASSERT_EQ(open_door_sys(), door_ok);
  EXPECT_EQ(door::state.serial.port_open, 1);
  EXPECT_EQ(pc::getvect(0x0C), uart_isr);
  EXPECT_EQ(pc::inp(0x21) & 0x10, 0) << "IRQ 4 open";
  EXPECT_EQ(door::state.serial.fifo_burst, 15);
  door_puts("Hello");
  door_close();
  EXPECT_NE(line.output.find("Hello"), std::string::npos);
  EXPECT_NE(line.output.find("Returning to system"), std::string::npos);
  expect_as_found(found(pc.m), before);
  pc.m.attach_line(1, nullptr);
}

// Nobody on the line at the start: the session is over before it began, and
// the caller's exit text shows only on the sysop's screen.
TEST(SerialSession, NoCarrierAtOpenEndsTheSessionAtOnce) {
  DoorPc pc;
  ScriptLine line;
  line.status = pc::backend::modem::kCts | pc::backend::modem::kDsr;
  pc.m.attach_line(1, &line);
  pc.write_file("DOOR.SYS", door_sys_on(1));
  ASSERT_EQ(open_door_sys(), door_ok);
  EXPECT_EQ(door::state.session.session_ending, 1);
  EXPECT_EQ(door::state.session.carrier_lost, 1);
  EXPECT_EQ(door::state.serial.port_open, 0);
  EXPECT_FALSE(line.dtr);
  EXPECT_EQ(door::state.hooks.installed, 1);
  door_close();
  EXPECT_EQ(door::state.session.exit_reason, exit_carrier_lost);
  EXPECT_EQ(pc.count("CARRIER LOST!!"), 1);
  EXPECT_EQ(line.output, "");
  EXPECT_EQ(door::state.hooks.installed, 0);
  pc.m.attach_line(1, nullptr);
}

// A COM number the door has no address for opens no UART; the session still
// has its four hooks, and loses them at the end.
TEST(SerialSession, ComZeroOrFiveHasTheHooksOnly) {
  for (int com : {0, 5}) {
    SCOPED_TRACE(com);
    DoorPc pc;
    ScriptLine line;
    pc.m.attach_line(1, &line);
    Found before = found(pc.m);
    door::state.session.local_session = 0;
    door_line_open(com);
    EXPECT_EQ(door::state.serial.port_open, 0);
    EXPECT_EQ(door::state.hooks.installed, 1);
    EXPECT_EQ(pc::getvect(0x08), timer_tick);
    EXPECT_EQ(pc::getvect(0x0C), before.vectors[1]);
    comm_puts("nobody");
    door_line_close();
    EXPECT_EQ(line.output, "");
    expect_as_found(found(pc.m), before);
    pc.m.attach_line(1, nullptr);
  }
}

}  // namespace
