// The FOSSIL driver as a door calls it on INT 14h: its answers, its rings in
// front of the UART, and its waits, which sleep in the host and end on a
// byte, on room or on the carrier going.
#include "pc/fossil.h"

#include <gtest/gtest.h>

#include <functional>

#include "pc/machine.h"
#include "tests/pc/fake_line.h"

namespace pc {
namespace {

// A host whose every sleep lets the test's far side act first.
class ScriptedHost : public backend::Host {
 public:
  explicit ScriptedHost(backend::Clock& c) : backend::Host(c, nullptr) {}
  void wait_until(std::uint64_t deadline_ns) override {
    ++waits;
    if (on_wait) on_wait();
    backend::Host::wait_until(deadline_ns);
  }
  int waits = 0;
  std::function<void()> on_wait;
};

Regs call(std::uint8_t fn, std::uint8_t al = 0, std::uint16_t port = 0) {
  Regs r;
  r.set_ah(fn);
  r.set_al(al);
  r.dx = port;
  int86(0x14, r);
  return r;
}

class FossilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m.attach_line(1, &line);
    ASSERT_EQ(call(fossil_fn::kActivate).ax, Fossil::kSignature);
  }
  backend::VirtualClock clock;
  ScriptedHost host{clock};
  FakeLine line;
  Machine m{host};
};

TEST_F(FossilTest, OpensWithTheRevisionFiveAnswers) {
  for (std::uint8_t fn : {fossil_fn::kInit, fossil_fn::kActivate}) {
    Regs r = call(fn, 0, 1);
    EXPECT_EQ(r.ax, 0x1954);
    EXPECT_EQ(r.bh(), 5);
    EXPECT_EQ(r.bl(), 0x1D);
  }
  EXPECT_EQ(call(fossil_fn::kInit, 0, 0x00FF).ax, 0x1954);  // "is a driver there?"
  // A port that is not there, and a function this driver does not know,
  // are not answered: the registers come back as they went in.
  EXPECT_EQ(call(fossil_fn::kActivate, 0, 4).ax, 0x1C00);
  EXPECT_EQ(call(fossil_fn::kInit, 0, 0xFFFF).ax, 0x0400);
  Regs r = call(0x20, 0x55);
  EXPECT_EQ(r.ax, 0x2055);
  // The driver owns the chip: no UART interrupt, DTR and RTS up.
  EXPECT_EQ(inp(0x3F9), 0);
  EXPECT_TRUE(line.dtr());
  EXPECT_TRUE(line.rts());
}

// More than the ring holds arrives at once: the ring fills, the chip's FIFO
// fills behind it, the rest waits on the line, and every byte comes out in
// order, with no overrun.
TEST_F(FossilTest, AFullReceiveRingLeavesTheRestOnTheLine) {
  std::string sent;
  for (int i = 0; i < Fossil::kRxSize + 100; ++i) sent += static_cast<char>('a' + i % 26);
  line.input = sent;
  Regs status = call(fossil_fn::kStatus);
  EXPECT_TRUE(status.ax & fossil_status::kInputReady);
  EXPECT_FALSE(status.ax & fossil_status::kOverrun);
  EXPECT_EQ(line.input.size(), 100u - Uart16550::kFifoSize) << "the chip holds a FIFO's worth, the line the rest";
  std::string got;
  while (call(fossil_fn::kStatus).ax & fossil_status::kInputReady) {
    got += static_cast<char>(call(fossil_fn::kReceive).ax);
  }
  EXPECT_EQ(got, sent);
}

TEST_F(FossilTest, SendsReceivesAndPeeks) {
  EXPECT_EQ(call(fossil_fn::kPeek).ax, 0xFFFF);
  for (char c : std::string("Hello")) call(fossil_fn::kTransmit, static_cast<std::uint8_t>(c));
  EXPECT_EQ(line.output, "Hello");
  line.input = "AB";
  EXPECT_EQ(call(fossil_fn::kPeek).ax, 'A');
  EXPECT_EQ(call(fossil_fn::kPeek).ax, 'A');  // left in the ring
  EXPECT_EQ(call(fossil_fn::kReceive).ax, 'A');
  EXPECT_EQ(call(fossil_fn::kReceive).ax, 'B');
  EXPECT_EQ(call(fossil_fn::kPeek).ax, 0xFFFF);
  EXPECT_EQ(host.waits, 0);  // nothing had to wait
}

TEST_F(FossilTest, StatusGivesLineAndModemStatus) {
  struct Case {
    std::uint8_t lines;
    std::uint8_t al;
  } cases[] = {
      {backend::modem::kDcd | backend::modem::kCts | backend::modem::kDsr, 0xB8},
      {backend::modem::kCts | backend::modem::kDsr, 0x38},  // carrier gone: bit 7 clear, bit 3 still set
      {0, 0x08},
      {backend::modem::kDcd | backend::modem::kRi, 0xC8},
  };
  for (const Case& c : cases) {
    line.status = c.lines;
    Regs r = call(fossil_fn::kStatus);
    EXPECT_EQ(r.al(), c.al) << std::hex << int(c.lines);
    EXPECT_EQ(r.ah() & 0x61, 0x60);  // room, output empty, nothing received
  }
  line.status = backend::modem::kDcd;
  line.input = "x";
  EXPECT_EQ(call(fossil_fn::kStatus).ah() & 0x01, 0x01);
}

