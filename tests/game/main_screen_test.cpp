// The main screen as the sysop sees it: the frame, the fixed texts in their
// places and colours, the panel's figures in their fields, the time line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "door/door_session.h"
#include "tests/game/game_session.h"

using namespace door;
using namespace game;

namespace game_test {
namespace {

// Starts a game in a simulated session and checks the characters and colour attributes that end up
// on the screen. Each test builds its own Session and calls start_game before reading anything.
// The first three tests read the opening screen as it stands; the last three change the game's or
// the door's state directly and then send keys with play, because a changed figure shows only once
// the game draws it again. Rows and columns are counted from 1 in the tables and in text_at and
// attr_at, but from 0 in Session::cell.
TEST(MainScreen, FrameJunctionsAndBorders) {
  Session s;
  start_game(s);
  struct Case {
    int row, column;
    std::uint8_t ch;
  };
  // The vertical line at column 27 ends at row 13 and starts again at row 17, so at row 14 that
  // column holds the P of Panama City. The title row has no divider there either, hence the blank
  // at row 2.
  const Case cases[] = {
      {1, 1, 0xC9},   {1, 2, 0xCD},   {1, 78, 0xCD},  {1, 79, 0xBB},  {23, 1, 0xC8},  {23, 79, 0xBC}, {2, 1, 0xBA},
      {2, 79, 0xBA},  {3, 1, 0xBA},   {3, 2, 0xCD},   {3, 27, 0xCB},  {3, 52, 0xCB},  {4, 27, 0xBA},  {6, 27, 0xCE},
      {6, 52, 0xCE},  {8, 2, 0xC4},   {8, 27, 0xD7},  {8, 52, 0xD7},  {8, 79, 0xBA},  {12, 52, 0xBA}, {13, 27, 0xCA},
      {13, 39, 0xCB}, {13, 52, 0xCA}, {13, 40, 0xCD}, {15, 39, 0xBA}, {17, 27, 0xCB}, {17, 39, 0xCA}, {17, 52, 0xCB},
      {20, 52, 0xBA}, {21, 27, 0xCA}, {21, 39, 0xCB}, {21, 52, 0xCA}, {22, 39, 0xBA}, {23, 39, 0xCA}, {23, 38, 0xCD},
      {2, 27, ' '},   {14, 27, 'P'},
  };
  // The table counts from 1 and cell from 0, so the corner at row 23, column 79 is read as
  // cell(22, 78).
  for (const Case& c : cases)
    EXPECT_EQ(s.cell(c.row - 1, c.column - 1).ch, c.ch) << "row " << c.row << " column " << c.column;
  EXPECT_EQ(attr_at(s, 1, 1), 0x01);
  EXPECT_EQ(attr_at(s, 13, 39), 0x01);
}

// Spot checks on the opening screen, with the fixed texts and the starting figures read together,
// so a text that runs into its neighbour shows up here.
TEST(MainScreen, FixedTextsPanelAndPrompt) {
  Session s;
  start_game(s);
  EXPECT_EQ(text_at(s, 2, 30, 47), "LESTOVANE DURMAZELLE                Version 2.4");
  EXPECT_EQ(attr_at(s, 2, 30), 0x0C);
  // The title begins at column 30 and its padded name takes 36 characters, so the version starts
  // at column 66 in its own colour.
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
  // A 9-wide field from column 17 ends at column 25, so this is the colour of the last digit.
  EXPECT_EQ(attr_at(s, 9, 25), 0x0C);
  EXPECT_EQ(text_at(s, 11, 17, 9), "      500");
  EXPECT_EQ(attr_at(s, 11, 25), 0x0F);
  // The new game's net worth is below zero: colour 12.
  EXPECT_EQ(text_at(s, 12, 16, 10), "    -14500");
  // The field starts at column 16 with four blanks, which puts the minus sign at column 20. The
  // amount is the 500 in cash less the 15000 of debt.
  EXPECT_EQ(attr_at(s, 12, 20), 0x0C);
  // "Panama City" fills its 11-character field, columns 27 to 37.
  EXPECT_EQ(text_at(s, 14, 26, 13), " Panama City ");
  EXPECT_EQ(attr_at(s, 14, 27), 0x0F);
  EXPECT_EQ(text_at(s, 15, 30, 8), "      35");
  EXPECT_EQ(text_at(s, 16, 30, 8), "      0%");
  EXPECT_EQ(text_at(s, 9, 41, 10), "         0");
  char price[16];
  // The price is asked of the game instead of being written here as a fixed number; only its width
  // of 8 and its place are fixed.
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
  // Trailing blanks belong to the texts and are checked for colour too. The time line is split
  // where its colour changes: columns 18-19, 20, 21-27, 28-29 and 30-35.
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
      {18, 3, "(B)uy  Items"},       {19, 3, "(S)ell  Items"},  {20, 3, "(L)eave to..."},
      {18, 29, "(D)eposit to Bank"}, {19, 29, "(P)ay on Debt"}, {20, 29, "(W)ithdraw from bank"},
      {18, 54, "(I)nstructions"},    {19, 54, "(T)op Scores"},  {20, 54, "(Q)uit to BBS"},
  };
  for (const Item& m : menu) {
    const int n = static_cast<int>(std::string(m.text).size());
    EXPECT_EQ(text_at(s, m.row, m.column, n), m.text);
    // The letter stands one column after the opening parenthesis: for "(B)uy  Items" at column 3,
    // column 4 must have colour 12 and the rest colour 10.
    for (int c = m.column; c < m.column + n; c++)
      EXPECT_EQ(attr_at(s, m.row, c), c == m.column + 1 ? 12 : 10) << m.text << " column " << c;
  }
}

// The panel's fields, each right-aligned in its width and its colour.
TEST(MainScreen, PanelFieldsInTheirWidthsAndColours) {
  Session s;
  start_game(s);
  // Each cargo count has a different number of digits, so a swapped row or a wrong alignment can't
  // pass unnoticed.
  game::state.game.bank = 123;
  game::state.game.cargo[0] = 1;
  game::state.game.cargo[1] = 22;
  game::state.game.cargo[2] = 333;
  game::state.game.cargo[3] = 4444;
  // The opening 35 less the cargo set above: 1 + 22 + 333 + 4444 = 4800, and 35 - 4800 = -4765.
  game::state.game.capacity = -4765;
  game::state.game.damage = 42;
  game::state.game.debt = 1;
  // No menu entry uses x, so the key makes the game show the new figures without spending a move:
  // the table still expects 20.
  play(s, "x");
  // Read only after the key, since the game works out the net worth again on that pass.
  const std::int32_t worth = game::state.game.net_worth;
  // The table expects colour 15 for the balance, which holds only when it is not negative; below
  // zero it is drawn in colour 12.
  ASSERT_GE(worth, 0);
  // The star takes the width from the argument, so field(8, 35) gives six blanks and "35".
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
    // The blanks that pad a figure must have its colour as well, so the loop covers the full width
    // and not just the digits.
    for (int c = f.column; c < f.column + f.width; c++)
      EXPECT_EQ(attr_at(s, f.row, c), f.colour) << "row " << f.row << " column " << c;
  }
  // The fields end where the fixed texts and the frame begin.
  EXPECT_EQ(text_at(s, 16, 37, 1), "%");
  // Counted from 0, this is row 14, column 39: the border just past the location field, which ends
  // at column 37.
  EXPECT_EQ(s.cell(13, 38).ch, 0xBA);
}

