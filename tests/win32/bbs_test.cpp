// The built tavro.exe as a Windows BBS starts it: through the test BBS
// (test_bbs.cpp), which hands each caller's connected, inheritable SOCKET
// over in DOOR32.SYS and starts the door with the handles inherited.  A
// telnet caller on 127.0.0.1 sees the title screen, plays a whole game, hangs
// up in the middle of one, presses the sysop's keys, and two callers play at
// once on two nodes of one game folder.  The doors run on the fast clock, so
// no pause of the game's takes real time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/win32/bbs_call.h"

namespace tavro::test {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kFastClock = "TAVRO_CLOCK=2026-12-22T21:00:00,fast";

TEST(WindowsBbs, TheTitleScreenReachesTheCallerWhole) {
  if (!door_without_socket_line().empty()) GTEST_SKIP() << door_without_socket_line();
  GameFolder game;
  TestBbs bbs({.game = game.path(), .names = {"Night Owl"}, .env = {kFastClock}});
  BbsCaller caller(bbs.port());
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump() << bbs.output();
  EXPECT_GE(caller.screen.find_row("V O R N E   S O F T W A R E"), 0) << caller.screen.dump();
  EXPECT_GE(caller.screen.find_row("Presents"), 0);
  EXPECT_GE(caller.screen.find_row("VERSION"), 0);
  // The box's half blocks: code page 437 through the BBS's binary line.
  EXPECT_GE(caller.screen.find_row("\u2580\u2580\u2580"), 0) << caller.screen.dump();
  EXPECT_GE(caller.screen.find_row("\u2584\u2584\u2584"), 0);
  // The BBS did the telnet work before the door started; the door sends none.
  EXPECT_EQ(caller.negotiations, (std::vector<std::string>{"WILL 1", "WILL 3", "DO 0", "WILL 0"}));

  caller.send("\r");
  ASSERT_TRUE(caller.wait_for("Night, your Command? >")) << caller.screen.dump();
  caller.send("qy");
  EXPECT_TRUE(caller.wait_closed()) << caller.screen.dump();
  EXPECT_EQ(bbs.wait_exit(), 0) << bbs.output();
  EXPECT_NE(bbs.output().find("node 1: door ended, exit code 0\n"), std::string::npos) << bbs.output();
}

TEST(WindowsBbs, AWholeGameToItsEnd) {
  if (!door_without_socket_line().empty()) GTEST_SKIP() << door_without_socket_line();
  GameFolder game;
  TestBbs bbs({.game = game.path(), .names = {"Night Owl"}, .env = {kFastClock}});
  BbsCaller caller(bbs.port());
  play_short_game(caller);
  EXPECT_GE(caller.screen.find_row("returning to The Tavro Test BBS"), 0) << caller.screen.dump();
  EXPECT_TRUE(caller.wait_closed()) << caller.screen.dump();
  EXPECT_EQ(bbs.wait_exit(), 0) << bbs.output();
  EXPECT_NE(bbs.output().find("node 1: door ended, exit code 0\n"), std::string::npos) << bbs.output();
  EXPECT_NE(game.read("tavro.usr").find("Night Owl"), std::string::npos) << "the player's record";
  EXPECT_EQ(game.read("tavro.scr").size(), 39u) << "the game's score";
  EXPECT_NE(game.read("BLT-PLN.TXT").find("Night Owl"), std::string::npos) << "the bulletin";
}

enum class HangsUp { kAtTheMainScreen, kDuringALongOutput, kAtTheGamesLastQuestion };

class HangUpTest : public testing::TestWithParam<HangsUp> {};

// The door outliving its caller would hold the BBS's node: it is gone at
// once, and DOOR32.SYS, which has no write-back, is as the BBS wrote it.
TEST_P(HangUpTest, TheDoorIsGoneWithinASecond) {
  if (!door_without_socket_line().empty()) GTEST_SKIP() << door_without_socket_line();
  GameFolder game;
  TestBbs bbs({.game = game.path(), .names = {"Night Owl"}, .env = {kFastClock}});
  BbsCaller caller(bbs.port());
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump() << bbs.output();
  const std::string drop_file = game.read("node1\\DOOR32.SYS");
  ASSERT_FALSE(drop_file.empty());
  caller.send("\r");
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  switch (GetParam()) {
    case HangsUp::kAtTheMainScreen:
      break;
    case HangsUp::kDuringALongOutput:
      caller.send("i");  // the instructions start; nobody reads them
      break;
    case HangsUp::kAtTheGamesLastQuestion:
      caller.send("l2");
      ASSERT_TRUE(caller.wait_for("Caracas")) << caller.screen.dump();
      caller.send("x");
      ASSERT_TRUE(caller.wait_for("to view the Top Scores? (Y/n)>")) << caller.screen.dump();
      break;
  }
  auto gone = Clock::now();
  caller.hang_up();
  ASSERT_TRUE(bbs.wait_for_output("node 1: door ended, exit code 0\n")) << bbs.output();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - gone);
  EXPECT_LT(took, std::chrono::seconds(1)) << "the door ended " << took.count() << " ms after the hang-up";
  EXPECT_EQ(bbs.wait_exit(), 0) << bbs.output();
  EXPECT_EQ(game.read("node1\\DOOR32.SYS"), drop_file);
  if (GetParam() == HangsUp::kAtTheGamesLastQuestion) {
    EXPECT_EQ(game.read("tavro.scr").size(), 39u) << "the finished game keeps its score";
  }
}

