// The game played from the caller's side of COM1, through the door's own
// UART driver and through the FOSSIL driver: what the caller's terminal shows
// is what the sysop's screen shows; a carrier lost at a prompt ends the
// session as the BBS expects; a FOSSIL asked for and missing stops the start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_session.h"
#include "tests/game/game_session.h"
#include "tests/support/session.h"

using namespace door;
using namespace game;

namespace game_test {
namespace {

using tavro::test::Session;

enum class Driver { uart, fossil };

std::string name_of(const ::testing::TestParamInfo<Driver>& info) {
  return info.param == Driver::uart ? "Uart" : "Fossil";
}

class CallerSession : public ::testing::TestWithParam<Driver> {
 protected:
  // The game on COM1, at its title screen on the caller's terminal.
  void start(Session& s) {
    GameSetup setup;
    setup.door_sys.com_port = 1;
    s.write_config(setup.config);
    s.write_door_sys(setup.door_sys);
    s.write_file("tavro.usr", placeholder_player_file());
    std::vector<std::string> args = {"tavro.cfg"};
    if (GetParam() == Driver::fossil) args.push_back("PORT:F:1");
    s.start(tavro_main, args);
    ASSERT_TRUE(s.wait_for_caller_text("to continue"));
  }

  // The rows the game draws on (the sysop's last two are the status rows).
  static void expect_same_screens(Session& s, const std::string& when) {
    SCOPED_TRACE(when);
    for (int r = 0; r < 23; ++r) {
      ASSERT_EQ(s.caller().row(r), s.row(r)) << "row " << r << "\ncaller's screen:\n"
                                             << s.caller_dump() << s.screen_dump();
    }
  }

  static void caller_plays(Session& s, const std::string& keys) {
    s.caller().type(keys);
    s.run_for(std::chrono::seconds(30));
  }
};

TEST_P(CallerSession, AWholeGameLooksTheSameOnBothScreens) {
  Session s;
  start(s);
  expect_same_screens(s, "title");
  caller_plays(s, " ");
  ASSERT_TRUE(s.wait_for_caller_text("your Command? >"));
  expect_same_screens(s, "main screen");
  caller_plays(s, "b2");  // buy Uzies: the message area asks how many
  expect_same_screens(s, "buying");
  caller_plays(s, "1\r");
  expect_same_screens(s, "bought");
  caller_plays(s, "l3");  // fly to Bogota, through whatever happens on the way
  for (int i = 0; i < 6 && !s.caller().screen().contains("your Command? >"); ++i) caller_plays(s, "\r");
  ASSERT_TRUE(s.wait_for_caller_text("your Command? >"));
  expect_same_screens(s, "arrived");
  caller_plays(s, "t");  // the top scores
  expect_same_screens(s, "top scores");
  for (int i = 0; i < 4 && !s.caller().screen().contains("your Command? >"); ++i) caller_plays(s, "\r");
  caller_plays(s, "qy");
  ASSERT_TRUE(s.wait_for_caller_text("Thank You for using"));
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_TRUE(s.caller().dtr()) << "the line stays up for the BBS";
  EXPECT_EQ(s.caller().dtr_drops(), 0);
}

// The caller hangs up at a prompt: the carrier watch ends the session within
// its ten checks, the exit text shows on the sysop's screen only, and the
// modem is hung up.
TEST_P(CallerSession, ACarrierLostAtAPromptEndsTheSession) {
  Session s;
  start(s);
  caller_plays(s, " ");
  ASSERT_TRUE(s.wait_for_caller_text("your Command? >"));
  caller_plays(s, "l2");
  for (int i = 0; i < 6 && !s.caller().screen().contains("your Command? >"); ++i) caller_plays(s, "\r");
  std::string before = s.caller().received();
  s.caller().hang_up();
  auto t0 = s.elapsed();
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_LT(s.elapsed() - t0, std::chrono::seconds(30)) << "ten checks, then the hang-up's pauses";
  EXPECT_EQ(door::state.session.exit_reason, exit_carrier_lost);
  EXPECT_TRUE(s.screen_contains("CARRIER DROPPED!"));
  std::string after = s.caller().received().substr(before.size());
  EXPECT_EQ(after.find("CARRIER DROPPED!"), std::string::npos) << "nothing more for a caller who is gone";
  EXPECT_GE(s.caller().dtr_drops(), 1) << "the modem is hung up";
}

// Today's terminals send DEL for Backspace: at a typed amount it takes the
// last digit back, on both screens, as Ctrl-H does.
TEST_P(CallerSession, DelTakesBackATypedDigit) {
  Session s;
  start(s);
  caller_plays(s, " ");
  ASSERT_TRUE(s.wait_for_caller_text("your Command? >"));
  const std::int32_t cash = game::state.game.cash, debt = game::state.game.debt;
  caller_plays(s, "p");
  ASSERT_TRUE(s.wait_for_caller_text("like to repay?"));
  caller_plays(s, "123\x7f\x7f");
  expect_same_screens(s, "two digits taken back");
  caller_plays(s, "00\r");
  EXPECT_EQ(game::state.game.cash, cash - 100);
  EXPECT_EQ(game::state.game.debt, debt - 100);
  caller_plays(s, "qy");
  EXPECT_EQ(s.wait_until_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, CallerSession, ::testing::Values(Driver::uart, Driver::fossil), name_of);

// No caller on the port at the start: the session ends at once, with nothing
// sent and exit code 0; a port with nothing on its far side is said on the
// sysop's log, in the host's words for what to set.
TEST(CallerSessionStart, NoCarrierEndsTheSessionAtOnce) {
  Session s;
  GameSetup setup;
  setup.door_sys.com_port = 2;
  s.write_config(setup.config);
  s.write_door_sys(setup.door_sys);
  s.write_file("tavro.usr", placeholder_player_file());
  s.connect_caller(1);  // on the wrong port
  s.start(tavro_main, {"tavro.cfg"});
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_LT(s.elapsed(), std::chrono::seconds(5));
  EXPECT_EQ(s.caller().received(), "");
  EXPECT_EQ(s.host_output(), "tavro: No caller can be on COM2: COM2 has no caller in this test\n");
}

// PORT:F:n with no FOSSIL driver on the PC: the start stops with the game's
// message on standard output, and nothing reaches the line.
TEST(CallerSessionStart, AMissingFossilIsReported) {
  Session s;
  s.set_fossil(false);
  GameSetup setup;
  setup.door_sys.com_port = 1;
  s.write_config(setup.config);
  s.write_door_sys(setup.door_sys);
  s.start(tavro_main, {"tavro.cfg", "PORT:F:1"});
  EXPECT_EQ(s.wait_until_exit(), 1);
  EXPECT_EQ(s.host_output(), "tavro: Fossil driver not installed\n");
  EXPECT_EQ(s.caller().received(), "");
}

}  // namespace
}  // namespace game_test