TEST(MainScreen, LongerNumbersAndANegativeCapacity) {
  Session s;
  start_game(s);
  game::state.game.capacity = -9;
  // Ten digits for a field of nine, yet still within 32 bits. The number runs on to column 26, one
  // short of the divider at column 27.
  game::state.game.cash = 1234567890;
  play(s, "x");
  EXPECT_EQ(text_at(s, 15, 30, 8), "      -9");
  // A text longer than its field is written whole.
  EXPECT_EQ(text_at(s, 11, 17, 10), "1234567890");
  // Cash now far exceeds the debt, so the balance has left colour 12 for colour 15.
  EXPECT_EQ(attr_at(s, 12, 20), 0x0F);
}

// The time line adds the minutes of earlier sessions and the credited
// minutes to the door's own count, and is redrawn with the frame.
TEST(MainScreen, TimeLineCountsEarlierAndCreditedMinutes) {
  Session s;
  start_game(s);
  s.run_for(std::chrono::minutes(2));
  // Earlier minutes count as used but do not shorten the time left: used is 2 + 7 = 9, while left
  // is 60 - 2 + 5 = 63.
  door::state.session.minutes_used_before = 7;
  door::state.session.credit_minutes = 5;
  play(s, "x");
  EXPECT_EQ(text_at(s, 22, 18, 18), "( 0 used, 60 left)") << "the panel leaves the time line alone";
  // Answering n after q keeps the game running and brings the full redraw that x does not.
  play(s, "qn");
  EXPECT_EQ(text_at(s, 22, 18, 18), "( 9 used, 63 left)");
}

}  // namespace
}  // namespace game_test
