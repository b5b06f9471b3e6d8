// Buying and selling through the B and S commands: the limits offered, the
// refusals and their pauses, the 5-character entry, Enter for "all", and
// the answers that would break the hold or the cash.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/game_session.h"

using namespace game;

namespace game_test {
namespace {

// Writes the figures straight into the game's global state, so it must come after start_game. The
// capacity is the free space left, not the hold's size, and cargo is left alone: a test that needs
// goods on board sets them itself.
void set_state(std::int16_t row, std::int32_t cash, std::int32_t capacity) {
  game::state.game.price_index = row;
  game::state.game.cash = cash;
  game::state.game.capacity = capacity;
}

// The offer is the smaller of cash divided by price, rounded down, and the free space. With 15000
// in cash and ammo at 5 the cash would stretch to 3000, so the free space of 35 decides.
TEST(Buy, OfferIsCashOverPriceHeldToTheFreeSpace) {
  Session s;
  start_game(s);
  set_state(0, 15000, 35);  // ammo 5: the hold, not the cash, is the limit
  play(s, "b");
  EXPECT_EQ(message_row(s, 15).substr(0, 21), " Which Item, JOHN? > ");
  play(s, "a");
  EXPECT_EQ(message_row(s, 15).substr(0, 23), "  .....How many (35) > ");
  play(s, "\r");
  EXPECT_EQ(game::state.game.cargo[commodity_ammo], 35);
  EXPECT_EQ(game::state.game.capacity, 0);
  EXPECT_EQ(game::state.game.cash, 15000 - 35 * 5);
  EXPECT_EQ(message_row(s, 15), blanks(38));
  EXPECT_EQ(text_at(s, 12, 41, 10), "        35");

  // The 35 ammo from the first purchase stay in the cargo while the free space is put back to 35,
  // so only cocaine and cash are checked from here on. 500 / 4980 rounds down to 0, and Enter then
  // buys that 0.
  set_state(0, 500, 35);  // cocaine 4980: nothing affordable
  play(s, "b1");
  EXPECT_EQ(message_row(s, 15).substr(0, 22), "  .....How many (0) > ");
  play(s, "\r");
  EXPECT_EQ(game::state.game.cargo[commodity_cocaine], 0);
  EXPECT_EQ(game::state.game.cash, 500);
}

// Each row has its own wording, trailing blanks included, and its own pause. The keys also show
// that a commodity answers to its letter, in either case, or to its digit.
TEST(Buy, AnswerAboveTheLimitIsRefusedWithItsPause) {
  struct Case {
    const char* key;
    int commodity;
    const char* second_line;
    int pause_ms;
  };
  const Case cases[] = {
      {"c", commodity_cocaine, " or you can't carry that many. ", 3000},
      {"U", commodity_uzies, " or you can't carry that many. ", 2000},
      {"3", commodity_guns, " or you can't carry that many.     ", 1500},
      {"4", commodity_ammo, " or you can't carry that many. ", 1500},
  };
  Session s;
  start_game(s);
  for (const Case& c : cases) {
    set_state(0, 4979, 35);  // cocaine 0 affordable, uzies 3, guns 33, ammo 35
    // Works out the limit the same way as the game: 4979 / 4980 is 0, 4979 / 1615 is 3, 4979 / 150
    // is 33, and 4979 / 5 is 995, which the hold cuts to 35.
    std::int32_t most = 4979 / current_price(c.commodity);
    if (most > 35) most = 35;
    play(s, std::string("b") + c.key);
    // One above the limit is the smallest answer that must be refused: 1, 4, 34 and 36 for the
    // four rows. It is typed without play so that the refusal is caught as it appears and its
    // pause can be timed.
    s.type(std::to_string(most + 1) + "\r");
    ASSERT_TRUE(s.wait_for_text("You either can't afford that many,"));
    auto t0 = s.elapsed();
    EXPECT_EQ(message_row(s, 14).substr(0, 35), " You either can't afford that many,");
    EXPECT_EQ(message_row(s, 15).substr(0, std::string(c.second_line).size()), c.second_line);
    ASSERT_TRUE(s.wait_for([&] { return !s.screen_contains("can't afford"); }, "refusal cleared"));
    expect_pause(s.elapsed() - t0, std::chrono::milliseconds(c.pause_ms));
    s.run_for(1s);
    EXPECT_EQ(game::state.game.cash, 4979);
    EXPECT_EQ(game::state.game.cargo[c.commodity], 0);
    EXPECT_EQ(message_row(s, 14), blanks(38));
  }
}

TEST(Buy, FiveCharactersAreIgnoredFourAreTaken) {
  Session s;
  start_game(s);
  set_state(0, 15000, 35);
  play(s, "b4");
  // The value 2 is well within the limit of 35, so only the entry's length can be the reason that
  // nothing is bought.
  play(s, "00002\r");
  EXPECT_EQ(game::state.game.cargo[commodity_ammo], 0);
  play(s, "b4");
  play(s, "0002\r");
  EXPECT_EQ(game::state.game.cargo[commodity_ammo], 2);
  EXPECT_EQ(game::state.game.capacity, 33);
  // Letters and signs: no number is 0, which buys the most on offer; a
  // negative answer does too.
  play(s, "b4");
  play(s, "-3\r");
  // The 2 already held plus the 33 still on offer make 35 and leave no free space.
  EXPECT_EQ(game::state.game.cargo[commodity_ammo], 35);
  EXPECT_EQ(game::state.game.capacity, 0);
}

TEST(Buy, KeyThatNamesNoCommodityBuysNothing) {
  Session s;
  start_game(s);
  play(s, "b9");
  EXPECT_EQ(message_row(s, 15), blanks(38));
  EXPECT_EQ(game::state.game.cash, 500);
  EXPECT_TRUE(s.screen_contains("your Command? >"));
}

TEST(Buy, OverFullHoldOffersANegativeAmountAndSellsNothingBack) {
  Session s;
  start_game(s);
  set_state(0, 15000, -5);
  // With some ammo on board, a purchase of a negative amount would show as a smaller cargo.
  game::state.game.cargo[commodity_ammo] = 2;
  play(s, "b4");
  EXPECT_EQ(message_row(s, 15).substr(0, 23), "  .....How many (-5) > ");
  // Enter counts as 0, which is above the maximum of -5, so it is refused like any answer over the
  // limit.
  s.type("\r");
  ASSERT_TRUE(s.wait_for_text("You either can't afford that many,"));
  // Outlasts the refusal's pause, so that the next command is typed at the prompt.
  s.run_for(5s);
  // An answer at or below the negative maximum is taken as "all": there is
  // nothing to buy.
  play(s, "b4");
  play(s, "-9\r");
  EXPECT_EQ(game::state.game.cargo[commodity_ammo], 2);
  EXPECT_EQ(game::state.game.capacity, -5);
  EXPECT_EQ(game::state.game.cash, 15000);
}

TEST(Sell, EnterOrZeroSellsAllTooManyIsRefused) {
  Session s;
  start_game(s);
  // The free space of 25 and the 10 units set below add up to a hold of 35, which is what the last
  // check finds once everything is sold.
  set_state(0, 100, 25);
  game::state.game.cargo[commodity_uzies] = 6;
  game::state.game.cargo[commodity_cocaine] = 4;
  play(s, "s2");
  EXPECT_EQ(message_row(s, 15).substr(0, 22), "  .....How many (6) > ");
  s.type("7\r");
  ASSERT_TRUE(s.wait_for_text(" You don't have that many!"));
  auto t0 = s.elapsed();
  ASSERT_TRUE(s.wait_for([&] { return !s.screen_contains("have that many"); }, "cleared"));
  expect_pause(s.elapsed() - t0, 2000ms);
  s.run_for(1s);
  EXPECT_EQ(game::state.game.cargo[commodity_uzies], 6);

  play(s, "s2");
  play(s, "2\r");
  EXPECT_EQ(game::state.game.cargo[commodity_uzies], 4);
  // Uzies sell at 1615 in price row 0: 100 + 3230 is 3330. Each unit sold gives back one unit of
  // space, so 25 becomes 27.
  EXPECT_EQ(game::state.game.cash, 100 + 2 * 1615);
  EXPECT_EQ(game::state.game.capacity, 27);
  play(s, "s2");
  play(s, "\r");
  EXPECT_EQ(game::state.game.cargo[commodity_uzies], 0);
  EXPECT_EQ(game::state.game.capacity, 31);
  EXPECT_EQ(game::state.game.cash, 100 + 6 * 1615);

  // Cocaine's prompt ends without the ">".
  play(s, "sc");
  EXPECT_EQ(message_row(s, 15).substr(0, 21), "  .....How many (4)  ");
  play(s, "0\r");
  EXPECT_EQ(game::state.game.cargo[commodity_cocaine], 0);
  EXPECT_EQ(game::state.game.capacity, 35);
}

TEST(Sell, NothingHeldAsksNothing) {
  Session s;
  start_game(s);
  play(s, "sg");
  EXPECT_FALSE(s.screen_contains("How many"));
  EXPECT_EQ(message_row(s, 15), blanks(38));
}

// A negative sale would buy goods with no check of cash or space; five
// characters are ignored.
TEST(Sell, NegativeAndOverLongAnswersAreRefused) {
  Session s;
  start_game(s);
  set_state(0, 100, 30);
  game::state.game.cargo[commodity_ammo] = 5;
  // No answer may change anything, so the state is set once for the whole loop. The value of 00001
  // could be sold from the 5 held; its length alone rules it out.
  for (const char* answer : {"-3\r", " -3\r", "00001\r", "99999999999999\r"}) {
    play(s, "s4");
    play(s, answer);
    EXPECT_EQ(game::state.game.cargo[commodity_ammo], 5) << answer;
    EXPECT_EQ(game::state.game.cash, 100) << answer;
    EXPECT_EQ(game::state.game.capacity, 30) << answer;
  }
}

}  // namespace
}  // namespace game_test
