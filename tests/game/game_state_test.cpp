// The game's state: the generator's sequence, the price rows, net worth and
// the conversion of typed amounts; and, in a session, the reset of every
// field when the caller plays another game.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "game/game_state.h"
#include "game/money.h"
#include "game/new_game.h"
#include "tests/game/game_session.h"

using namespace game;

namespace {

TEST(GameRandom, SeedsFromTheLow16BitsAndYieldsBits16To30) {
  // Worked out by hand from state = state * 22695477 + 1.
  const int expected[] = {8151, 11177, 8835, 19970, 20207};
  // The second has bits above the low 16 set, whatever the width of a long.
  for (long seed : {0x1234L, static_cast<long>(0x7A0001234LL)}) {
    game_random_seed(seed);
    // The state is checked before the first draw, so a seed that kept higher bits is told apart
    // from a wrong multiplier or shift.
    EXPECT_EQ(game::state.random_state, 0x1234u);
    for (int r : expected) EXPECT_EQ(game_random(), r);
  }
  // Reseeding restarts the sequence, so these digits come from the same five draws as above. They
  // are scaled, not remainders: 8151 * 10 / 32768 gives 2, where 8151 % 10 would give 1.
  game_random_seed(0x1234);
  for (int digit : {2, 3, 2, 6, 6}) EXPECT_EQ(game_random_digit(), digit);
}

TEST(GameRandom, DigitsStayWithinZeroToNine) {
  game_random_seed(0xFFFF);
  // ASSERT rather than EXPECT ends the test at the first bad digit instead of reporting up to
  // 70000 of them.
  for (int i = 0; i < 70000; i++) {
    int d = game_random_digit();
    ASSERT_GE(d, 0);
    ASSERT_LE(d, 9);
  }
}

// One index picks the prices of all four goods together, so two rows with no price in common show
// both a wrong row and a swapped column.
TEST(Prices, OneRowForEveryCommodity) {
  game::state.game = Game{};
  game::state.game.price_index = 19;
  EXPECT_EQ(current_price(commodity_cocaine), 5200);
  EXPECT_EQ(current_price(commodity_uzies), 565);
  EXPECT_EQ(current_price(commodity_guns), 385);
  EXPECT_EQ(current_price(commodity_ammo), 55);
  game::state.game.price_index = 0;
  EXPECT_EQ(current_price(commodity_cocaine), 4980);
  EXPECT_EQ(current_price(commodity_uzies), 1615);
  EXPECT_EQ(current_price(commodity_guns), 150);
  EXPECT_EQ(current_price(commodity_ammo), 5);
}

TEST(NetWorth, NewGameAndCargoAtCurrentPrices) {
  game::state.settings.max_moves = 20;
  game::state.game = Game{};
  // Leftover cash and cargo are planted first. The worth below comes to 500 - 15000 = -14500 only
  // if the reset clears them.
  game::state.game.cash = 1;
  game::state.game.cargo[1] = 3;
  set_new_game_values();
  EXPECT_EQ(net_worth(), -14500);
  EXPECT_EQ(hold_size(), 35);
  EXPECT_EQ(game::state.game.moves_left, 20);
  EXPECT_TRUE(in_panama_city());

  game::state.game.price_index = 7;  // 7940, 400, 300, 15
  game::state.game.cargo[0] = 2;
  game::state.game.cargo[3] = 10;
  // Capacity is the room still free, not the size of the hold: 23 free plus 2 and 10 units aboard
  // gives the 35 expected below.
  game::state.game.capacity = 23;
  EXPECT_EQ(net_worth(), 500 + 2 * 7940 + 10 * 15 - 15000);
  EXPECT_EQ(hold_size(), 35);
}

TEST(NetWorth, AFortuneIsHeldAtThe32BitLimit) {
  game::state.game = Game{};
  game::state.game.price_index = 17;  // cocaine 9555
  game::state.game.cash = INT32_MAX - 10;
  game::state.game.bank = INT32_MAX;
  game::state.game.cargo[0] = 1000000;
  game::state.game.debt = 0;
  EXPECT_EQ(net_worth(), INT32_MAX);
  // The lower limit needs its own case: a debt of 1 takes the smallest cash one below the 32-bit
  // range.
  game::state.game.cash = INT32_MIN;
  game::state.game.bank = 0;
  game::state.game.cargo[0] = 0;
  game::state.game.debt = 1;
  EXPECT_EQ(net_worth(), INT32_MIN);
  // A worth that fits is exact, whatever the sums on the way to it.
  game::state.game.cash = INT32_MAX;
  game::state.game.bank = 10;
  game::state.game.debt = 100;
  // Clamping only the final result matters here. Cash plus bank passes the limit by 10 before the
  // debt of 100 comes off; clamping that first sum would give INT32_MAX - 100.
  EXPECT_EQ(net_worth(), INT32_MAX - 90);
  game::state.game.cargo[0] = 1;
  // The same check with cargo: one unit at 9555 is cancelled by the extra debt, so the worth must
  // not move.
  game::state.game.debt = 100 + 9555;
  EXPECT_EQ(net_worth(), INT32_MAX - 90);
}

TEST(AmountValue, DecimalWithSignAndSaturation) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  // Leading blanks and one sign are accepted, then digits count up to the first other character,
  // so "12AB34" is 12. Text without digits is 0, and values past either end stick at that limit.
  const Case cases[] = {
      {"", 0},
      {"ABC", 0},
      {"-", 0},
      {"42", 42},
      {"   42", 42},
      {"-17", -17},
      {"+5", 5},
      {"12AB34", 12},
      {"1 2", 1},
      {"0007", 7},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-99999999999999999999", INT32_MIN},
      {std::string(127, '9'), INT32_MAX},
      {"-" + std::string(126, '9'), INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(amount_value(c.text.c_str()), c.value) << '"' << c.text << '"';
}

TEST(Money, SumsAndProductsSaturate) {
  EXPECT_EQ(money_add(INT32_MAX, 1), INT32_MAX);
  EXPECT_EQ(money_sub(INT32_MIN, 1), INT32_MIN);
  // The true product is 10000000000; cut to 32 bits it would be 1410065408, a believable but wrong
  // amount.
  EXPECT_EQ(money_mul(100000, 100000), INT32_MAX);
  EXPECT_EQ(money_mul(-100000, 100000), INT32_MIN);
  EXPECT_EQ(money_add(-5, 3), -2);
  EXPECT_EQ(money_mul(-7, 3), -21);
}

// A game that ends with money in the bank, goods in the hold, damage and
// warrants: the next game starts from the new-game values all the same.
TEST(NewGame, AnotherGameStartsFromTheNewGameValues) {
  using namespace game_test;
  Session s;
  GameSetup setup;
  // With a single move allowed, the one flight below uses up the game.
  setup.config.max_moves = "1";
  start_game(s, setup);
  play(s, "l2");
  ASSERT_EQ(game::state.game.moves_left, 0);
  // Each value planted here differs from its new-game value, so a field the reset forgets shows up
  // in the checks below.
  game::state.game.cash = 4321;
  game::state.game.debt = 99;
  game::state.game.bank = 777;
  for (auto& c : game::state.game.cargo) c = 5;
  game::state.game.capacity = -3;
  game::state.game.damage = 40;
  game::state.game.dea_attacks = 2;
  for (auto& w : game::state.game.wanted) w = 1;
  play(s, "x");
  ASSERT_TRUE(s.wait_for_text("to view the Top Scores? (Y/n)>"));
  s.type("n");
  ASSERT_TRUE(s.wait_for_text("play another game?"));
  s.type("y");
  ASSERT_TRUE(s.wait_for_text("your Command? >"));
  // The screen is read as well as the state, which shows that the new values were also redrawn.
  // Numbers are right-aligned, so the leading blanks prove no old digits remain.
  EXPECT_EQ(text_at(s, 9, 17, 9), "    15000");
  EXPECT_EQ(text_at(s, 10, 17, 9), "        0");
  EXPECT_EQ(text_at(s, 11, 17, 9), "      500");
  EXPECT_EQ(text_at(s, 12, 16, 10), "    -14500");
  EXPECT_EQ(text_at(s, 14, 27, 11), "Panama City");
  EXPECT_EQ(text_at(s, 15, 30, 8), "      35");
  EXPECT_EQ(text_at(s, 16, 30, 7), "      0");
  for (int row = 9; row <= 12; row++) EXPECT_EQ(text_at(s, row, 41, 10), "         0");
  EXPECT_EQ(text_at(s, 22, 62, 3), "  1");
  EXPECT_EQ(game::state.game.dea_attacks, 0);
  for (auto w : game::state.game.wanted) EXPECT_EQ(w, 0);
  // The starting row is a drawn digit that depends on the seed and earlier draws, so only its
  // range is checked. The net worth above holds for any row because the hold is empty.
  EXPECT_LE(game::state.game.price_index, 9);
}

}  // namespace
