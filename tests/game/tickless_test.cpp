// Tickless idle changes nothing the door sees: a session left idle at the
// main screen ends by the idle limit, the time limit or the carrier watch at
// the same moment of the program's time, with the same bells and the same
// screen, whether the machine woke for every timer tick or slept through
// them and took them on waking.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/game/game_session.h"

using namespace game;

namespace game_test {
namespace {

using namespace std::chrono_literals;

struct Ending {
  int exit_code = -1;
  Session::Duration at{};
  std::uint64_t bells = 0;
  std::uint64_t host_sleeps = 0;
  std::string screen;
  std::string caller_saw;
};

enum class Cause { idle_limit, time_limit, carrier_lost };

Ending run_idle(Cause cause, bool tickless) {
  Session s;
  s.set_tickless(tickless);
  GameSetup setup;
  setup.door_sys.com_port = 1;  // a caller on COM1, through the UART driver
  if (cause == Cause::time_limit) setup.door_sys.minutes_left = 1;
  start_game(s, setup);
  if (cause == Cause::carrier_lost) {
    s.run_for(20s);
    s.caller().hang_up();
  }
  Ending e;
  e.exit_code = s.wait_until_exit(10min);
  e.at = s.program_time();
  e.bells = s.bells();
  e.host_sleeps = s.host_sleeps();
  e.screen = s.screen_dump();
  e.caller_saw = s.caller().received();
  return e;
}

TEST(TicklessIdle, SessionsEndAtTheSameMomentWithTheSameScreen) {
  struct Case {
    Cause cause;
    const char* told;            // what the caller was told at the end; "" when gone
    Session::Duration from, to;  // when the session ends
  } cases[] = {
      {Cause::idle_limit, "Keyboard Timeout", 3min, 4min},
      {Cause::time_limit, "System time expired", 1min, 3min},
      {Cause::carrier_lost, "", 20s, 30s},  // ten checks half a second apart
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.count());
    Ending ticking = run_idle(c.cause, false);
    Ending tickless = run_idle(c.cause, true);
    EXPECT_EQ(ticking.exit_code, 0);
    EXPECT_EQ(tickless.exit_code, ticking.exit_code);
    EXPECT_EQ(tickless.at, ticking.at);
    EXPECT_EQ(tickless.bells, ticking.bells);
    EXPECT_EQ(tickless.screen, ticking.screen);
    EXPECT_EQ(tickless.caller_saw, ticking.caller_saw);
    EXPECT_NE(ticking.caller_saw.find(c.told), std::string::npos) << ticking.screen;
    EXPECT_GE(ticking.at, c.from);
    EXPECT_LE(ticking.at, c.to);
    // About one host wake a second instead of eighteen, once quiet.
    EXPECT_LT(tickless.host_sleeps * 4, ticking.host_sleeps) << ticking.host_sleeps;
  }
}

}  // namespace
}  // namespace game_test
