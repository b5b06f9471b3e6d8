// The 16550 on its registers, with a fake line on its far side: what a driver
// reads and writes, byte by byte, and what the line sees.  Then its wiring in
// the machine: the four COM ports on their ports and IRQ lines.
#include "pc/uart16550.h"

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "tests/pc/fake_line.h"

namespace pc {
namespace {

class UartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    u.set_irq_output([this](bool level) {
      irq = level;
      if (level) ++irq_rises;
    });
    u.write(uart::kMcr, mcr::kDtr | mcr::kRts | mcr::kOut2);
    u.attach(&line);
    u.read(uart::kMsr);  // the attach's deltas
  }
  std::uint8_t iir() { return u.read(uart::kIir) & 0x0F; }

  FakeLine line;
  Uart16550 u;
  bool irq = false;
  int irq_rises = 0;
};

TEST_F(UartTest, PlainRegistersAndTheDivisorLatch) {
  u.write(uart::kScr, 0x5A);
  EXPECT_EQ(u.read(uart::kScr), 0x5A);
  u.write(uart::kIer, 0xFF);
  EXPECT_EQ(u.read(uart::kIer), ier::kMask);  // the upper nibble reads 0
  u.write(uart::kIer, 0);
  u.write(uart::kLcr, lcr::kDlab | 0x03);
  u.write(uart::kDll, 0x0C);
  u.write(uart::kDlm, 0x00);
  EXPECT_EQ(u.read(uart::kDll), 0x0C);
  EXPECT_EQ(u.read(uart::kDlm), 0x00);
  u.write(uart::kLcr, 0x03);
  EXPECT_EQ(u.divisor(), 0x0C);
  EXPECT_EQ(u.read(uart::kIer), 0);  // DLAB off: offset 1 is IER again
  EXPECT_EQ(u.read(uart::kLcr), 0x03);
  u.write(uart::kMcr, 0xFF);
  EXPECT_EQ(u.read(uart::kMcr), mcr::kMask);
  EXPECT_TRUE(line.output.empty());  // no divisor byte went out as data
}

TEST_F(UartTest, FifoControlShowsInIirAndSetsTheTrigger) {
  EXPECT_EQ(u.read(uart::kIir), iir::kNoInterrupt);  // an 8250 or a 16550 with FIFOs off
  u.write(uart::kFcr, 0xC1);                         // FIFOs on, trigger at 14
  EXPECT_EQ(u.read(uart::kIir), iir::kFifosOn | iir::kNoInterrupt);
  u.write(uart::kIer, ier::kRda);
  line.input = std::string(13, 'a');
  u.poll();
  EXPECT_EQ(u.rx_fifo_count(), 13);
  EXPECT_EQ(iir(), iir::kTimeout);  // below the trigger: the character time-out
  line.input = "bcde";
  u.poll();
  EXPECT_EQ(u.rx_fifo_count(), 16);  // only what fits was taken
  EXPECT_EQ(line.input, "e");
  EXPECT_EQ(iir(), iir::kRda);
  u.write(uart::kFcr, fcr::kEnable | fcr::kClearRx);
  EXPECT_EQ(u.rx_fifo_count(), 0);
  EXPECT_EQ(iir(), iir::kNoInterrupt);
  u.write(uart::kFcr, 0);  // FIFOs off
  EXPECT_EQ(u.read(uart::kIir), iir::kNoInterrupt);
}

TEST_F(UartTest, ReceiverTakesOnlyWhatItHasRoomFor) {
  line.input = "HI!";
  u.poll();
  // Without FIFOs one byte waits in RBR; the rest stays with the line.
  EXPECT_EQ(u.read(uart::kLsr) & lsr::kDr, lsr::kDr);
  EXPECT_EQ(line.input, "I!");
  u.poll();  // nothing more fits until RBR is read
  EXPECT_EQ(line.input, "I!");
  std::string got;
  while (got.size() < 3) {
    if (u.read(uart::kLsr) & lsr::kDr) got += static_cast<char>(u.read(uart::kRbr));
    u.poll();
  }
  EXPECT_EQ(got, "HI!");
  EXPECT_EQ(u.read(uart::kLsr) & (lsr::kDr | lsr::kOe), 0);  // nothing lost, no overrun
}

