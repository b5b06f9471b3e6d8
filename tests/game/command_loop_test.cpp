// The command loop: each command letter in either case reaches its command,
// the answer to a key no command has, the quit confirmation and what a quit
// leaves in the player file, and any keys at any prompt keeping the state
// consistent.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/game/game_session.h"

using namespace game;

namespace game_test {
namespace {

// Each command letter, in either case, reaches its own command: what the
// command shows first tells them apart (D and W by what they do to the
// bank).  The prompt's colour 14 is what the commands write in.
TEST(CommandLoop, EveryCommandLetterInEitherCase) {
  Session s;
  s.write_file("tavro.ins", "HOW TO PLAY THIS GAME\r\n");
  start_game(s);
  struct Case {
    char key;
    const char* shows;   // the command's first words
    const char* answer;  // what brings it back to the command prompt
    std::int32_t bank;   // after the command
  };
  const Case cases[] = {
      {'b', " Which Item, JOHN? > ", "\r", 100},    {'s', " Which Item, JOHN? > ", "\r", 100},
      {'l', " ...Where to JOHN > ", "1", 100},      {'d', "How much, JOHN? ", "50\r", 150},
      {'w', "How much, JOHN? ", "50\r", 50},        {'p', "    JOHN, you owe $15000", "\r", 100},
      {'i', "HOW TO PLAY THIS GAME", "\r", 100},    {'t', "Last Month's Top Smuggler", "\r", 100},
      {'q', "     Quit to BBS? (Y/n)> ", "n", 100},
  };
  for (const Case& c : cases)
    for (char key : {c.key, static_cast<char>(c.key - 'a' + 'A')}) {
      SCOPED_TRACE(std::string(1, key));
      game::state.game.cash = 500;
      game::state.game.bank = 100;
      game::state.game.debt = 15000;
      s.type(std::string(1, key));
      ASSERT_TRUE(s.wait_for_text(c.shows));
      EXPECT_FALSE(s.screen_contains("Try Again"));
      if (c.key == 'b') {
        EXPECT_EQ(attr_at(s, 15, 42), 0x0E);
      }
      s.type(c.answer);
      ASSERT_TRUE(s.wait_for_text("your Command? >"));
      EXPECT_EQ(game::state.game.bank, c.bank);
      EXPECT_EQ(game::state.game.moves_left, 20);
    }
  // Buying is told from selling by what the item key then asks.
  game::state.game.cargo[commodity_ammo] = 7;
  game::state.game.capacity = 3;
  play(s, "b4");
  EXPECT_TRUE(s.screen_contains("  .....How many (3) > "));
  play(s, "\r");
  game::state.game.cargo[commodity_ammo] = 7;
  play(s, "S4");
  EXPECT_TRUE(s.screen_contains("  .....How many (7) > "));
}

TEST(CommandLoop, BadKeyRingsAndBlinksTryAgain) {
  Session s;
  start_game(s);
  for (const char* key : {"5", "x", "\x1b"}) {
    auto bells = s.bells();
    auto t0 = s.elapsed();
    s.type(key);
    ASSERT_TRUE(s.wait_for_text("Try Again!!"));
    EXPECT_EQ(s.bells(), bells + 1);
    EXPECT_EQ(message_row(s, 16), "            Try Again!!      " + blanks(9));
    EXPECT_EQ(attr_at(s, 16, 53) & 0x0F, 0x0C);
    ASSERT_TRUE(s.wait_for_text("your Command? >"));
    expect_pause(s.elapsed() - t0, 800ms);
  }
  EXPECT_EQ(game::state.game.moves_left, 20);
}

// The sysop's F8 and the time limit end the wait at the command prompt: the
// session ends with its own words, and the key that ended the wait is no
// bad key ("Try Again!!" never reaches the caller's screen first).
TEST(CommandLoop, AnEndAtThePromptIsNoBadKey) {
  struct Case {
    const char* name;
    int minutes_left;
    bool f8;
    const char* told;
  } cases[] = {
      {"the sysop's F8", 60, true, "Sysop return request"},
      {"the time limit", 1, false, "System time expired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    GameSetup setup;
    setup.door_sys.com_port = 1;
    setup.door_sys.minutes_left = c.minutes_left;
    start_game(s, setup);
    const std::size_t before = s.caller().received().size();
    if (c.f8) s.key(tavro::test::scan::kF1 + 7);
    EXPECT_EQ(s.wait_until_exit(10min), 0);
    const std::string end = s.caller().received().substr(before);
    EXPECT_NE(end.find(c.told), std::string::npos) << end;
    EXPECT_EQ(end.find("Try Again"), std::string::npos) << end;
  }
}

TEST(CommandLoop, QuitAsksAndNRedraws) {
  Session s;
  start_game(s);
  for (const char* key : {"q", "Q"}) {
    play(s, key);
    EXPECT_EQ(message_row(s, 15).substr(0, 25), "     Quit to BBS? (Y/n)> ");
    EXPECT_EQ(attr_at(s, 15, 46) & 0x0F, 0x0C);
    play(s, key[0] == 'q' ? "n" : "N");
    EXPECT_FALSE(s.screen_contains("Quit to BBS?"));
    EXPECT_EQ(s.cell(0, 0).ch, 0xC9);
    EXPECT_TRUE(s.screen_contains("your Command? >"));
  }
  EXPECT_TRUE(s.running());
}

// Every key but n and N quits; a quit before the first flight counts no game.
TEST(CommandLoop, QuitWithAnyOtherKeyEndsTheSession) {
  for (const char* key : {"\r", "y", "Q", "7"}) {
    Session s;
    start_game(s);
    play(s, "q");
    s.type(key);
    ASSERT_TRUE(s.wait_for_text("Thank You for using")) << key;
    EXPECT_EQ(s.wait_until_exit(), 0);
    std::string usr = s.read_file("tavro.usr");
    ASSERT_EQ(usr.size(), 2 * 37u);
    EXPECT_EQ(usr.substr(37, 10), std::string("JOHN Q DOE"));
    EXPECT_EQ(usr[37 + 35], 0) << "no flight, no game counted";
  }
}

// A player file that cannot be appended to does not stop the quit: the
// message, its pause, then the closing screen.
TEST(CommandLoop, QuitWithAPlayerFileThatCannotBeOpenedStillCloses) {
  Session s;
  start_game(s);
  std::filesystem::remove(s.path("tavro.usr"));
  std::filesystem::create_directory(s.path("tavro.usr"));
  s.type("q");
  s.type("y");
  ASSERT_TRUE(s.wait_for_text("Notify Sysop of failure"));
  const auto t0 = s.elapsed();
  EXPECT_EQ(s.row(4), "           Can't open file TAVRO.USR");
  EXPECT_EQ(s.row(5), "                        Notify Sysop of failure");
  EXPECT_EQ(attr_at(s, 5, 12), 0x0C);
  ASSERT_TRUE(s.wait_for_text("Thank You for using"));
  expect_pause(s.elapsed() - t0, 3000ms);
  EXPECT_EQ(s.wait_until_exit(), 0);
}

TEST(CommandLoop, QuitAfterAFlightCountsAGame) {
  Session s;
  start_game(s);
  play(s, "l2");
  ASSERT_EQ(game::state.game.moves_left, 19);
  play(s, "qy");
  EXPECT_EQ(s.wait_until_exit(), 0);
  std::string usr = s.read_file("tavro.usr");
  ASSERT_EQ(usr.size(), 2 * 37u);
  EXPECT_EQ(usr[37 + 35], 1);
}

// Keys and lines of every kind at every prompt: the money and the goods
// never go below zero and the hold only changes through its events.
TEST(CommandLoop, AnyKeysAtAnyPromptKeepTheStateConsistent) {
  GameSetup setup;
  setup.config.max_moves = "50";
  setup.door_sys.minutes_left = 600;
  Session s;
  start_game(s, setup);
  game::state.game.cash = 100000;
  const std::string pieces[] = {"b",
                                "s",
                                "l",
                                "l",
                                "l",
                                "d",
                                "w",
                                "p",
                                "1",
                                "2",
                                "3",
                                "4",
                                "5",
                                "6",
                                "c",
                                "u",
                                "g",
                                "a",
                                "y",
                                "n",
                                "Y",
                                "\r",
                                "-",
                                "-12\r",
                                "0\r",
                                "99999999999999999999\r",
                                "7\r",
                                "x",
                                " ",
                                "12ab\r",
                                "2147483648\r",
                                "-2147483649\r"};
  std::uint32_t r = 12345;
  for (int step = 0; step < 1000 && s.running(); step++) {
    r = r * 1103515245u + 12345u;
    s.type(pieces[(r >> 16) % std::size(pieces)]);
    s.run_for(10s);
    if (!s.running()) break;
    SCOPED_TRACE(step);
    ASSERT_GE(game::state.game.cash, 0);
    ASSERT_GE(game::state.game.bank, 0);
    ASSERT_GE(game::state.game.debt, 0);
    for (auto c : game::state.game.cargo) ASSERT_GE(c, 0);
    ASSERT_GE(game::state.game.price_index, 0);
    ASSERT_LT(game::state.game.price_index, kPriceRows);
    ASSERT_GE(game::state.game.moves_left, 0);
  }
}

}  // namespace
}  // namespace game_test
