// The built tavro.exe as a Windows BBS starts it: through the test BBS
// (test_bbs.cpp), which hands each caller's connected, inheritable SOCKET
// over in DOOR32.SYS and starts the door with the handles inherited.  A
// telnet caller on 127.0.0.1 sees the title screen, plays a whole game, hangs
// up in the middle of one, presses the sysop's keys, and two callers play at
// once on two nodes of one game folder.  The doors run on the fast clock, so
// no pause of the game's takes real time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// The game's files as a next run reads them: whole records, the player
// file led by its placeholder, the score list sorted best first, each
// bulletin missing or whole and showing that list.
void expect_whole_files(const GameFolder& game, const std::string& when) {
  const std::string players = game.read("tavro.usr");
  EXPECT_EQ(players.size() % 37, 0u) << when << ": tavro.usr holds a torn record";
  if (!players.empty()) {
    EXPECT_EQ(players.substr(0, 5), std::string("NONE\0", 5)) << when;
  }
  const std::string scores = game.read("tavro.scr");
  EXPECT_EQ(scores.size() % 39, 0u) << when << ": tavro.scr holds a torn record";
  std::vector<std::string> names;
  std::int64_t above = INT64_MAX;
  for (std::size_t at = 0; at + 39 <= scores.size(); at += 39) {
    names.emplace_back(scores.c_str() + at);
    auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(scores[at + 35 + i])); };
    auto worth = static_cast<std::int32_t>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    EXPECT_LE(worth, above) << when << ": tavro.scr is not sorted";
    above = worth;
  }
  for (const char* bulletin : {"BLT-PLN.TXT", "BLT-ANS.TXT"}) {
    if (!std::filesystem::exists(game.file(bulletin))) continue;
    const std::string text = game.read(bulletin);
    EXPECT_TRUE(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) << when << ": " << bulletin;
    for (const auto& name : names) EXPECT_NE(text.find(name), std::string::npos) << when << ": " << bulletin;
  }
}

enum class KilledAt { kStartUp, kTheMainPrompt, kALongOutput, kTheScoresSave, kTheSessionsEnd };

class KillTest : public testing::TestWithParam<KilledAt> {};

// A BBS ends the door with TerminateProcess when a node's time is up or the
// sysop kills the node: wherever that comes, at the start, at a prompt, in
// the middle of a long output, right after the key that ends the game (its
// score and bulletins being saved) or the session (the player record and
// the call log), every file is whole, what was written stays written, and
// the next call in the folder plays at once (no lock of the killed door's
// holds it up: a node gives up on a lock after five seconds).
TEST_P(KillTest, TheFilesStayWholeAndTheNextCallPlaysAtOnce) {
  if (!door_without_socket_line().empty()) GTEST_SKIP() << door_without_socket_line();
  GameFolder game;
  TestBbs bbs({.game = game.path(),
               .calls = 2,
               .names = {"Night Owl", "Day Lark"},
               .env = {kFastClock, "TAVRO_LOG=calls.log"}});
  int port = bbs.port();
  {
    BbsCaller caller(port);
    if (GetParam() == KilledAt::kStartUp) {
      ASSERT_TRUE(bbs.wait_for_output("node 1: call 1 as Night Owl, door started")) << bbs.output();
    } else {
      ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump() << bbs.output();
      caller.send("\r");
      ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
    }
    switch (GetParam()) {
      case KilledAt::kStartUp:
      case KilledAt::kTheMainPrompt:
        break;
      case KilledAt::kALongOutput:
        caller.send("i");
        ASSERT_TRUE(caller.wait_for("How to fly")) << caller.screen.dump();
        break;
      case KilledAt::kTheScoresSave:
        caller.send("l2");
        ASSERT_TRUE(caller.wait_for("Caracas")) << caller.screen.dump();
        ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
        caller.send("x");
        break;
      case KilledAt::kTheSessionsEnd:
        caller.send("l2");
        ASSERT_TRUE(caller.wait_for("Caracas")) << caller.screen.dump();
        ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
        caller.send("x");
        ASSERT_TRUE(caller.wait_for("to view the Top Scores? (Y/n)>")) << caller.screen.dump();
        caller.send("n");
        ASSERT_TRUE(caller.wait_for("play another game?")) << caller.screen.dump();
        caller.send("n");
        break;
    }
    // The last key may end the session before the kill comes.
    bool killed = bbs.kill_door();
    if (GetParam() != KilledAt::kTheSessionsEnd) {
      ASSERT_TRUE(killed) << bbs.output();
      EXPECT_NE(bbs.output().find("node 1: door ended, exit code 9\n"), std::string::npos) << bbs.output();
    }
    EXPECT_TRUE(caller.wait_closed()) << caller.screen.dump();
  }
  expect_whole_files(game, "after the kill");
  if (GetParam() == KilledAt::kTheSessionsEnd) {
    EXPECT_NE(game.read("tavro.scr").find("Night Owl"), std::string::npos) << "the score saved before the kill";
  }

  BbsCaller next(port);
  auto called = Clock::now();
  ASSERT_TRUE(next.wait_for("to continue")) << next.screen.dump() << bbs.output();
  next.send("\r");
  ASSERT_TRUE(next.wait_for("Day, your Command? >")) << next.screen.dump();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - called);
  EXPECT_LT(took, std::chrono::seconds(5)) << "the next caller waited " << took.count() << " ms to play";
  next.send("l2");
  ASSERT_TRUE(next.wait_for("Caracas")) << next.screen.dump();
  ASSERT_TRUE(next.wait_for("your Command? >")) << next.screen.dump();
  next.send("x");
  ASSERT_TRUE(next.wait_for("to view the Top Scores? (Y/n)>")) << next.screen.dump();
  next.send("y");
  ASSERT_TRUE(next.wait_for("Press (Enter) to continue:")) << next.screen.dump();
  EXPECT_GE(next.screen.find_row("Day Lark"), 0) << next.screen.dump();
  next.send("\r");
  ASSERT_TRUE(next.wait_for("play another game?")) << next.screen.dump();
  next.send("n");
  ASSERT_TRUE(next.wait_for("Thank You for using")) << next.screen.dump();
  EXPECT_TRUE(next.wait_closed()) << next.screen.dump();
  EXPECT_EQ(bbs.wait_exit(), 0) << bbs.output();

  expect_whole_files(game, "after the next call");
  EXPECT_NE(game.read("tavro.scr").find("Day Lark"), std::string::npos);
  EXPECT_NE(game.read("tavro.usr").find("Day Lark"), std::string::npos);
  // Every line of the call log whole, the next call's last.
  const std::string log = game.read("calls.log");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n');
  std::size_t line_start = 0, last_line = 0;
  while (line_start < log.size()) {
    std::size_t end = log.find('\n', line_start);
    EXPECT_EQ(log.compare(line_start, 11, "2026-12-22 "), 0) << log;
    last_line = line_start;
    line_start = end == std::string::npos ? log.size() : end + 1;
  }
  const std::string last = log.substr(last_line);
  EXPECT_NE(last.find("caller=\"Day Lark\""), std::string::npos) << log;
  EXPECT_NE(last.find("end=\"normal\""), std::string::npos) << log;
}