TEST_F(UartTest, InterruptIdentificationInPriorityOrder) {
  u.write(uart::kFcr, 0xC1);
  // Loop-back makes every source at once: an overrun, data, the
  // transmitter, and the modem lines changing with MCR.
  u.write(uart::kMcr, mcr::kLoop | mcr::kOut2);
  for (int i = 0; i < 17; ++i) u.write(uart::kThr, static_cast<std::uint8_t>('A' + i));
  u.write(uart::kMcr, mcr::kLoop | mcr::kOut2 | mcr::kRts);
  u.write(uart::kIer, ier::kRda | ier::kThre | ier::kRls | ier::kMs);
  EXPECT_EQ(iir(), iir::kLineStatus);
  EXPECT_EQ(u.read(uart::kLsr) & lsr::kOe, lsr::kOe);  // the 17th byte found the FIFO full
  EXPECT_EQ(iir(), iir::kRda);
  for (int i = 0; i < 16; ++i) u.read(uart::kRbr);
  EXPECT_EQ(iir(), iir::kThre);
  EXPECT_EQ(iir(), iir::kModemStatus);  // reading IIR ended the transmitter's interrupt
  EXPECT_EQ(u.read(uart::kMsr), msr::kCts | msr::kDcd | msr::kDcts | msr::kDdsr);
  EXPECT_EQ(iir(), iir::kNoInterrupt);
}

TEST_F(UartTest, LoopBackTurnsOutputsIntoInputsAndHoldsTheLineOff) {
  std::size_t told = line.controls.size();
  u.write(uart::kMcr, mcr::kLoop | mcr::kDtr | mcr::kOut1);
  EXPECT_FALSE(line.dtr());  // the modem sees DTR and RTS off
  EXPECT_GT(line.controls.size(), told);
  EXPECT_EQ(u.read(uart::kMsr) & msr::kLines, msr::kDsr | msr::kRi);
  u.write(uart::kThr, 'x');
  EXPECT_EQ(u.read(uart::kRbr), 'x');
  EXPECT_TRUE(line.output.empty());
  u.write(uart::kMcr, mcr::kLoop | mcr::kDtr);  // OUT1 off: RI's trailing edge
  EXPECT_EQ(u.read(uart::kMsr) & msr::kTeri, msr::kTeri);
}

TEST_F(UartTest, TransmitterInterruptRisesWhenArmedWithThrEmpty) {
  u.write(uart::kIer, ier::kThre);
  EXPECT_TRUE(irq);
  EXPECT_EQ(iir(), iir::kThre);
  EXPECT_FALSE(irq);  // the read ended it
  // Writing the same IER again changes nothing; 0 and then the value again
  // re-arms it, as the driver does after each interrupt.
  u.write(uart::kIer, ier::kThre);
  EXPECT_FALSE(irq);
  u.write(uart::kIer, 0);
  u.write(uart::kIer, ier::kThre);
  EXPECT_TRUE(irq);
  // Sending a byte the line takes at once leaves THR empty: the interrupt
  // comes back after each byte.
  u.write(uart::kThr, 'a');
  EXPECT_TRUE(irq);
  EXPECT_EQ(line.output, "a");
  u.write(uart::kMcr, mcr::kDtr | mcr::kRts);  // OUT2 off: the line to the 8259 goes low
  EXPECT_FALSE(irq);
  u.write(uart::kMcr, mcr::kDtr | mcr::kRts | mcr::kOut2);
  EXPECT_TRUE(irq);
}

