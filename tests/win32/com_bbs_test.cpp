// The built tavro.exe on a COM port, as a Windows BBS that answers modems
// starts it: the test BBS opens the port, hands its HANDLE over in
// DOOR32.SYS with comm type 1 and starts the door with the handles
// inherited; the test is the caller's modem on the far end of a null-modem
// pair (com_pairs.py).  A whole game, and the caller hanging up mid-game,
// on a port opened for overlapped I/O and one opened for synchronous I/O.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/win32/bbs_call.h"
#include "tests/win32/com_call.h"

namespace tavro::test {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kFastClock = "TAVRO_CLOCK=2026-12-22T21:00:00,fast";

// A call on the first pair: the caller's end is open before the BBS opens
// the door's, as a modem waits on its line before the call comes.
struct ComCall {
  ComCall(const ComPairs& pairs, bool synchronous_port)
      : caller(pairs.caller_end(0)),
        bbs({.game = game.path(),
             .names = {"Night Owl"},
             .env = {kFastClock},
             .com_port = pairs.door_end(0),
             .synchronous_port = synchronous_port}) {}
  GameFolder game;
  PortCaller caller;
  TestBbs bbs;
};

class ComBbsTest : public testing::TestWithParam<bool> {};

TEST_P(ComBbsTest, AWholeGameToItsEnd) {
  ComPairs pairs;
  if (!pairs.ready()) GTEST_SKIP() << pairs.why_not();
  ComCall call(pairs, GetParam());
  auto& [game, caller, bbs] = call;
  play_short_game(caller);
  EXPECT_GE(caller.screen.find_row("returning to The Tavro Test BBS"), 0) << caller.screen.dump();
  EXPECT_EQ(bbs.wait_exit(), 0) << bbs.output();
  EXPECT_NE(bbs.output().find("node 1: door ended, exit code 0\n"), std::string::npos) << bbs.output();
  EXPECT_NE(game.read("tavro.usr").find("Night Owl"), std::string::npos) << "the player's record";
  EXPECT_EQ(game.read("tavro.scr").size(), 39u) << "the game's score";
}

// The door outliving its caller would hold the BBS's node and its port.
TEST_P(ComBbsTest, TheCallerHangingUpEndsTheDoorWithinASecond) {
  ComPairs pairs;
  if (!pairs.ready()) GTEST_SKIP() << pairs.why_not();
  ComCall call(pairs, GetParam());
  auto& [game, caller, bbs] = call;
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump() << bbs.output();
  const std::string drop_file = game.read("node1\\DOOR32.SYS");
  caller.send("\r");
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  auto gone = Clock::now();
  caller.hang_up();
  ASSERT_TRUE(bbs.wait_for_output("node 1: door ended, exit code 0\n")) << bbs.output();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - gone);
  EXPECT_LT(took, std::chrono::seconds(1)) << "the door ended " << took.count() << " ms after the hang-up";
  EXPECT_EQ(bbs.wait_exit(), 0) << bbs.output();
  EXPECT_EQ(game.read("node1\\DOOR32.SYS"), drop_file);
}

std::string port_name(const testing::TestParamInfo<bool>& info) {
  return info.param ? "SynchronousPort" : "OverlappedPort";
}

INSTANTIATE_TEST_SUITE_P(Ports, ComBbsTest, testing::Values(false, true), port_name);

}  // namespace
}  // namespace tavro::test
