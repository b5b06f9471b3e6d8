// The machine's timing and delivery: ticks at 1193182/65536 Hz on machine
// time, handlers run with the flag clear, disable() holds IRQs until enable().
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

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
  backend::VirtualClock clock;
  backend::Host host{clock, nullptr};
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

TEST_F(MachineTest, EmptyPortReadsAllOnes) { EXPECT_EQ(inp(0x378), 0xFF); }

TEST_F(MachineTest, BiosTickCountFollowsTimeOfDay) {
  std::uint32_t before = m.bios_ticks();
  delay(1000);
  EXPECT_EQ(m.bios_ticks() - before, 18u);
}

// A virtual clock that gives up when read far more often than any wait
// needs: a wait that spins instead of moving the clock fails rather than hangs.
struct SpinWatch {};
class WatchedClock : public backend::VirtualClock {
 public:
  std::uint64_t now_ns() const override {
    if (++reads_ == 100'000) throw SpinWatch{};  // once: what follows runs on
    return VirtualClock::now_ns();
  }

 private:
  mutable int reads_ = 0;
};

void delay_in_user_tick(Regs&) {
  ++g_ticks;
  delay(200);
}

// A delay must end on time whatever holds the tick up, at the tick rate and
// never by spinning; with fast pauses it jumps straight to its end.
TEST(MachineWaits, DelayEndsOnTimeWhileTicksAreHeldUp) {
  enum class Hold { kFlagClear, kTimerMasked, kInsideTheTickHandler };
  for (bool fast : {false, true}) {
    for (Hold hold : {Hold::kFlagClear, Hold::kTimerMasked, Hold::kInsideTheTickHandler}) {
      SCOPED_TRACE(testing::Message() << "fast " << fast << " hold " << static_cast<int>(hold));
      WatchedClock clock;
      backend::Host host{clock, nullptr};
      host.set_fast_pauses(fast);
      Machine m{host};
      g_ticks = 0;
      try {
        switch (hold) {
          case Hold::kFlagClear:
            disable();
            delay(200);
            EXPECT_EQ(clock.now_ns(), 200'000'000u);
            enable();
            break;
          case Hold::kTimerMasked:
            outp(0x21, 0xFD);
            delay(200);
            EXPECT_EQ(clock.now_ns(), 200'000'000u);
            break;
          case Hold::kInsideTheTickHandler:
            setvect(vec::kUserTick, delay_in_user_tick);
            delay(60);  // the first tick, at 54.9 ms, waits 200 ms inside its handler
            EXPECT_EQ(g_ticks, 1);
            EXPECT_GE(clock.now_ns(), Pit::tick_time_ns(1) + 200'000'000u);
            setvect(vec::kUserTick, nullptr);
            break;
        }
      } catch (const SpinWatch&) {
        ADD_FAILURE() << "the wait spun without moving the clock";
      }
    }
  }
}

// A keyboard with keys waiting, and a host whose wait, like ppoll on the
// keyboard's descriptor, ends at once while they are unread.
class WaitingKeys : public backend::Console {
 public:
  void present(const textmode::Screen&) override {}
  bool poll_key(backend::KeyEvent& key) override {
    if (unread == 0) return false;
    --unread;
    key.code = 0x1E61;  // 'a'
    return true;
  }
  int unread = 0;
};

class WakingHost : public backend::Host {
 public:
  WakingHost(backend::Clock& c, WaitingKeys& k) : Host(c, &k), keys_(k) {}
  void wait_until(std::uint64_t deadline_ns) override {
    if (keys_.unread == 0) Host::wait_until(deadline_ns);
  }

