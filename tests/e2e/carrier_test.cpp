// The caller goes, however it happens: the connection closed at the main
// screen, at a More prompt or in the middle of a long output, or the BBS's
// SIGHUP, or after the last flight of a game.  Each ends the session as a lost carrier (the sysop's screen says
// so), writes the drop file back and exits with 0 at once: a door that
// outlives its caller holds the BBS's node.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>

#include "caller_line.h"
#include "process.h"

namespace tavro::test {
namespace {

using Clock = std::chrono::steady_clock;

enum class Goes { kAtTheMainScreen, kAtAMorePrompt, kDuringALongOutput, kBySighup, kAtTheGamesLastQuestion };

class CarrierTest : public testing::TestWithParam<Goes> {};

TEST_P(CarrierTest, TheSessionEndsAsALostCarrierAtOnce) {
  TempDir dir;
  write_pcboard_node(dir.path());
  const std::string before = dir.read("PCBOARD.SYS");
  DoorProcess door(
      {.dir = dir.path(), .env = {"TAVRO_CLOCK=2026-12-22T21:00:00", "TAVRO_COM1=listen:0"}, .sysop_view = true});
  int port = door.wait_for_listen_port();
  ASSERT_GT(port, 0) << door.error_text();
  CallerLine caller(CallerLine::connect_local(port), true, false);
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump();
  caller.send("\r");
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();

  switch (GetParam()) {
    case Goes::kAtTheMainScreen:
      break;
    case Goes::kAtAMorePrompt:
      caller.send("i");
      ASSERT_TRUE(caller.wait_for("More: ")) << caller.screen.dump();
      break;
    case Goes::kDuringALongOutput:
      caller.send("i");  // the instructions start; nobody reads them
      break;
    case Goes::kBySighup:
      break;
    case Goes::kAtTheGamesLastQuestion:
      caller.send("l2");
      ASSERT_TRUE(caller.wait_for("Caracas")) << caller.screen.dump();
      caller.send("x");
      ASSERT_TRUE(caller.wait_for("to view the Top Scores? (Y/n)>")) << caller.screen.dump();
      break;
  }
  auto gone = Clock::now();
  if (GetParam() == Goes::kBySighup) {
    kill(door.pid(), SIGHUP);
  } else {
    caller.close_now();
  }
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
  auto took = Clock::now() - gone;
  // Well under a second on a quiet machine; the bound leaves room for a
  // loaded one and the sanitizers, and still catches a door that waits out
  // its idle limit or its carrier checks in real time.
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_TRUE(door.wait_for_sysop("CARRIER DROPPED!", 2)) << door.sysop.dump();
  const std::string after = dir.read("PCBOARD.SYS");
  EXPECT_NE(after, before) << "the drop file is written back";
  EXPECT_EQ(after.substr(84, 10), "JOHN Q DOE");
  if (GetParam() == Goes::kAtTheGamesLastQuestion) {
    EXPECT_EQ(dir.read("tavro.scr").size(), 39u) << "the finished game keeps its score";
  }
}

std::string goes_name(const testing::TestParamInfo<Goes>& info) {
  static const char* const kNames[] = {"AtTheMainScreen", "AtAMorePrompt", "DuringALongOutput", "BySighup",
                                       "AtTheGamesLastQuestion"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Lines, CarrierTest,
                         testing::Values(Goes::kAtTheMainScreen, Goes::kAtAMorePrompt, Goes::kDuringALongOutput,
                                         Goes::kBySighup, Goes::kAtTheGamesLastQuestion),
                         goes_name);

}  // namespace
}  // namespace tavro::test