TEST_F(UartTest, SlowLineHoldsTheTransmitterFullAndLosesNothing) {
  u.write(uart::kFcr, 0xC1);
  line.room = 5;
  u.write(uart::kIer, ier::kThre);
  EXPECT_EQ(iir(), iir::kThre);
  std::string sent = "The quick brown";  // a burst of 15 after THRE
  for (char c : sent) u.write(uart::kThr, static_cast<std::uint8_t>(c));
  EXPECT_EQ(line.output, "The q");
  EXPECT_EQ(u.read(uart::kLsr) & (lsr::kThre | lsr::kTemt), 0);
  EXPECT_EQ(iir(), iir::kNoInterrupt);
  EXPECT_FALSE(u.poll());  // still full: nothing moves, no interrupt
  EXPECT_FALSE(irq);
  line.room = 6;
  EXPECT_TRUE(u.poll());
  EXPECT_EQ(line.output, "The quick b");
  EXPECT_FALSE(irq);
  line.room = FakeLine::kUnlimited;
  u.poll();
  EXPECT_EQ(line.output, sent);
  EXPECT_EQ(u.read(uart::kLsr) & lsr::kThre, lsr::kThre);
  EXPECT_TRUE(irq);
  EXPECT_EQ(iir(), iir::kThre);
}

TEST_F(UartTest, ModemLineChangesSetDeltasAndInterrupt) {
  u.write(uart::kIer, ier::kMs);
  EXPECT_EQ(u.read(uart::kMsr), msr::kDcd | msr::kCts | msr::kDsr);
  struct Case {
    std::uint8_t status;
    std::uint8_t msr;
  } cases[] = {
      {msr::kDcd | msr::kDsr, msr::kDcd | msr::kDsr | msr::kDcts},  // CTS dropped
      {msr::kDcd | msr::kDsr | msr::kCts, msr::kDcd | msr::kDsr | msr::kCts | msr::kDcts},
      {msr::kDcd | msr::kDsr | msr::kCts | msr::kRi,
       msr::kDcd | msr::kDsr | msr::kCts | msr::kRi},  // RI rising: no delta
      {msr::kDcd | msr::kDsr | msr::kCts, msr::kDcd | msr::kDsr | msr::kCts | msr::kTeri},
      {msr::kCts, msr::kCts | msr::kDdcd | msr::kDdsr},  // carrier and DSR gone
  };
  for (const Case& c : cases) {
    line.status = c.status;
    u.poll();
    bool delta = c.msr & msr::kDeltas;
    EXPECT_EQ(irq, delta) << std::hex << int(c.status);
    EXPECT_EQ(iir(), delta ? iir::kModemStatus : iir::kNoInterrupt);
    EXPECT_EQ(u.read(uart::kMsr), c.msr) << std::hex << int(c.status);
    EXPECT_FALSE(irq);  // reading MSR ended it
    EXPECT_EQ(u.read(uart::kMsr), c.msr & msr::kLines);
  }
}

TEST_F(UartTest, DtrAndRtsReachTheLineOnlyWhenTheyChange) {
  line.controls.clear();
  u.write(uart::kMcr, mcr::kDtr | mcr::kRts | mcr::kOut2);  // as it was
  u.write(uart::kMcr, mcr::kDtr | mcr::kOut2);              // RTS down
  u.write(uart::kMcr, mcr::kDtr | mcr::kRts | mcr::kOut2);  // RTS up
  u.write(uart::kMcr, 0);                                   // hang up
  ASSERT_EQ(line.controls.size(), 3u);
  EXPECT_TRUE(line.controls[0].dtr && !line.controls[0].rts);
  EXPECT_TRUE(line.controls[1].dtr && line.controls[1].rts);
  EXPECT_TRUE(!line.controls[2].dtr && !line.controls[2].rts);
}

TEST(UartUnwired, NoLineMeansNoCarrierAndOutputGoesNowhere) {
  Uart16550 u;
  EXPECT_EQ(u.read(uart::kMsr), 0);
  u.write(uart::kThr, 'x');
  EXPECT_EQ(u.read(uart::kLsr), lsr::kThre | lsr::kTemt);
  EXPECT_FALSE(u.poll());
}

// ---- In the machine ---------------------------------------------------------