TEST_F(FossilTest, CtrlKWithCheckingOnIsNotedAndDropsPendingOutput) {
  line.room = 0;
  for (char c : std::string("pending")) call(fossil_fn::kTransmit, static_cast<std::uint8_t>(c));
  call(fossil_fn::kBreakCheck, fossil_break::kCheck);
  line.input =
      "a\x0b"
      "b";
  call(fossil_fn::kStatus);
  EXPECT_EQ(call(fossil_fn::kBreakCheck, fossil_break::kCheck).ax, 1);
  EXPECT_EQ(call(fossil_fn::kBreakCheck, fossil_break::kCheck).ax, 0);  // told once
  line.room = FakeLine::kUnlimited;
  call(fossil_fn::kDrain);
  // What waited in the driver's ring went; only what the chip held got out.
  EXPECT_LT(line.output.size(), 7u);
  EXPECT_EQ(call(fossil_fn::kReceive).ax, 'a');
  EXPECT_EQ(call(fossil_fn::kReceive).ax, 'b');
  // With checking off Ctrl-K is a byte like any other.
  call(fossil_fn::kBreakCheck, 0);
  line.input = "\x0b";
  EXPECT_EQ(call(fossil_fn::kReceive).ax, 0x0B);
  EXPECT_EQ(call(fossil_fn::kBreakCheck, 0).ax, 0);
}

TEST_F(FossilTest, StoppedTransmitterHoldsOutputUntilStartedAgain) {
  call(fossil_fn::kBreakCheck, fossil_break::kStopOutput);
  call(fossil_fn::kTransmit, 'x');
  EXPECT_EQ(line.output, "");
  call(fossil_fn::kBreakCheck, 0);
  EXPECT_EQ(line.output, "x");
}

TEST_F(FossilTest, DtrFollowsFunction06) {
  call(fossil_fn::kDtr, 0);
  EXPECT_FALSE(line.dtr());
  EXPECT_TRUE(line.rts());
  call(fossil_fn::kDtr, 1);
  EXPECT_TRUE(line.dtr());
}

TEST_F(FossilTest, ReceiveWaitsInTheHostUntilAByteComes) {
  host.on_wait = [&] {
    if (host.waits == 3) line.input = "Z";
  };
  EXPECT_EQ(call(fossil_fn::kReceive).ax, 'Z');
  EXPECT_EQ(host.waits, 3);
}

TEST_F(FossilTest, WaitsGiveUpWhenTheCarrierGoes) {
  host.on_wait = [&] { line.status = 0; };
  EXPECT_EQ(call(fossil_fn::kReceive).ah() & 0x80, 0x80);
  EXPECT_EQ(host.waits, 1);
  line.status = backend::modem::kDcd;
  line.room = 0;
  for (int i = 0; i < Fossil::kTxSize + 1; ++i) call(fossil_fn::kTransmit, 'q');
  EXPECT_EQ(host.waits, 1);  // the ring and the chip took all that without waiting
  Regs r = call(fossil_fn::kTransmit, 'q');
  EXPECT_EQ(r.ah() & 0x80, 0x80);
  EXPECT_EQ(host.waits, 2);
}

TEST_F(FossilTest, SendWaitsForRoomAndLosesNothing) {
  line.room = 0;
  host.on_wait = [&] { line.room = 100; };
  std::string sent;
  for (int i = 0; i < 3000; ++i) {
    char c = static_cast<char>('a' + i % 26);
    sent += c;
    Regs r = call(fossil_fn::kTransmit, static_cast<std::uint8_t>(c));
    ASSERT_EQ(r.ah() & 0x80, 0) << i;
  }
  host.on_wait = [&] { line.room = FakeLine::kUnlimited; };
  call(fossil_fn::kDrain);
  EXPECT_EQ(line.output, sent);
  EXPECT_GT(host.waits, 10);
}

Regs write_block(const std::string& bytes, std::uint16_t port = 0) {
  Regs r;
  r.set_ah(fossil_fn::kWriteBlock);
  r.cx = static_cast<std::uint16_t>(bytes.size());
  r.dx = port;
  r.extra = const_cast<char*>(bytes.data());
  int86(0x14, r);
  return r;
}

// 19h takes what the ring has room for and never waits: a line that takes
// nothing gets the chip's FIFO and a full ring, and the rest is refused.
TEST_F(FossilTest, WriteBlockTakesWhatFitsWithoutWaiting) {
  EXPECT_EQ(write_block("Hello, caller").ax, 13);
  EXPECT_EQ(line.output, "Hello, caller");
  line.room = 0;
  std::string big(Fossil::kTxSize + 100, 'z');
  Regs r = write_block(big);
  EXPECT_GE(r.ax, Fossil::kTxSize);
  EXPECT_LT(r.ax, big.size());
  EXPECT_EQ(host.waits, 0);
  EXPECT_EQ(write_block("more").ax, 0);
  line.room = FakeLine::kUnlimited;
  call(fossil_fn::kDrain);
  EXPECT_EQ(line.output, "Hello, caller" + big.substr(0, r.ax));
  // A port that is not open leaves the registers as they were.
  EXPECT_EQ(write_block("x", 1).ax, fossil_fn::kWriteBlock << 8);
}

TEST(FossilAbsent, NoDriverAnswersWhenTheMachineHasNone) {
  backend::VirtualClock clock;
  backend::Host host{clock, nullptr};
  Machine m{host, MachineOptions{.fossil = false}};
  EXPECT_EQ(call(fossil_fn::kActivate).ax, 0x1C00);
  EXPECT_EQ(call(fossil_fn::kInit).ax, 0x0400);
}

}  // namespace
}  // namespace pc
