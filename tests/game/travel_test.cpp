// Flights through the L command: refused destinations, interest on the
// whole hundreds, the price row's cycle, and the events that the flight's
// digit brings: the DEA attack, the repair in Panama City and the bigger
// plane.  The digit comes from a start time chosen for it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/game/game_session.h"

using namespace game;

namespace game_test {
namespace {

// A game whose first flight draws one of `digits`.
GameSetup first_flight_draws(std::vector<int> digits) {
  // The first list belongs to the draw of the starting price row and stays empty here; the second
  // holds the digits wanted for the first flight. The Session must be built from this same start
  // time, or the draws will not match.
  GameSetup setup;
  setup.start = start_time_for({{}, {std::move(digits)}});
  return setup;
}

// Takes a session already built with setup.start; the clock is not set here.
void start_at(Session& s, const GameSetup& setup) { start_game(s, setup); }

TEST(Travel, ChosenClockGivesTheDrawnDigits) {
  GameSetup setup;
  setup.start = start_time_for({{7}, {}});
  Session s(setup.start);
  start_at(s, setup);
  EXPECT_EQ(game::state.game.price_index, 7);
}

// The game starts in Panama City, so key 1 names the place the player is already in. A refusal
// costs nothing: the moves stay at 20 and the debt stays at 15000, without the interest a flight
// would add.
TEST(Travel, PanamaCityToPanamaCityIsRefused) {
  Session s;
  start_game(s);
  play(s, "l");
  EXPECT_EQ(message_row(s, 15).substr(0, 20), " ...Where to JOHN > ");
  s.type("1");
  ASSERT_TRUE(s.wait_for_text("You're already there!!"));
  auto t0 = s.elapsed();
  EXPECT_EQ(message_row(s, 14).substr(0, 31), "    You're already there!!     ");
  EXPECT_EQ(message_row(s, 15).substr(0, 32), "    Pick another location.      ");
  // The low four bits of a text attribute are the foreground colour; 0x0E is yellow.
  EXPECT_EQ(attr_at(s, 14, 45) & 0x0F, 0x0E);
  ASSERT_TRUE(s.wait_for([&] { return !s.screen_contains("already there"); }, "cleared"));
  expect_pause(s.elapsed() - t0, 1500ms);
  s.run_for(1s);
  EXPECT_EQ(game::state.game.moves_left, 20);
  EXPECT_EQ(game::state.game.debt, 15000);
  EXPECT_EQ(message_row(s, 15), blanks(38));
}

TEST(Travel, KeyThatNamesNoCityIsRefused) {
  Session s;
  start_game(s);
  // The row is remembered because a completed flight would move it on by one.
  std::int16_t row = game::state.game.price_index;
  for (const char* key : {"7", "0", "x", "\r"}) {
    s.type(std::string("l") + key);
    ASSERT_TRUE(s.wait_for_text("Try Again!!!"));
    auto t0 = s.elapsed();
    EXPECT_EQ(message_row(s, 15).substr(0, 27), "       Try Again!!!        ");
    ASSERT_TRUE(s.wait_for([&] { return !s.screen_contains("Try Again!!!"); }, "cleared"));
    expect_pause(s.elapsed() - t0, 2000ms);
    s.run_for(1s);
  }
  EXPECT_EQ(game::state.game.moves_left, 20);
  EXPECT_EQ(game::state.game.price_index, row);
}

// Flying to the city one is already in is refused for Panama City but not here. The flight costs a
// move, 20 to 19, and adds two per cent to the debt: 15000 + 300 is 15300.
TEST(Travel, CaracasToCaracasIsAFlight) {
  Session s;
  start_game(s);
  std::strcpy(game::state.game.location, "Caracas");
  s.type("l2");
  ASSERT_TRUE(s.wait_for_text("You have arrived at Caracas... "));
  EXPECT_EQ(attr_at(s, 15, 41) & 0x0F, 0x09);
  s.run_for(5s);
  EXPECT_EQ(game::state.game.moves_left, 19);
  EXPECT_EQ(game::state.game.debt, 15300);
  EXPECT_EQ(text_at(s, 22, 62, 3), " 19");
  EXPECT_EQ(text_at(s, 14, 27, 11), "    Caracas");
}

// The arrival shows for its pause; the flight ends by redrawing the time
// line, which the panel refresh leaves alone.
TEST(Travel, ArrivalPausesAndTheFlightRedrawsTheTimeLine) {
  Session s;
  start_game(s);
  EXPECT_EQ(text_at(s, 22, 18, 18), "( 0 used, 60 left)");
  // Two minutes, with a key every half minute so the caller is not idle.
  for (int i = 0; i < 4; i++) play(s, "sx", 30s);
  EXPECT_EQ(text_at(s, 22, 18, 18), "( 0 used, 60 left)");
  s.type("l4");
  ASSERT_TRUE(s.wait_for_text("You have arrived at Miami... "));
  auto t0 = s.elapsed();
  ASSERT_TRUE(s.wait_for([&] { return !s.screen_contains("arrived"); }, "arrival cleared"));
  expect_pause(s.elapsed() - t0, 1500ms);
  s.run_for(5s);
  // Four rounds of 30 seconds make the 2 minutes used, leaving 58 of the 60.
  EXPECT_EQ(text_at(s, 22, 18, 18), "( 2 used, 58 left)");
  // The text starts at column 18, so column 20 holds the digit of the minutes used, in bright
  // white, and column 21 is where the label's light blue begins.
  EXPECT_EQ(attr_at(s, 22, 20) & 0x0F, 0x0F);
  EXPECT_EQ(attr_at(s, 22, 21) & 0x0F, 0x09);
  EXPECT_EQ(message_row(s, 15), blanks(38));
}

// Only whole hundreds earn or cost interest, 2 for each. A debt of 15099 has 150 of them and grows
// by 300 to 15399; a bank balance of 199 has one and becomes 201; 99 has none and stays.
TEST(Travel, InterestIsTwoPerCentOfTheWholeHundreds) {
  struct Case {
    std::int32_t debt, bank, debt_after, bank_after;
  };
  const Case cases[] = {
      {15000, 0, 15300, 0},
      {15000, 199, 15300, 201},
      {15099, 99, 15399, 99},
      {0, 100000, 0, 102000},
  };
  Session s;
  start_game(s);
  // Alternating between two cities keeps every hop a real flight, since the game starts in
  // neither.
  const char* hops[] = {"l2", "l3"};
  int i = 0;
  for (const Case& c : cases) {
    // Debt and bank are set anew before each flight, so no case carries interest from the one
    // before.
    game::state.game.debt = c.debt;
    game::state.game.bank = c.bank;
    play(s, hops[i++ % 2]);
    EXPECT_EQ(game::state.game.debt, c.debt_after);
    EXPECT_EQ(game::state.game.bank, c.bank_after);
  }
}

// A flight moves the price row on by one, and the table has rows 0 to 19. Starting at 18, the
// first flight reaches 19 and the second comes back to 0, with the panel showing the new prices
// each time.
TEST(Travel, PriceRowWrapsFrom19To0) {
  Session s;
  start_game(s);
  game::state.game.price_index = 18;
  play(s, "l2");
  EXPECT_EQ(game::state.game.price_index, 19);
  EXPECT_EQ(text_at(s, 9, 70, 8), "    5200");
  play(s, "l3");
  EXPECT_EQ(game::state.game.price_index, 0);
  EXPECT_EQ(text_at(s, 9, 70, 8), "    4980");
  EXPECT_EQ(text_at(s, 10, 70, 8), "    1615");
  EXPECT_EQ(text_at(s, 11, 70, 8), "     150");
  EXPECT_EQ(text_at(s, 12, 70, 8), "       5");
}

// The hold's size is the free space plus the cargo. Above 10 the attack takes ten from the free
// space even if that makes it negative, as in 1 - 10 = -9; otherwise it takes half, rounded down,
// as in 7 - 3 = 4. The cargo itself is not touched.
TEST(Travel, DeaAttackTakesTenOrHalfTheFreeSpace) {
  struct Case {
    std::int32_t capacity, ammo, capacity_after;
  };
  const Case cases[] = {
      {10, 0, 5},   // hold size 10: half the free space
      {1, 10, -9},  // hold size 11: ten, the hold now over-full
      {7, 0, 4},    // half of 7 is 3
      {35, 0, 25},
  };
  // Digit 0 brings the attack. The start time fixes the digit for the first flight only, so each
  // case needs a session of its own.
  const GameSetup setup = first_flight_draws({0});
  for (const Case& c : cases) {
    Session s(setup.start);
    start_at(s, setup);
    // Low enough for an attack to be possible; at 18 moves or more the digit has no effect.
    game::state.game.moves_left = 10;
    game::state.game.capacity = c.capacity;
    game::state.game.cargo[commodity_ammo] = c.ammo;
    s.type("l2");
    ASSERT_TRUE(s.wait_for_text("WARNING!!!"));
    EXPECT_EQ(message_row(s, 14).substr(0, 22), "            WARNING!!!");
    // Bit 7 of a text attribute is the blink bit.
    EXPECT_NE(attr_at(s, 14, 53) & 0x80, 0) << "blinking";
    EXPECT_EQ(message_row(s, 15).substr(0, 34), "You are being attacked by the DEA!");
    auto t0 = s.elapsed();
    ASSERT_TRUE(s.wait_for_text("Fortunately, you got away, but"));
    expect_pause(s.elapsed() - t0, 3500ms);
    EXPECT_EQ(message_row(s, 15).substr(0, 36), "The \"Ms Demeanor\" has been damaged. ");
    EXPECT_EQ(message_row(s, 16).substr(0, 38), "Your capacity is reduced by ten....   ");
    EXPECT_EQ(attr_at(s, 16, 41) & 0x0F, 0x0B);
    // The clock restarts here because the two messages have separate pauses, 3500 ms for the
    // warning and 2500 ms for the damage report.
    t0 = s.elapsed();
    ASSERT_TRUE(s.wait_for_text("You have arrived at"));
    expect_pause(s.elapsed() - t0, 2500ms);
    s.run_for(5s);
    EXPECT_EQ(game::state.game.capacity, c.capacity_after);
    EXPECT_EQ(game::state.game.cargo[commodity_ammo], c.ammo);
    EXPECT_EQ(game::state.game.dea_attacks, 1);
    // Damage rises by 10 for an attack in each case, even when fewer than ten units of space were
    // lost.
    EXPECT_EQ(game::state.game.damage, 10);
    char shown[16];
    std::snprintf(shown, sizeof shown, "%8d", static_cast<int>(c.capacity_after));
    EXPECT_EQ(text_at(s, 15, 30, 8), shown);
    EXPECT_EQ(text_at(s, 16, 30, 8), "     10%");
  }
}

// With 20 moves the first three flights are safe from the DEA.
TEST(Travel, NoDeaAttackBeforeTheFourthFlight) {
  // The moves are read before the flight: 20 - 17 means three flights made, so 17 is the fourth
  // and the first that can be attacked. At 18 it is still the third.
  const GameSetup setup = first_flight_draws({0});
  for (std::int16_t before : {20, 18, 17}) {
    Session s(setup.start);
    start_at(s, setup);
    game::state.game.moves_left = before;
    play(s, "l2");
    EXPECT_EQ(game::state.game.dea_attacks, before == 17 ? 1 : 0) << before;
  }
}

// After two attacks the price is a quarter of the cash, 1000 / 4 = 250. The repair gives back the
// twenty units of space lost, 15 to 35, and clears both the damage and the attack count.
TEST(Travel, RepairAfterTwoAttacksCostsAQuarter) {
  Session s;
  start_game(s);
  // The player must be away from Panama City, or key 1 would be refused as the place already
  // reached.
  std::strcpy(game::state.game.location, "Caracas");
  game::state.game.dea_attacks = 2;
  game::state.game.damage = 20;
  game::state.game.capacity = 15;
  game::state.game.cash = 1000;
  s.type("l1");
  ASSERT_TRUE(s.wait_for_text("? (y/N)> "));
  EXPECT_EQ(message_row(s, 14).substr(0, 26), "Would you like to have the");
  EXPECT_EQ(message_row(s, 15).substr(0, 33), "\"Ms Demeanor\" repaired for a cost");
  EXPECT_EQ(attr_at(s, 15, 41) & 0x0F, 0x06);
  EXPECT_EQ(message_row(s, 16).substr(0, 17), "of $250 ? (y/N)> ");
  s.type("y");
  ASSERT_TRUE(s.wait_for_text("has been repaired!"));
  EXPECT_EQ(message_row(s, 15).substr(0, 36), "The \"Ms Demeanor\" has been repaired!");
  EXPECT_NE(attr_at(s, 15, 41) & 0x80, 0) << "blinking";
  EXPECT_EQ(attr_at(s, 15, 41) & 0x0F, 0x0E);
  EXPECT_EQ(message_row(s, 14), blanks(38));
  EXPECT_EQ(message_row(s, 16), blanks(38));
  s.run_for(5s);
  EXPECT_EQ(game::state.game.capacity, 35);
  EXPECT_EQ(game::state.game.cash, 750);
  EXPECT_EQ(game::state.game.damage, 0);
  EXPECT_EQ(game::state.game.dea_attacks, 0);
  EXPECT_EQ(message_row(s, 16).substr(0, 20), "JOHN, your Command? ");
}

// After a single attack the price is a fifth of the cash, 1000 / 5 = 200, and ten units come back.
// Enter counts as no, as the capital N in the prompt says, and leaves cash, space and attack count
// as they were.
TEST(Travel, RepairAfterOneAttackCostsAFifthAndMayBeDeclined) {
  for (const char* answer : {"n", "\r", "y"}) {
    Session s;
    start_game(s);
    std::strcpy(game::state.game.location, "Miami");
    game::state.game.dea_attacks = 1;
    game::state.game.damage = 10;
    game::state.game.capacity = 25;
    game::state.game.cash = 1000;
    s.type("l1");
    ASSERT_TRUE(s.wait_for_text("of $200 ? (y/N)> "));
    play(s, answer);
    bool yes = answer[0] == 'y';
    EXPECT_EQ(game::state.game.cash, yes ? 800 : 1000);
    EXPECT_EQ(game::state.game.capacity, yes ? 35 : 25);
    EXPECT_EQ(game::state.game.dea_attacks, yes ? 0 : 1);
    EXPECT_EQ(message_row(s, 14), blanks(38));
  }
  // No offer away from Panama City.
  Session s;
  // The game still has its 20 moves, so no new attack can happen on this flight and the count of 1
  // must stay.
  start_game(s);
  game::state.game.dea_attacks = 1;
  game::state.game.damage = 10;
  play(s, "l4");
  EXPECT_FALSE(s.screen_contains("repaired"));
  EXPECT_EQ(game::state.game.dea_attacks, 1);
}

TEST(Travel, BiggerPlaneOfferedAbove500) {
  struct Case {
    std::int32_t cash;
    bool offered;
  };
  // Either digit, 2 or 4, brings the offer when the other conditions are met.
  const GameSetup setup = first_flight_draws({2, 4});
  for (const Case& c : {Case{500, false}, Case{501, true}}) {
    Session s(setup.start);
    start_at(s, setup);
    // Late enough in the game for the offer, which is not made before the third flight.
    game::state.game.moves_left = 15;
    game::state.game.cash = c.cash;
    game::state.game.cargo[commodity_guns] = 5;
    game::state.game.capacity = 30;
    play(s, "l2");
    if (!c.offered) {
      EXPECT_FALSE(s.screen_contains("(y/N)>"));
      EXPECT_EQ(game::state.game.capacity, 30);
      // No question was asked, so there is no answer to give.
      continue;
    }
    EXPECT_EQ(message_row(s, 14).substr(0, 36), "Would you like to trade in the \"Miss");
    EXPECT_EQ(message_row(s, 15).substr(0, 38), "Demeanor\" for one that will carry 25% ");
    EXPECT_EQ(message_row(s, 16).substr(0, 30), "more capacity for $125 (y/N)> ");
    EXPECT_EQ(attr_at(s, 14, 41) & 0x0F, 0x0E);
    play(s, "Y");
    // The gain is a quarter of the whole hold, cargo included: 30 + 5 is 35, and 35 / 4 rounds
    // down to 8, so the free space becomes 38. The price is a quarter of the cash, 501 / 4 = 125
    // rounded down.
    EXPECT_EQ(game::state.game.capacity, 30 + 35 / 4);
    EXPECT_EQ(game::state.game.cash, 501 - 125);
    EXPECT_EQ(game::state.game.cargo[commodity_guns], 5);
    EXPECT_EQ(message_row(s, 16).substr(0, 20), "JOHN, your Command? ");
  }
}

// From the third flight on, and never to a damaged plane.
TEST(Travel, BiggerPlaneNeedsTheThirdFlightAndNoDamage) {
  struct Case {
    std::int16_t moves_before;
    std::int32_t damage;
    bool offered;
  };
  const GameSetup setup = first_flight_draws({2, 4});
  // 19 moves left means the second flight, too early; 18 is the third. The last case is late
  // enough, so only its damage keeps the offer away.
  for (const Case& c : {Case{19, 0, false}, Case{18, 0, true}, Case{10, 10, false}}) {
    Session s(setup.start);
    start_at(s, setup);
    game::state.game.moves_left = c.moves_before;
    game::state.game.damage = c.damage;
    // Keeps the attack count in step with the damage, ten for each attack.
    game::state.game.dea_attacks = c.damage / 10;
    game::state.game.cash = 10000;
    play(s, "l2");
    EXPECT_EQ(s.screen_contains("more capacity for $2500 (y/N)> "), c.offered) << c.moves_before;
    // Answers the question where there is one. The cash must stay at 10000 whether or not the
    // offer was made.
    play(s, "n");
    EXPECT_EQ(game::state.game.cash, 10000);
  }
}

}  // namespace
}  // namespace game_test