int g_uart_interrupts = 0;
std::uint8_t g_received = 0;
std::uint16_t g_isr_base = 0;

// A driver's interrupt handler in miniature: read what came, send the EOI.
void receive_isr(Regs&) {
  ++g_uart_interrupts;
  while (!(inp(g_isr_base + uart::kIir) & iir::kNoInterrupt)) g_received = inp(g_isr_base + uart::kRbr);
  outp(0x20, 0x20);
}

class MachineComTest : public ::testing::Test {
 protected:
  backend::VirtualClock clock;
  backend::Host host{clock, nullptr};
  FakeLine line;  // outlives the machine, which flushes it at the end
  Machine m{host};
};

TEST_F(MachineComTest, EachComPortOnItsBaseAndIrq) {
  struct Case {
    int com;
    std::uint16_t base;
    int irq;
  } cases[] = {{1, 0x3F8, 4}, {2, 0x2F8, 3}, {3, 0x3E8, 4}, {4, 0x2E8, 3}};
  for (const Case& c : cases) {
    line.input.clear();
    m.attach_line(c.com, &line);
    g_uart_interrupts = 0;
    g_received = 0;
    g_isr_base = c.base;
    std::uint8_t vector = static_cast<std::uint8_t>(8 + c.irq);
    Handler saved = getvect(vector);
    setvect(vector, receive_isr);
    outp(c.base + uart::kScr, static_cast<std::uint8_t>(c.com));
    EXPECT_EQ(inp(c.base + uart::kScr), c.com) << "COM" << c.com;
    outp(c.base + uart::kIer, ier::kRda);
    outp(0x21, static_cast<std::uint8_t>(inp(0x21) & ~(1u << c.irq)));
    line.input.assign(1, 'Z');  // g++ 12 warns falsely (-Wrestrict) on = "Z" in this loop
    clock.advance(2'000'000);   // past the machine's line poll interval
    inp(0x21);
    EXPECT_EQ(g_uart_interrupts, 1) << "COM" << c.com;
    EXPECT_EQ(g_received, 'Z') << "COM" << c.com;
    outp(c.base + uart::kIer, 0);
    outp(0x21, static_cast<std::uint8_t>(inp(0x21) | (1u << c.irq)));
    setvect(vector, saved);
    m.attach_line(c.com, nullptr);
  }
}

TEST_F(MachineComTest, EmptyPortsReadAllOnesAndUnwiredUartsStillAnswer) {
  EXPECT_EQ(inp(0x3F0), 0xFF);
  EXPECT_EQ(inp(0x378), 0xFF);
  EXPECT_EQ(inp(0x2FF), 0x00);                                // COM2's scratch register
  EXPECT_EQ(inp(0x3FE), 0x00);                                // COM1 with nothing on it: no carrier
  EXPECT_EQ(inp(0x3FC), mcr::kDtr | mcr::kRts | mcr::kOut2);  // as the BBS left it
}

TEST_F(MachineComTest, OutputIsFlushedBeforeTheMachineWaits) {
  m.attach_line(1, &line);
  for (char c : std::string("READY")) outp(0x3F8, static_cast<std::uint8_t>(c));
  EXPECT_EQ(line.output, "READY");
  EXPECT_EQ(line.flushes, 0);  // gathered, not yet written out
  delay(10);
  EXPECT_GE(line.flushes, 1);
  EXPECT_EQ(line.flushed, "READY");
}

TEST_F(MachineComTest, HeldOutputMovesOnWhenTheLineHasRoom) {
  line.room = 0;
  m.attach_line(1, &line);
  outp(0x3F8, 'A');
  EXPECT_EQ(inp(0x3FD) & lsr::kThre, 0);
  line.room = FakeLine::kUnlimited;
  delay(5);
  EXPECT_EQ(line.output, "A");
  EXPECT_EQ(inp(0x3FD) & lsr::kThre, lsr::kThre);
}