 private:
  WaitingKeys& keys_;
};

WaitingKeys* g_keys = nullptr;

void key_then_delay_in_user_tick(Regs&) {
  if (++g_ticks > 1) return;
  g_keys->unread = 1;  // the sysop types while the handler waits
  delay(200);
}

TEST(MachineWaits, AKeyArrivingDuringAWaitInsideAHandlerIsTakenNotSpunOn) {
  WatchedClock clock;
  WaitingKeys keys;
  WakingHost host{clock, keys};
  Machine m{host};
  g_keys = &keys;
  g_ticks = 0;
  setvect(vec::kUserTick, key_then_delay_in_user_tick);
  try {
    delay(60);  // the first tick, at 54.9 ms, waits 200 ms inside its handler
  } catch (const SpinWatch&) {
    ADD_FAILURE() << "the wait spun on the unread key";
  }
  setvect(vec::kUserTick, nullptr);
  EXPECT_GE(clock.now_ns(), Pit::tick_time_ns(1) + 200'000'000u);
  EXPECT_EQ(m.keyboard.count(), 1);
}

TEST(MachineWaits, NoKeyPollsWithTheFlagClearSleepATickAtATime) {
  WatchedClock clock;
  backend::Host host{clock, nullptr};
  Machine m{host};
  disable();
  try {
    for (int i = 0; i < 40; ++i) {
      Regs r;
      r.set_ah(keyboard_fn::kPeek);
      int86(vec::kKeyboard, r);
    }
  } catch (const SpinWatch&) {
    ADD_FAILURE() << "the idle polls spun without moving the clock";
  }
  EXPECT_EQ(m.host_sleeps(), 10u);
  EXPECT_EQ(m.pit.due(clock.now_ns()) + m.pit.ticks(), 10u);  // one tick of machine time each
  enable();
}

TEST_F(MachineTest, EveryCallTakesDueTicks) {
  struct Case {
    const char* name;
    void (*call)();
  } cases[] = {
      {"inp", [] { inp(0x21); }},
      {"getvect", [] { getvect(0x60); }},
      {"setvect", [] { setvect(0x60, nullptr); }},
      {"interrupts_enabled", [] { interrupts_enabled(); }},
      {"disable",
       [] {
         disable();
         enable();
       }},
      {"dos_getenv", [] { dos_getenv("COMSPEC"); }},
      {"dos_time", [] { dos_time(); }},
  };
  for (const Case& c : cases) {
    g_ticks = 0;
    clock.advance(Pit::tick_time_ns(m.pit.ticks() + 2) - clock.now_ns());
    c.call();
    EXPECT_EQ(g_ticks, 2) << c.name;
  }
}

int g_breaks = 0;
int g_depth_at_break = -1;
bool g_break_during_handler = false;

void count_break(Regs&) {
  ++g_breaks;
  g_depth_at_break = machine().cpu.interrupt_depth();
}

int g_max_depth = 0;

// A tick handler as a door writes one: interrupts back on at once, then work
// that makes calls of its own.
void reentrant_tick(Regs& r) {
  ++g_ticks;
  int depth = machine().cpu.interrupt_depth();
  if (depth > g_max_depth) g_max_depth = depth;
  enable();
  if (g_ticks == 1) {
    Machine::signal_break();  // the sysop's Ctrl-Break, while the handler runs
    inp(0x21);
    g_break_during_handler = g_breaks > 0;
  }
  g_bios_tick(r);
}

TEST_F(MachineTest, HandlerWithInterruptsOnIsNotReenteredAndBreakWaitsForTheMainFlow) {
  g_breaks = 0;
  g_max_depth = 0;
  g_break_during_handler = false;
  setvect(vec::kTimer, reentrant_tick);
  setvect(vec::kBreak, count_break);
  clock.advance(Pit::tick_time_ns(3));
  inp(0x21);
  EXPECT_EQ(g_ticks, 3);
  EXPECT_EQ(g_max_depth, 1);  // IR0 in service keeps the next tick out until its EOI
  EXPECT_FALSE(g_break_during_handler);
  EXPECT_EQ(g_breaks, 1);
  EXPECT_EQ(g_depth_at_break, 0);
  inp(0x21);
  EXPECT_EQ(g_breaks, 1);  // raised once
}

TEST(MachineClock, BiosTickCountStartsAtTheTimeOfDayAndWrapsAtMidnight) {
  backend::VirtualClock clock;
  backend::DateTime start;
  ASSERT_TRUE(backend::parse_date_time("2026-12-22T23:59:59", start));
  clock.set_start(start);
  backend::Host host{clock, nullptr};
  Machine m{host};
  // 86399 s at 1193182/65536 ticks a second.
  EXPECT_EQ(m.bios_ticks(), 1573024u);
  delay(2000);  // 36 ticks: 16 to midnight, where the count reaches 1800B0h and goes to 0
  EXPECT_EQ(m.bios_ticks(), 20u);
}

// A real clock as the machine sees one: it moves by itself (here a little
// at every read) and each read costs a call into the host.
class ReadCountingClock : public backend::Clock {
 public:
  std::uint64_t now_ns() const override {
    ++reads;
    now += 100;
    return now;
  }
  void advance(std::uint64_t ns) override { now += ns; }
  bool is_virtual() const override { return false; }
  mutable std::uint64_t now = 0;
  mutable int reads = 0;
};

TEST(MachineClock, PortAccessesReadARealClockOnlyNowAndThenAndStillTakeTheTick) {
  ReadCountingClock clock;
  backend::Host host{clock, nullptr};
  Machine m{host};
  constexpr std::uint16_t kCom1Scratch = ports::kCom1 + uart::kScr;
  int before = clock.reads;
  for (int i = 0; i < 3200; ++i) outp(kCom1Scratch, static_cast<std::uint8_t>(i));
  EXPECT_LE(clock.reads - before, 3200 / 16);
  // A tick that comes due is still taken within a few dozen accesses.
  std::uint32_t ticks = m.bios_ticks();
  clock.now = Pit::tick_time_ns(m.pit.ticks() + 1);
  for (int i = 0; i < 64; ++i) inp(kCom1Scratch);
  EXPECT_EQ(m.bios_ticks(), ticks + 1);
}

TEST(MachineClock, StartDateAndTimeMoveWithMachineTime) {
  backend::VirtualClock clock;
  backend::DateTime start;
  ASSERT_TRUE(backend::parse_date_time("2026-12-31T23:59:30", start));
  clock.set_start(start);
  clock.advance(45'000'000'000ull);
  backend::DateTime t = clock.date_time();
  EXPECT_EQ(t.year, 2027);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 15);
  EXPECT_EQ(t.weekday, 5);  // a Friday
}

TEST(MachineClock, ParseRejectsMalformedSettings) {
  backend::DateTime t;
  for (const char* bad : {"", "2026-12-22", "2026-13-01T00:00:00", "2026-04-31T10:00:00", "2026-12-22T24:00:00",
                          "2026-12-22T10:00:00x", "yesterday"}) {
    EXPECT_FALSE(backend::parse_date_time(bad, t)) << bad;
  }
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// A service that records what it was asked and answers as told.
class RecordingLineService : public backend::LineService {
 public:
  int wire_descriptor(int com, backend::HandedLine kind, int fd) override {
    ++calls;
    last_com = com;
    last_kind = kind;
    last_fd = fd;
    return answer;
  }
  int answer = 0;
  int calls = 0;
  int last_com = 0;
  backend::HandedLine last_kind = backend::HandedLine::kTty;
  int last_fd = -1;
};

TEST(MachineLines, HandedDescriptorGoesToTheInstalledService) {
  backend::VirtualClock clock;
  backend::Host host{clock, nullptr};
  Machine m{host};
  EXPECT_EQ(com_wire_descriptor(1, handed_line::kSocket, 5), 2);  // no service yet

  RecordingLineService service;
  m.set_line_service(&service);
  EXPECT_EQ(com_wire_descriptor(1, handed_line::kSocket, 5), 0);
  EXPECT_EQ(service.last_com, 1);
  EXPECT_EQ(service.last_kind, backend::HandedLine::kSocket);
  EXPECT_EQ(service.last_fd, 5);
  service.answer = -1;
  EXPECT_EQ(com_wire_descriptor(2, handed_line::kTty, 0), 1);
  EXPECT_EQ(service.last_kind, backend::HandedLine::kTty);
  // Malformed requests never reach the host.
  EXPECT_EQ(com_wire_descriptor(0, handed_line::kSocket, 5), 2);
  EXPECT_EQ(com_wire_descriptor(5, handed_line::kSocket, 5), 2);
  EXPECT_EQ(com_wire_descriptor(1, handed_line::kSocket, -1), 2);
  EXPECT_EQ(com_wire_descriptor(1, 7, 5), 2);
  EXPECT_EQ(service.calls, 2);
}


// ---- Tickless idle ----------------------------------------------------------

std::vector<std::uint64_t> g_tick_times;
std::vector<std::uint32_t> g_tick_bios;
Handler g_chained_tick = nullptr;

void timing_tick(Regs& r) {
  g_tick_times.push_back(machine().now_ns());
  g_chained_tick(r);
  g_tick_bios.push_back(machine().bios_ticks());
}

// The sysop's keyboard with one key to give when the test says.
class OneKeyConsole : public backend::Console {
 public:
  void present(const textmode::Screen&) override {}
  bool poll_key(backend::KeyEvent& key) override {
    if (!pressed) return false;
    pressed = false;
    key.code = 0x1C0D;  // Enter
    return true;
  }
  bool pressed = false;
};

class CountingHost : public backend::Host {
 public:
  explicit CountingHost(backend::Clock& c, backend::Console* console = nullptr) : backend::Host(c, console) {}
  // `on_wait` may end the wait early (input came) by returning true.
  void wait_until(std::uint64_t deadline_ns) override {
    ++waits;
    if (on_wait && on_wait()) return;
    backend::Host::wait_until(deadline_ns);
  }
  int waits = 0;
  std::function<bool()> on_wait;
};

bool key_waiting() {
  Regs r;
  r.set_ah(0x01);
  int86(0x16, r);
  return !r.zero;
}

TEST(TicklessMachine, IdleSleepsTakeEveryTickAtItsOwnTime) {
  backend::VirtualClock clock;
  CountingHost host{clock};
  Machine m{host, MachineOptions{.fossil = true, .tickless = true}};
  g_tick_times.clear();
  g_tick_bios.clear();
  g_chained_tick = getvect(vec::kTimer);
  setvect(vec::kTimer, timing_tick);
  std::uint32_t bios_start = m.bios_ticks();
  // 10 s: tick 182 falls at 9.9965 s.
  while (m.now_ns() < Pit::tick_time_ns(182)) key_waiting();
  ASSERT_EQ(g_tick_times.size(), 182u);
  for (std::size_t i = 0; i < g_tick_times.size(); ++i) {
    EXPECT_EQ(g_tick_times[i], Pit::tick_time_ns(i + 1)) << i;
    EXPECT_EQ(g_tick_bios[i], bios_start + i + 1) << i;
  }
  // A tick apart for the first second after the last work, then about one
  // a second: far fewer than one a tick.
  EXPECT_LE(host.waits, 30);
}

TEST(TicklessMachine, KeyFromTheSleepComesAfterTheTicksBeforeIt) {
  backend::VirtualClock clock;
  OneKeyConsole console;
  CountingHost host{clock, &console};
  Machine m{host, MachineOptions{.fossil = true, .tickless = true}};
  g_tick_times.clear();
  g_tick_bios.clear();
  g_chained_tick = getvect(vec::kTimer);
  setvect(vec::kTimer, timing_tick);
  // The key comes 0.5 s into a sleep once the machine sleeps a second at a
  // time (after its first quiet second): the sleep ends there.
  std::uint64_t key_at = 0;
  host.on_wait = [&] {
    if (host.waits != 22) return false;
    clock.advance(500'000'000);
    key_at = clock.now_ns();
    console.pressed = true;
    return true;
  };
  while (!key_waiting()) {
  }
  EXPECT_EQ(m.pit.due(key_at), 0u);  // every tick up to the key was taken before it
  EXPECT_EQ(g_tick_times.size(), m.pit.ticks());
  EXPECT_LE(g_tick_times.back(), key_at);
  EXPECT_GE(m.now_ns(), key_at);
}

}  // namespace
}  // namespace pc