std::string hangs_up_name(const testing::TestParamInfo<HangsUp>& info) {
  static const char* const kNames[] = {"AtTheMainScreen", "DuringALongOutput", "AtTheGamesLastQuestion"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Calls, HangUpTest,
                         testing::Values(HangsUp::kAtTheMainScreen, HangsUp::kDuringALongOutput,
                                         HangsUp::kAtTheGamesLastQuestion),
                         hangs_up_name);

// The sysop's functions belong to the door's console alone: what terminals
// send for F5, F8, F10 and Alt-X, a NUL and each key's scan code, and the
// telnet commands Interrupt Process, Break, Abort Output and Are You There
// bring no chat, no shell and no send-back; the caller quits as usual.
TEST(WindowsBbs, TheSysopsKeysFromTheCallerDoNothingSysopLike) {
  if (!door_without_socket_line().empty()) GTEST_SKIP() << door_without_socket_line();
  GameFolder game;
  const std::string mark = game.file("shell-ran.txt");
  TestBbs bbs({.game = game.path(),
               .names = {"Night Owl"},
               .env = {kFastClock, "COMSPEC=" + stub_shell_path(), "TAVRO_SHELL_MARK=" + mark}});
  BbsCaller caller(bbs.port());
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump() << bbs.output();
  caller.send("\r");
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();

  caller.send("\x1b[15~\x1b[19~\x1b[21~\x1bx\x1bOR");
  caller.send(std::string("\0\x3f\0\x42\0\x44\0\x2d", 8));
  caller.send_raw("\xff\xf4\xff\xf3\xff\xf5\xff\xf6");  // IAC IP, BRK, AO, AYT
  caller.send("qy");
  EXPECT_TRUE(caller.wait_closed(120)) << caller.screen.dump();
  EXPECT_EQ(bbs.wait_exit(), 0) << bbs.output();
  EXPECT_NE(bbs.output().find("node 1: door ended, exit code 0\n"), std::string::npos) << bbs.output();
  for (const char* text : {"Sysop chat active", "Sysop has exited to DOS", "Sysop has requested your return"}) {
    EXPECT_EQ(caller.received().find(text), std::string::npos) << text;
  }
  EXPECT_FALSE(std::filesystem::exists(mark)) << "the shell ran";
  EXPECT_NE(game.read("tavro.usr").find("Night Owl"), std::string::npos) << "the game's own quit recorded the player";
}

// Two callers at once on nodes 1 and 2 of one game folder: both doors run
// side by side, and the second caller's top scores show both games.
TEST(WindowsBbs, TwoNodesInOneFolderKeepBothGames) {
  if (!door_without_socket_line().empty()) GTEST_SKIP() << door_without_socket_line();
  GameFolder game;
  TestBbs bbs({.game = game.path(), .nodes = 2, .calls = 2, .names = {"Night Owl", "Day Lark"}, .env = {kFastClock}});
  int port = bbs.port();
  BbsCaller first(port);
  ASSERT_TRUE(first.wait_for("to continue")) << first.screen.dump() << bbs.output();
  BbsCaller second(port);
  ASSERT_TRUE(second.wait_for("to continue")) << second.screen.dump() << bbs.output();
  EXPECT_NE(bbs.output().find("node 2: call 2 as Day Lark, door started"), std::string::npos) << bbs.output();

  play_short_game(first);
  EXPECT_TRUE(first.wait_closed()) << first.screen.dump();
  play_short_game(second, /*view_scores=*/true);
  EXPECT_TRUE(second.wait_closed()) << second.screen.dump();
  EXPECT_EQ(bbs.wait_exit(), 0) << bbs.output();

  EXPECT_EQ(game.read("tavro.scr").size(), 2 * 39u);
  for (const char* name : {"Night Owl", "Day Lark"}) {
    EXPECT_NE(second.received().find(name), std::string::npos) << name << " in the top scores";
    EXPECT_NE(game.read("tavro.usr").find(name), std::string::npos) << name << "'s player record";
  }
  // Each node's drop file names its node (the last line).
  for (const char* node : {"1", "2"}) {
    const std::string drop_file = game.read(std::string("node") + node + "\\DOOR32.SYS");
    EXPECT_EQ(drop_file.substr(drop_file.rfind("\r\n", drop_file.size() - 3)), std::string("\r\n") + node + "\r\n");
  }
}

}  // namespace
}  // namespace tavro::test