// A line's writable descriptor is watched only while the UART holds output
// the line would not take: watched always, a writable socket would end every
// sleep at once.
class WatchingHost : public backend::Host {
 public:
  using backend::Host::Host;
  bool watching(int fd) const {
    for (int i = 0; i < kMaxWritableFds; ++i) {
      if (writable_fds()[i] == fd) return true;
    }
    return false;
  }
  bool waking_on(int fd) const {
    for (int i = 0; i < kMaxWakeFds; ++i) {
      if (wake_fds()[i] == fd) return true;
    }
    return false;
  }
};

TEST(MachineComWatch, WritableDescriptorOnlyWhileOutputIsHeld) {
  backend::VirtualClock clock;
  WatchingHost host{clock, nullptr};
  FakeLine line;
  line.writable = 7;
  Machine m{host};
  m.attach_line(1, &line);
  outp(0x3F8, 'a');
  delay(1);
  EXPECT_FALSE(host.watching(7));
  line.room = 0;
  outp(0x3F8, 'b');
  delay(1);
  EXPECT_TRUE(host.watching(7));
  line.room = FakeLine::kUnlimited;
  delay(2);
  EXPECT_EQ(line.output, "ab");
  delay(1);
  EXPECT_FALSE(host.watching(7));
  m.attach_line(1, nullptr);
}

// A receiver with no room takes nothing from the line, so the line's input
// must not end the machine's sleeps (they would end at once, for ever):
// its descriptor is watched again once the program has read.
TEST(MachineComWatch, WakeDescriptorLeftOutWhileTheReceiverIsFull) {
  backend::VirtualClock clock;
  WatchingHost host{clock, nullptr};
  FakeLine line;
  line.wake = 8;
  Machine m{host};
  m.attach_line(1, &line);
  outp(0x3FA, fcr::kEnable);  // the program takes its port
  EXPECT_TRUE(host.waking_on(8));
  line.input = std::string(20, 'k');
  delay(1);
  EXPECT_EQ(m.com[0].rx_fifo_count(), 16);
  EXPECT_EQ(line.input.size(), 4u) << "the rest waits on the line";
  EXPECT_FALSE(host.waking_on(8));
  std::string got;
  while (inp(0x3FD) & lsr::kDr) got += static_cast<char>(inp(0x3F8));
  delay(1);
  EXPECT_TRUE(host.waking_on(8));
  while (inp(0x3FD) & lsr::kDr) got += static_cast<char>(inp(0x3F8));
  EXPECT_EQ(got, std::string(20, 'k'));
  m.attach_line(1, nullptr);
}

// A line wired to a port is the UART's only once the program addresses
// the port: until then nothing reads it, so a caller's line a local session
// never opens can neither end nor hurry it.  Any access takes the port: a
// register read, a register write, a FOSSIL call naming it.
TEST(MachineComWatch, ALineIsReadOnlyOnceTheProgramUsesItsPort) {
  struct Case {
    const char* what;
    void (*use)();
  } cases[] = {
      {"a register read", [] { inp(0x3FE); }},
      {"a register write", [] { outp(0x3F9, 0); }},
      {"a FOSSIL call",
       [] {
         Regs r;
         r.set_ah(fossil_fn::kStatus);
         r.dx = 0;
         int86(vec::kSerial, r);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend::VirtualClock clock;
    backend::Host host{clock, nullptr};
    FakeLine line;
    line.input = "x";
    Machine m{host};
    m.attach_line(1, &line);
    inp(0x2FE);  // another port's use takes only that one
    delay(10);
    EXPECT_TRUE(line.controls.empty()) << "the UART has not met the line";
    EXPECT_EQ(line.input, "x");
    EXPECT_EQ(m.line_carriers(), 0);
    c.use();
    EXPECT_FALSE(line.controls.empty());
    EXPECT_TRUE(line.dtr()) << "DTR as the BBS left it";
    EXPECT_EQ(m.line_carriers(), 1);
    delay(10);
    EXPECT_EQ(line.input, "") << "read from now on";
    m.attach_line(1, nullptr);
  }
}

}  // namespace
}  // namespace pc