std::string killed_at_name(const testing::TestParamInfo<KilledAt>& info) {
  static const char* const kNames[] = {"StartUp", "TheMainPrompt", "ALongOutput", "TheScoresSave", "TheSessionsEnd"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kills, KillTest,
                         testing::Values(KilledAt::kStartUp, KilledAt::kTheMainPrompt, KilledAt::kALongOutput,
                                         KilledAt::kTheScoresSave, KilledAt::kTheSessionsEnd),
                         killed_at_name);

// Where a list is replaced under nodes that hold it open, the new list
// first takes a pending name and the old one is moved aside: a door ended
// between the two moves leaves no tavro.scr, the new list under
// tavro.scr.new.  The next call's door finishes the move: its top scores
// show that list, and the file holds it again.
TEST(WindowsBbs, AListReplacementCutShortByAKillIsFinishedByTheNextCall) {
  if (!door_without_socket_line().empty()) GTEST_SKIP() << door_without_socket_line();
  GameFolder game;
  std::string record(39, '\0');
  record.replace(0, 9, "Night Owl");
  record.replace(26, 8, "12/22/26");
  const std::int32_t worth = 123456;
  for (int i = 0; i < 4; ++i) record[35 + i] = static_cast<char>((worth >> (8 * i)) & 0xFF);
  std::ofstream(game.file("tavro.scr.new"), std::ios::binary) << record;
  std::ofstream(game.file("tavro.scr.77-1.old"), std::ios::binary) << "";
  TestBbs bbs({.game = game.path(), .names = {"Day Lark"}, .env = {kFastClock}});
  BbsCaller caller(bbs.port());
  ASSERT_TRUE(caller.wait_for("to continue")) << caller.screen.dump() << bbs.output();
  caller.send("\r");
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  caller.send("t");
  ASSERT_TRUE(caller.wait_for("Press (Enter) to continue:")) << caller.screen.dump();
  EXPECT_GE(caller.screen.find_row("Night Owl"), 0) << caller.screen.dump();
  EXPECT_GE(caller.screen.find_row("123456.00"), 0) << caller.screen.dump();
  caller.send("\r");
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  caller.send("qy");
  EXPECT_TRUE(caller.wait_closed()) << caller.screen.dump();
  EXPECT_EQ(bbs.wait_exit(), 0) << bbs.output();
  EXPECT_EQ(game.read("tavro.scr"), record);
  EXPECT_FALSE(std::filesystem::exists(game.file("tavro.scr.new")));
}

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
