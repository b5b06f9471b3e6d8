// The machine's timing and delivery: ticks at 1193182/65536 Hz on machine
// time, handlers run with the flag clear, disable() holds IRQs until enable().
#include "pc/machine.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

int g_ticks = 0;
bool g_flag_in_handler = true;
Handler g_bios_tick = nullptr;

void counting_tick(Regs& r) {
  ++g_ticks;
  g_flag_in_handler = interrupts_enabled();
  g_bios_tick(r);  // chain: the BIOS acknowledges the interrupt
}

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ticks = 0;
    g_bios_tick = getvect(vec::kTimer);
    setvect(vec::kTimer, counting_tick);
  }
  host::VirtualClock clock;
  host::Host host{clock, nullptr};
  Machine m{host};
};

TEST_F(MachineTest, DelayTakesEveryTickOfItsTime) {
  delay(10'000);
  // 10 s * 18.2065 Hz = 182.06: tick 182 falls at 9.9965 s, tick 183 at 10.0514 s.
  EXPECT_EQ(g_ticks, 182);
  EXPECT_FALSE(g_flag_in_handler);
  EXPECT_EQ(clock.now_ns(), 10'000'000'000ull);
}

TEST_F(MachineTest, DisabledInterruptsHoldTheTickUntilEnabled) {
  disable();
  clock.advance(Pit::tick_time_ns(3));
  inp(0x21);  // a delivery point with the flag clear
  EXPECT_EQ(g_ticks, 0);
  enable();
  EXPECT_EQ(g_ticks, 3);
}

TEST_F(MachineTest, MaskedTimerLosesTicksBeyondTheBacklog) {
  outp(0x21, 0xFF);
  clock.advance(Pit::tick_time_ns(100));
  inp(0x21);
  outp(0x21, 0xFC);
  inp(0x21);  // the next delivery point after unmasking
  EXPECT_GE(g_ticks, 18);
  EXPECT_LE(g_ticks, 19);
}

TEST_F(MachineTest, EmptyPortReadsAllOnes) { EXPECT_EQ(inp(0x3F8), 0xFF); }

TEST_F(MachineTest, BiosTickCountFollowsTimeOfDay) {
  std::uint32_t before = m.bios_ticks();
  delay(1000);
  EXPECT_EQ(m.bios_ticks() - before, 18u);
}

TEST(MachineClock, StartDateAndTimeMoveWithMachineTime) {
  host::VirtualClock clock;
  host::DateTime start;
  ASSERT_TRUE(host::parse_date_time("2026-12-31T23:59:30", start));
  clock.set_start(start);
  clock.advance(45'000'000'000ull);
  host::DateTime t = clock.date_time();
  EXPECT_EQ(t.year, 2027);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 15);
  EXPECT_EQ(t.weekday, 5);  // a Friday
}

TEST(MachineClock, ParseRejectsMalformedSettings) {
  host::DateTime t;
  for (const char* bad : {"", "2026-12-22", "2026-13-01T00:00:00", "2026-04-31T10:00:00", "2026-12-22T24:00:00",
                          "2026-12-22T10:00:00x", "yesterday"}) {
    EXPECT_FALSE(host::parse_date_time(bad, t)) << bad;
  }
}

}  // namespace
}  // namespace pc
