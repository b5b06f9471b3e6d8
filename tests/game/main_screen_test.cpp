// The main screen as the sysop sees it, the command prompt's answers to bad
// keys and the quit confirmation, and the start-up's ends: no moves left, a
// caller without ANSI, a session that ends while the screen waits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "tests/game/game_session.h"

namespace game_test {
namespace {

TEST(MainScreen, FrameJunctionsAndBorders) {
  Session s;
  start_game(s);
  struct Case {
    int row, column;
    std::uint8_t ch;
  };
  const Case cases[] = {
      {1, 1, 0xC9},   {1, 2, 0xCD},   {1, 78, 0xCD},  {1, 79, 0xBB},  {23, 1, 0xC8},
      {23, 79, 0xBC}, {2, 1, 0xBA},   {2, 79, 0xBA},  {3, 1, 0xBA},   {3, 2, 0xCD},
      {3, 27, 0xCB},  {3, 52, 0xCB},  {4, 27, 0xBA},  {6, 27, 0xCE},  {6, 52, 0xCE},
      {8, 2, 0xC4},   {8, 27, 0xD7},  {8, 52, 0xD7},  {8, 79, 0xBA},  {12, 52, 0xBA},
      {13, 27, 0xCA}, {13, 39, 0xCB}, {13, 52, 0xCA}, {13, 40, 0xCD}, {15, 39, 0xBA},
      {17, 27, 0xCB}, {17, 39, 0xCA}, {17, 52, 0xCB}, {20, 52, 0xBA}, {21, 27, 0xCA},
      {21, 39, 0xCB}, {21, 52, 0xCA}, {22, 39, 0xBA}, {23, 39, 0xCA}, {23, 38, 0xCD},
      {2, 27, ' '},   {14, 27, 'P'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(s.cell(c.row - 1, c.column - 1).ch, c.ch) << "row " << c.row << " column " << c.column;
  EXPECT_EQ(attr_at(s, 1, 1), 0x01);
  EXPECT_EQ(attr_at(s, 13, 39), 0x01);
}

TEST(MainScreen, FixedTextsPanelAndPrompt) {
  Session s;
  start_game(s);
  EXPECT_EQ(text_at(s, 2, 30, 47), "LESTOVANE DURMAZELLE                Version 2.4");
  EXPECT_EQ(attr_at(s, 2, 30), 0x0C);
  EXPECT_EQ(attr_at(s, 2, 66), 0x04);
  EXPECT_EQ(text_at(s, 4, 3, 16), "(1) Panama City ");
  EXPECT_EQ(text_at(s, 5, 54, 13), "(6) Key West ");
  EXPECT_EQ(text_at(s, 7, 30, 19), "\"Ms DEMEANOR\" CARGO");
  EXPECT_EQ(text_at(s, 18, 3, 12), "(B)uy  Items");
  EXPECT_EQ(attr_at(s, 18, 4), 0x0C);
  EXPECT_EQ(attr_at(s, 18, 5), 0x0A);
  EXPECT_EQ(text_at(s, 20, 54, 13), "(Q)uit to BBS");
  EXPECT_EQ(text_at(s, 22, 3, 12), "SYSTEM TIME:");
  EXPECT_EQ(text_at(s, 22, 18, 18), "( 0 used, 60 left)");
  EXPECT_EQ(attr_at(s, 22, 20), 0x0F);
  EXPECT_EQ(text_at(s, 22, 40, 25), " REMAINING MOVES:      20");

  // Figures right-aligned in their fields.
  EXPECT_EQ(text_at(s, 9, 17, 9), "    15000");
  EXPECT_EQ(attr_at(s, 9, 25), 0x0C);
  EXPECT_EQ(text_at(s, 11, 17, 9), "      500");
  EXPECT_EQ(attr_at(s, 11, 25), 0x0F);
  // The new game's net worth is below zero: colour 12.
  EXPECT_EQ(text_at(s, 12, 16, 10), "    -14500");
  EXPECT_EQ(attr_at(s, 12, 20), 0x0C);
  // "Panama City" fills its 11-character field, columns 27 to 37.
  EXPECT_EQ(text_at(s, 14, 26, 13), " Panama City ");
  EXPECT_EQ(attr_at(s, 14, 27), 0x0F);
  EXPECT_EQ(text_at(s, 15, 30, 8), "      35");
  EXPECT_EQ(text_at(s, 16, 30, 8), "      0%");
  EXPECT_EQ(text_at(s, 9, 41, 10), "         0");
  char price[16];
  std::snprintf(price, sizeof price, "%8d", static_cast<int>(current_price(commodity_cocaine)));
  EXPECT_EQ(text_at(s, 9, 70, 8), price);
  EXPECT_EQ(text_at(s, 16, 41, 24), "JOHN, your Command? >   ");
  EXPECT_EQ(attr_at(s, 16, 41), 0x0F);
}

// Every fixed text at its row and column, every character of it in its
// colour; the menu letters in colour 12 inside their parentheses.
TEST(MainScreen, EveryFixedTextInPlaceAndColour) {
  Session s;
  start_game(s);
  struct Text {
    int row, column, colour;
    const char* text;
  };
  const Text texts[] = {
      {2, 30, 12, "LESTOVANE DURMAZELLE                "},
      {2, 66, 4, "Version 2.4"},
      {4, 3, 11, "(1) Panama City "},
      {4, 29, 11, "(3) Bogota "},
      {4, 54, 11, "(5) Managua "},
      {5, 3, 11, "(2) Caracas "},
      {5, 29, 11, "(4) Miami "},
      {5, 54, 11, "(6) Key West "},
      {7, 5, 10, "FINANCIAL STATUS"},
      {7, 30, 10, "\"Ms DEMEANOR\" CARGO"},
      {7, 58, 10, "CURRENT VALUE"},
      {9, 3, 9, "DEBT     "},
      {10, 3, 9, "BANK ACCT"},
      {11, 3, 9, "CASH     "},
      {12, 3, 9, "BALANCE  "},
      {9, 29, 2, "(1) Cocaine"},
      {10, 29, 2, "(2) Uzies"},
      {11, 29, 2, "(3) Guns"},
      {12, 29, 2, "(4) Ammo"},
      {9, 54, 2, "(1) Cocaine"},
      {10, 54, 2, "(2) Uzies"},
      {11, 54, 2, "(3) Guns"},
      {12, 54, 2, "(4) Ammo"},
      {14, 3, 14, "LOCATION:"},
      {15, 3, 14, "CAPACITY:"},
      {16, 3, 14, "DAMAGE:"},
      {16, 37, 14, "%"},
      {22, 3, 3, "SYSTEM TIME:"},
      {22, 18, 9, "( "},
      {22, 20, 15, "0"},
      {22, 21, 9, " used, "},
      {22, 28, 15, "60"},
      {22, 30, 9, " left)"},
      {22, 40, 3, " REMAINING MOVES:"},
  };
  for (const Text& t : texts) {
    const int n = static_cast<int>(std::string(t.text).size());
    EXPECT_EQ(text_at(s, t.row, t.column, n), t.text) << "row " << t.row << " column " << t.column;
    for (int c = t.column; c < t.column + n; c++)
      EXPECT_EQ(attr_at(s, t.row, c), t.colour) << t.text << " at row " << t.row << " column " << c;
  }

  struct Item {
    int row, column;
    const char* text;
  };
  const Item menu[] = {
      {18, 3, "(B)uy  Items"},      {19, 3, "(S)ell  Items"},     {20, 3, "(L)eave to..."},
      {18, 29, "(D)eposit to Bank"}, {19, 29, "(P)ay on Debt"},    {20, 29, "(W)ithdraw from bank"},
      {18, 54, "(I)nstructions"},    {19, 54, "(T)op Scores"},     {20, 54, "(Q)uit to BBS"},
  };
  for (const Item& m : menu) {
    const int n = static_cast<int>(std::string(m.text).size());
    EXPECT_EQ(text_at(s, m.row, m.column, n), m.text);
    for (int c = m.column; c < m.column + n; c++)
      EXPECT_EQ(attr_at(s, m.row, c), c == m.column + 1 ? 12 : 10) << m.text << " column " << c;
  }
}

// The panel's fields, each right-aligned in its width and its colour.
TEST(MainScreen, PanelFieldsInTheirWidthsAndColours) {
  Session s;
  start_game(s);
  game_state.bank = 123;
  game_state.cargo[0] = 1;
  game_state.cargo[1] = 22;
  game_state.cargo[2] = 333;
  game_state.cargo[3] = 4444;
  game_state.capacity = -4765;
  game_state.damage = 42;
  game_state.debt = 1;
  play(s, "x");
  const std::int32_t worth = game_state.net_worth;
  ASSERT_GE(worth, 0);
  auto field = [](int width, long v) {
    char text[24];
    std::snprintf(text, sizeof text, "%*ld", width, v);
    return std::string(text);
  };
  struct Field {
    int row, column, width, colour;
    std::string text;
  };
  const Field fields[] = {
      {9, 17, 9, 12, "        1"},
      {10, 17, 9, 15, "      123"},
      {11, 17, 9, 15, "      500"},
      {12, 16, 10, 15, field(10, worth)},
      {14, 27, 11, 15, "Panama City"},
      {15, 30, 8, 15, "   -4765"},
      {16, 30, 7, 15, "     42"},
      {9, 41, 10, 15, "         1"},
      {10, 41, 10, 15, "        22"},
      {11, 41, 10, 15, "       333"},
      {12, 41, 10, 15, "      4444"},
      {9, 70, 8, 15, field(8, current_price(commodity_cocaine))},
      {10, 70, 8, 15, field(8, current_price(commodity_uzies))},
      {11, 70, 8, 15, field(8, current_price(commodity_guns))},
      {12, 70, 8, 15, field(8, current_price(commodity_ammo))},
      {22, 62, 3, 15, " 20"},
  };
  for (const Field& f : fields) {
    EXPECT_EQ(text_at(s, f.row, f.column, f.width), f.text) << "row " << f.row << " column " << f.column;
    for (int c = f.column; c < f.column + f.width; c++)
      EXPECT_EQ(attr_at(s, f.row, c), f.colour) << "row " << f.row << " column " << c;
  }
  // The fields end where the fixed texts and the frame begin.
  EXPECT_EQ(text_at(s, 16, 37, 1), "%");
  EXPECT_EQ(s.cell(13, 38).ch, 0xBA);
}

// Each command letter, in either case, reaches its own command: what the
// command shows first tells them apart (D and W by what they do to the
// bank).  The prompt's colour 14 is what the commands write in.
TEST(CommandLoop, EveryCommandLetterInEitherCase) {
  Session s;
  s.write_file("tavro.ins", "HOW TO PLAY THIS GAME\r\n");
  start_game(s);
  struct Case {
    char key;
    const char* shows;  // the command's first words
    const char* answer; // what brings it back to the command prompt
    std::int32_t bank;  // after the command
  };
  const Case cases[] = {
      {'b', " Which Item, JOHN? > ", "\r", 100},
      {'s', " Which Item, JOHN? > ", "\r", 100},
      {'l', " ...Where to JOHN > ", "1", 100},
      {'d', "How much, JOHN? ", "50\r", 150},
      {'w', "How much, JOHN? ", "50\r", 50},
      {'p', "    JOHN, you owe $15000", "\r", 100},
      {'i', "HOW TO PLAY THIS GAME", "\r", 100},
      {'t', "Last Month's Top Smuggler", "\r", 100},
      {'q', "     Quit to BBS? (Y/n)> ", "n", 100},
  };
  for (const Case& c : cases)
    for (char key : {c.key, static_cast<char>(c.key - 'a' + 'A')}) {
      SCOPED_TRACE(std::string(1, key));
      game_state.cash = 500;
      game_state.bank = 100;
      game_state.debt = 15000;
      s.type(std::string(1, key));
      ASSERT_TRUE(s.wait_for_text(c.shows));
      EXPECT_FALSE(s.screen_contains("Try Again"));
      if (c.key == 'b') {
        EXPECT_EQ(attr_at(s, 15, 42), 0x0E);
      }
      s.type(c.answer);
      ASSERT_TRUE(s.wait_for_text("your Command? >"));
      EXPECT_EQ(game_state.bank, c.bank);
      EXPECT_EQ(game_state.moves_left, 20);
    }
  // Buying is told from selling by what the item key then asks.
  game_state.cargo[commodity_ammo] = 7;
  game_state.capacity = 3;
  play(s, "b4");
  EXPECT_TRUE(s.screen_contains("  .....How many (3) > "));
  play(s, "\r");
  game_state.cargo[commodity_ammo] = 7;
  play(s, "S4");
  EXPECT_TRUE(s.screen_contains("  .....How many (7) > "));
}

TEST(MainScreen, LongerNumbersAndANegativeCapacity) {
  Session s;
  start_game(s);
  game_state.capacity = -9;
  game_state.cash = 1234567890;
  play(s, "x");
  EXPECT_EQ(text_at(s, 15, 30, 8), "      -9");
  // A text longer than its field is written whole.
  EXPECT_EQ(text_at(s, 11, 17, 10), "1234567890");
  EXPECT_EQ(attr_at(s, 12, 20), 0x0F);
}

TEST(MainScreen, BadKeyRingsAndBlinksTryAgain) {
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
  EXPECT_EQ(game_state.moves_left, 20);
}

TEST(MainScreen, QuitAsksAndNRedraws) {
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
TEST(MainScreen, QuitWithAnyOtherKeyEndsTheSession) {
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
TEST(MainScreen, QuitWithAPlayerFileThatCannotBeOpenedStillCloses) {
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

TEST(MainScreen, QuitAfterAFlightCountsAGame) {
  Session s;
  start_game(s);
  play(s, "l2");
  ASSERT_EQ(game_state.moves_left, 19);
  play(s, "qy");
  EXPECT_EQ(s.wait_until_exit(), 0);
  std::string usr = s.read_file("tavro.usr");
  ASSERT_EQ(usr.size(), 2 * 37u);
  EXPECT_EQ(usr[37 + 35], 1);
}

TEST(Startup, EmptyMovesFieldEndsTheGameAtTheFirstKey) {
  Session s;
  GameSetup setup;
  setup.config.max_moves = "";
  start_game(s, setup);
  EXPECT_EQ(game_settings.max_moves, 0);
  EXPECT_EQ(text_at(s, 22, 62, 3), "  0");
  s.type("b");
  ASSERT_TRUE(s.wait_for_text("You have made the maximum allowable"));
  EXPECT_FALSE(s.screen_contains("Which Item"));
}

TEST(Startup, CallerWithoutAnsiStillGetsThePositionedScreenInColour7) {
  Session s;
  GameSetup setup;
  setup.door_sys.graphics = false;
  setup.door_sys.ansi = false;
  start_game(s, setup);
  EXPECT_EQ(s.cell(0, 0).ch, 0xC9);
  EXPECT_EQ(s.cell(12, 38).ch, 0xCB);
  EXPECT_EQ(text_at(s, 14, 27, 11), "Panama City");
  EXPECT_EQ(text_at(s, 12, 16, 10), "    -14500");
  for (int r = 1; r <= 23; r++)
    for (int c = 1; c <= 79; c++)
      ASSERT_EQ(attr_at(s, r, c), 0x07) << "row " << r << " column " << c;
}

TEST(Startup, SessionEndingAtTheMainScreenClosesTheDoorOnce) {
  Session s;
  start_game(s);
  // The idle limit: a bell after one minute, the end after three.
  s.run_for(std::chrono::minutes(4));
  ASSERT_TRUE(s.exited());
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(door_is_closed, 1);
  std::string dump = s.screen_dump();
  auto first = dump.find("Keyboard Timeout");
  ASSERT_NE(first, std::string::npos) << dump;
  EXPECT_EQ(dump.find("Keyboard Timeout", first + 1), std::string::npos) << dump;
  // No record is appended for a session that did not end in order.
  EXPECT_EQ(s.read_file("tavro.usr").size(), 37u);
}

// A game over (no moves left) when the caller goes at the prompt is still
// scored and counted, and the caller is told the real reason.
TEST(Startup, SessionEndingWithTheMovesUsedUpStillScoresTheGame) {
  Session s;
  GameSetup setup;
  setup.config.max_moves = "";
  start_game(s, setup);
  s.run_for(std::chrono::minutes(4));
  ASSERT_TRUE(s.exited());
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.read_file("tavro.scr").size(), 39u);
  EXPECT_EQ(s.read_file("tavro.usr").size(), 74u);
  EXPECT_TRUE(s.screen_contains("Keyboard Timeout")) << s.screen_dump();
}

// Ctrl-Break while a command waits: the command finishes with what it got
// and the program ends; the key that reports the end does not answer the
// quit question, so nothing is appended and no closing screen shows.
TEST(Startup, SessionEndingWhileACommandWaitsEndsTheProgram) {
  for (const char* keys : {"b", "b4", "l", "p", "q"}) {
    Session s;
    start_game(s);
    play(s, keys, 1s);
    s.ctrl_break();
    EXPECT_EQ(s.wait_until_exit(), 0) << keys;
    EXPECT_EQ(door_is_closed, 1);
    EXPECT_FALSE(s.screen_contains("Thank You for using")) << keys;
    EXPECT_EQ(s.read_file("tavro.usr").size(), 37u) << keys;
    EXPECT_EQ(game_state.moves_left, 20);
  }
}

TEST(Startup, DropFileThatCannotBeOpenedIsReportedInCapitals) {
  Session s;
  tavro::test::Config config;
  config.drop_file_path = "nodir\\door.sys";
  s.write_config(config);
  s.start(tavro_main, {"tavro.cfg"});
  EXPECT_EQ(s.wait_until_exit(), 1);
  EXPECT_EQ(s.host_output(), "Error opening system file - NODIR\\DOOR.SYS" "\n");
}

// Counts tavroset never writes (a hand-edited or corrupt file) are held to
// its ranges as it holds an entry.
TEST(Startup, CountsOutOfRangeAreHeldToTavrosetsRanges) {
  struct Case {
    std::string moves, top_scores;
    int games;
    int want_moves, want_top_scores, want_games;
  } cases[] = {
      {"-5", "0", 0, 20, 50, 1},
      {"99", "60", 11, 50, 50, 10},
      {"20", "-3", -1, 20, 50, 1},
      {"35", "10", 3, 35, 10, 3},
      {"", "1", 32767, 0, 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moves + "/" + c.top_scores + "/" + std::to_string(c.games));
    Session s;
    tavro::test::Config config;
    config.max_moves = c.moves;
    config.max_top_scores = c.top_scores;
    config.max_games_per_day = c.games;
    s.write_config(config);
    s.write_door_sys();
    s.write_file("tavro.usr", placeholder_player_file());
    s.start(tavro_main, {"tavro.cfg"});
    ASSERT_TRUE(s.wait_for_text("to continue"));
    EXPECT_EQ(game_settings.max_moves, c.want_moves);
    EXPECT_EQ(game_settings.max_top_scores, c.want_top_scores);
    EXPECT_EQ(game_settings.max_games_per_day, c.want_games);
    EXPECT_EQ(game_state.moves_left, c.want_moves);
  }
}

// A bulletin path that names one of the game's own files is refused at
// start-up, naming the setting, before anything is written; a garbage path
// is shown without its control bytes.
TEST(Startup, BulletinPathsOverTheGamesOwnFilesAreRefused) {
  struct Case {
    std::string plain, color, message;
  } cases[] = {
      {"tavro.scr", "BLT-ANS.TXT",
       "Configuration setting <4> non-colour bulletin is tavro.scr, which would overwrite the game's file "
       "tavro.scr: choose another name with tavroset\n"},
      {"BLT-PLN.TXT", "..\\GAME\\TAVRO.USR",
       "Configuration setting <5> colour bulletin is ..\\GAME\\TAVRO.USR, which would overwrite the game's "
       "file tavro.usr: choose another name with tavroset\n"},
      {"C:Tavro.Lms", "BLT-ANS.TXT",
       "Configuration setting <4> non-colour bulletin is C:Tavro.Lms, which would overwrite the game's file "
       "tavro.lms: choose another name with tavroset\n"},
      {"BLT-PLN.TXT", "TAVRO.CFG",
       "Configuration setting <5> colour bulletin is TAVRO.CFG, which would overwrite the game's file "
       "tavro.cfg: choose another name with tavroset\n"},
      {"door.sys", "BLT-ANS.TXT",
       "Configuration setting <4> non-colour bulletin is door.sys, which would overwrite the game's file "
       "DOOR.SYS: choose another name with tavroset\n"},
      {"\x1b[2J\\tavro.ins", "BLT-ANS.TXT",
       "Configuration setting <4> non-colour bulletin is ?[2J\\tavro.ins, which would overwrite the game's file "
       "tavro.ins: choose another name with tavroset\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain + " " + c.color);
    Session s;
    tavro::test::Config config;
    config.plain_bulletin = c.plain;
    config.color_bulletin = c.color;
    s.write_config(config);
    s.write_door_sys();
    s.write_file("tavro.usr", placeholder_player_file());
    s.write_file("tavro.scr", "scores");
    s.start(tavro_main, {"tavro.cfg"});
    EXPECT_EQ(s.wait_until_exit(), 1);
    EXPECT_EQ(s.host_output(), c.message);
    EXPECT_EQ(s.read_file("tavro.scr"), "scores");
    EXPECT_EQ(s.read_file("tavro.usr"), placeholder_player_file());
  }
}

TEST(Startup, AGarbageDropFilePathIsShownWithoutControlBytes) {
  Session s;
  tavro::test::Config config;
  config.drop_file_path = std::string("\x1b[2J\x07" "DOOR.SYS\x7f");
  s.write_config(config);
  s.start(tavro_main, {"tavro.cfg"});
  EXPECT_EQ(s.wait_until_exit(), 1);
  EXPECT_EQ(s.host_output(), "Error opening system file - ?[2J?DOOR.SYS?\n");
}

// A drop file that gives nobody to serve is refused at once, with the
// message for a file that cannot be read, rather than a session that sits
// until the idle limit; what is no file at all (a FIFO) cannot be opened.
TEST(Startup, DropFilesThatGiveNoCallerAreRefused) {
  std::string door_sys = tavro::test::door_sys_text({});
  auto repeat = [](const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += text;
    return out;
  };
  auto with_line = [&](int number, const std::string& text) {
    std::string f = door_sys;
    std::size_t at = 0;
    for (int i = 1; i < number; i++) at = f.find("\r\n", at) + 2;
    f.replace(at, f.find("\r\n", at) - at, text);
    return f;
  };
  struct Case {
    const char* what;
    const char* drop_path;
    std::string file;  // empty name: a FIFO is made instead
    bool fifo;
    const char* message;
  } cases[] = {
      {"empty", "DOOR.SYS", "", false, "Error reading system file - DOOR.SYS\n"},
      {"NULs", "DOOR.SYS", std::string(600, '\0'), false, "Error reading system file - DOOR.SYS\n"},
      {"cut off before the name", "DOOR.SYS", door_sys.substr(0, door_sys.find("JOHN")), false, "Error reading system file - DOOR.SYS\n"},
      {"one line of a megabyte", "DOOR.SYS", std::string(1 << 20, 'N'), false,
       "Error reading system file - DOOR.SYS\n"},
      {"4000 empty lines", "DOOR.SYS", repeat("\r\n", 4000),
       false, "Error reading system file - DOOR.SYS\n"},
      {"a name of blanks", "DOOR.SYS", with_line(10, "    "), false, "Error reading system file - DOOR.SYS\n"},
      {"a name of escapes", "DOOR.SYS", with_line(10, "\x1b\x1b\x07"), false,
       "Error reading system file - DOOR.SYS\n"},
      {"GENERIC.SYS without its port line", "GENERIC.SYS", "1\r\nNONE\r\n30\r\n", false,
       "Error reading system file - GENERIC.SYS\n"},
      {"a FIFO", "DOOR.SYS", "", true, "Error opening system file - DOOR.SYS\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    tavro::test::Config config;
    config.drop_file_path = c.drop_path;
    s.write_config(config);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(s.path(c.drop_path).c_str(), 0600), 0);
    } else {
      s.write_file(c.drop_path, c.file);
    }
    s.write_file("tavro.usr", placeholder_player_file());
    s.start(tavro_main, {"tavro.cfg"});
    EXPECT_EQ(s.wait_until_exit(), 1);
    EXPECT_EQ(s.host_output(), c.message);
    EXPECT_EQ(s.read_file("tavro.usr"), placeholder_player_file());
  }
}

// DOOR.SYS may say the local display is off: the session still runs, the
// sysop's screen stays blank, and the caller is served.
TEST(Startup, LocalDisplayOffKeepsTheSysopsScreenBlank) {
  Session s;
  std::string f = tavro::test::door_sys_text({});
  std::size_t at = 0;
  for (int i = 1; i < 6; i++) at = f.find("\r\n", at) + 2;
  f.replace(at, 1, "N");
  tavro::test::Config config;
  s.write_config(config);
  s.write_file("DOOR.SYS", f);
  s.write_file("tavro.usr", placeholder_player_file());
  s.start(tavro_main, {"tavro.cfg"});
  s.run_for(std::chrono::seconds(2));
  ASSERT_TRUE(s.running());
  EXPECT_EQ(door_session.local_display, 0);
  for (int r = 0; r < 25; r++) EXPECT_EQ(s.row(r), "") << r;
  s.type(" ");
  s.run_for(std::chrono::seconds(2));
  EXPECT_EQ(s.find_row("Command"), -1);
  s.type("qy");
  EXPECT_EQ(s.wait_until_exit(), 0);
  EXPECT_EQ(s.read_file("tavro.usr").size(), 2 * 37u);
}

// A path that names no known drop file gets a message of its own.
TEST(Startup, UnknownDropFileKindIsReported) {
  Session s;
  tavro::test::Config config;
  config.drop_file_path = "nosuch.sys";
  s.write_config(config);
  s.start(tavro_main, {"tavro.cfg"});
  EXPECT_EQ(s.wait_until_exit(), 1);
  EXPECT_EQ(s.host_output(), "Unknown system file - NOSUCH.SYS" "\n");
}

// No argument at all, or a configuration that cannot be read: code 1, and
// the sysop's log is told what is wrong (standard output stays the caller's).
TEST(Startup, MissingConfigurationEndsWithCode1AndSaysWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {{}, "Usage: tavro <configuration file> [<port argument>]\n"},
      {{"absent.cfg"}, "Cannot read the configuration file absent.cfg: no such file\n"},
      {{"nodir\\tavro.cfg"}, "Cannot read the configuration file nodir\\tavro.cfg: no such folder on the way\n"},
      {{"."}, "Cannot read the configuration file .: access denied (a folder, or not readable)\n"},
  };
  for (const Case& c : cases) {
    Session s;
    s.start(tavro_main, c.args);
    EXPECT_EQ(s.wait_until_exit(), 1) << c.said;
    EXPECT_EQ(s.host_output(), c.said);
  }
}

// A PCBOARD.SYS too short to be one gets the reading message.
TEST(Startup, DropFileThatCannotBeReadIsReported) {
  Session s;
  tavro::test::Config config;
  config.drop_file_path = "pcboard.sys";
  s.write_config(config);
  s.write_file("PCBOARD.SYS", "-1");
  s.start(tavro_main, {"tavro.cfg"});
  EXPECT_EQ(s.wait_until_exit(), 1);
  EXPECT_EQ(s.host_output(), "Error reading system file - PCBOARD.SYS" "\n");
}

// Text fields filled to their ends without a NUL are taken whole; a count
// stops at its NUL, and what lies after the NUL is not read.
TEST(Startup, FieldsFilledToTheirEndsAndCountsWithBlanks) {
  Session s;
  std::string record = tavro::test::config_bytes({});
  const std::string name(63, 'N');
  const std::string plain = "PLAIN" + std::string(20, 'P');
  const std::string color = "COLOR" + std::string(21, 'C');
  record.replace(25, 63, name);
  record.replace(114, 25, plain);
  record.replace(139, 26, color);
  record.replace(170, 3, std::string("4\0" "9", 3));
  record.replace(173, 3, "  7");
  s.write_file("tavro.cfg", record);
  s.write_door_sys();
  s.write_file("tavro.usr", placeholder_player_file());
  s.start(tavro_main, {"tavro.cfg"});
  ASSERT_TRUE(s.wait_for_text("to continue"));
  EXPECT_EQ(std::string(door_session.bbs_name), name);
  EXPECT_EQ(std::string(game_settings.plain_bulletin_path), plain);
  EXPECT_EQ(std::string(game_settings.color_bulletin_path), color);
  EXPECT_EQ(game_settings.max_top_scores, 4);
  EXPECT_EQ(game_settings.max_moves, 7);
  EXPECT_EQ(game_settings.max_games_per_day, 3);
  EXPECT_EQ(game_state.moves_left, 7);
}

// The time line adds the minutes of earlier sessions and the credited
// minutes to the door's own count, and is redrawn with the frame.
TEST(MainScreen, TimeLineCountsEarlierAndCreditedMinutes) {
  Session s;
  start_game(s);
  s.run_for(std::chrono::minutes(2));
  door_session.minutes_used_before = 7;
  door_session.credit_minutes = 5;
  play(s, "x");
  EXPECT_EQ(text_at(s, 22, 18, 18), "( 0 used, 60 left)") << "the panel leaves the time line alone";
  play(s, "qn");
  EXPECT_EQ(text_at(s, 22, 18, 18), "( 9 used, 63 left)");
}

// A hand-made record cut short: the missing bytes are zero (no moves; the
// limits as tavroset makes an empty entry), nothing is read beyond the file.
TEST(Startup, ShortConfigurationReadsAsZeros) {
  Session s;
  std::string record = tavro::test::config_bytes({});
  s.write_file("tavro.cfg", record.substr(0, 100));
  s.write_door_sys();
  s.write_file("tavro.usr", placeholder_player_file());
  s.start(tavro_main, {"tavro.cfg"});
  ASSERT_TRUE(s.wait_for_text("to continue"));
  EXPECT_EQ(game_settings.max_moves, 0);
  EXPECT_EQ(game_settings.max_top_scores, 50);
  EXPECT_EQ(game_settings.max_games_per_day, 1);
  EXPECT_STREQ(game_settings.plain_bulletin_path, "");
  EXPECT_STREQ(door_session.bbs_name, "The Tavro Test BBS");
}

// A port argument with a third argument beside it is not taken: the port
// comes from the drop file, and a malformed one is never looked at.
TEST(Startup, PortArgumentBesideAThirdArgumentIsIgnored) {
  tavro::test::DoorSys on_com1;
  on_com1.com_port = 1;
  Session s;
  s.write_config();
  s.write_door_sys(on_com1);
  s.write_file("tavro.usr", placeholder_player_file());
  s.start(tavro_main, {"tavro.cfg", "PORT:XYZ:9", "extra"});
  // With a caller on COM1 the title waits for a key; with none the session
  // ends at once.  Either way it was opened.
  EXPECT_TRUE(s.wait_for([&] { return !s.running() || s.screen_contains("to continue"); }, "the session opened"));
  EXPECT_EQ(s.host_output(), "");
  if (!s.running()) {
    EXPECT_EQ(s.exit_code(), 0);
  }
}

TEST(Startup, MalformedPortArgumentIsReported) {
  tavro::test::DoorSys on_com1;
  on_com1.com_port = 1;
  Session s;
  s.write_config();
  s.write_door_sys(on_com1);
  s.start(tavro_main, {"tavro.cfg", "PORT:XYZ:9"});
  EXPECT_EQ(s.wait_until_exit(), 1);
  EXPECT_EQ(s.host_output(), "Port syntax error: - " "\n");
}

}  // namespace
}  // namespace game_test

namespace game_test {
namespace {

// Keys and lines of every kind at every prompt: the money and the goods
// never go below zero and the hold only changes through its events.
TEST(CommandLoop, AnyKeysAtAnyPromptKeepTheStateConsistent) {
  GameSetup setup;
  setup.config.max_moves = "50";
  setup.door_sys.minutes_left = 600;
  Session s;
  start_game(s, setup);
  game_state.cash = 100000;
  const std::string pieces[] = {"b", "s", "l", "l", "l", "d", "w", "p", "1", "2", "3", "4", "5", "6",
                                "c", "u", "g", "a", "y", "n", "Y", "\r", "-", "-12\r", "0\r",
                                "99999999999999999999\r", "7\r", "x", " ", "12ab\r",
                                "2147483648\r", "-2147483649\r"};
  std::uint32_t r = 12345;
  for (int step = 0; step < 1000 && s.running(); step++) {
    r = r * 1103515245u + 12345u;
    s.type(pieces[(r >> 16) % std::size(pieces)]);
    s.run_for(10s);
    if (!s.running()) break;
    SCOPED_TRACE(step);
    ASSERT_GE(game_state.cash, 0);
    ASSERT_GE(game_state.bank, 0);
    ASSERT_GE(game_state.debt, 0);
    for (auto c : game_state.cargo) ASSERT_GE(c, 0);
    ASSERT_GE(game_state.price_index, 0);
    ASSERT_LT(game_state.price_index, kPriceRows);
    ASSERT_GE(game_state.moves_left, 0);
  }
}

}  // namespace
}  // namespace game_test
