// The police search at the end of a flight whose digit is 7: the arrest with
// bail and the wanted flag, the chief's favour in Panama City, the corrupt
// officers, and the taunt for an empty hold.  The worked figures are those
// a player can check by hand: bail and bribe texts are taken once, each
// payment from the cash held when it is paid.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/game/game_session.h"

using namespace game;

namespace game_test {
namespace {

// The setup is built on the first call and then shared by reference, so it stays const. A test
// that needs another configuration takes its own copy, as the one with 30 moves does.
const GameSetup& search_on_first_flight() {
  static const GameSetup setup = [] {
    GameSetup s;
    s.start = start_time_for({{}, {{7}}});
    return s;
  }();
  return setup;
}

// A game whose next flight brings a search with `moves_before` moves left.
void start_search_game(Session& s, std::int16_t moves_before) {
  // The game must be started first, so that the count set below is the one the flight sees. The
  // flight uses up one move, and the parity of what is left picks the branch: 11 becomes 10, even,
  // for the arrest; 12 becomes 11, odd, for the corrupt officers.
  start_game(s, search_on_first_flight());
  game::state.game.moves_left = moves_before;
}

// Two commodities are aboard, so the arrest runs through its texts and its payment twice, cocaine
// first and then ammo. The cash is checked between the two rounds to tell one payment from the
// other.
TEST(Police, ArrestInCaracasPaysBailPerCommodityAndSetsWanted) {
  Session s(search_on_first_flight().start);
  start_search_game(s, 11);  // 10 after the flight: even
  game::state.game.cargo[commodity_cocaine] = 3;
  game::state.game.cargo[commodity_ammo] = 4;
  game::state.game.capacity = 28;
  game::state.game.cash = 1000;
  s.type("l2");

  ASSERT_TRUE(s.wait_for_text("WARNING!!!"));
  EXPECT_EQ(message_row(s, 14).substr(0, 21), "           WARNING!!!");
  // Bit 7 of a text attribute is the blink flag and the low four bits are the foreground colour,
  // so the two are checked separately.
  EXPECT_NE(attr_at(s, 14, 52) & 0x80, 0) << "blinking";
  EXPECT_EQ(attr_at(s, 14, 52) & 0x0F, 0x0C);
  EXPECT_EQ(attr_at(s, 15, 44) & 0x0F, 0x07);
  EXPECT_EQ(message_row(s, 15).substr(0, 31), "   Your plane is being searched");
  EXPECT_EQ(message_row(s, 16).substr(0, 31), "   by the local authorities....");
  auto t0 = s.elapsed();
  ASSERT_TRUE(s.wait_for_text("If you are carrying any contraband,"));
  expect_pause(s.elapsed() - t0, 3000ms);
  EXPECT_EQ(message_row(s, 16).substr(0, 35), "you will be fined and/or arrested!!");

  ASSERT_TRUE(s.wait_for_text("You've been caught with Cocaine and  "));
  EXPECT_EQ(message_row(s, 15).substr(0, 37), "arrested!   Later, you are released  ");
  EXPECT_EQ(message_row(s, 16).substr(0, 31), "after putting up bail of $250. ");
  EXPECT_EQ(attr_at(s, 14, 41) & 0x0F, 0x0A);
  ASSERT_TRUE(s.wait_for_text("Cutting your losses, you skip town"));
  EXPECT_EQ(message_row(s, 15).substr(0, 37), "and plan to never do business in     ");
  EXPECT_EQ(message_row(s, 16).substr(0, 29), "Caracas again!               ");
  EXPECT_EQ(attr_at(s, 16, 41) & 0x0F, 0x0C);
  EXPECT_EQ(attr_at(s, 16, 49) & 0x0F, 0x0A);
  // The bail is not yet taken while the skip-town text is up.
  EXPECT_EQ(game::state.game.cash, 1000);

  ASSERT_TRUE(s.wait_for_text("You have been caught with Ammo and   "));
  // The second commodity's text marks the end of the first round: a quarter of 1000 is paid, 1000
  // - 250 = 750, and the cocaine is gone.
  EXPECT_EQ(game::state.game.cash, 750);
  EXPECT_EQ(game::state.game.cargo[commodity_cocaine], 0);
  // The bail text was taken before the first payment.
  EXPECT_EQ(message_row(s, 16).substr(0, 31), "after putting up bail of $250. ");
  s.run_for(30s);
  // The second bail is a quarter of the 750 left, 187 in whole dollars, and 750 - 187 = 563,
  // although the text still named $250.
  EXPECT_EQ(game::state.game.cash, 563);
  EXPECT_EQ(game::state.game.cargo[commodity_ammo], 0);
  // Seized goods give their room back: 28 + 3 + 4 = 35.
  EXPECT_EQ(game::state.game.capacity, 35);
  // Entry 0 belongs to Caracas. Two commodities were found, yet the flag is 1, and no other city's
  // flag is touched.
  EXPECT_EQ(game::state.game.wanted[0], 1);
  for (int i = 1; i < kWantedCount; i++) EXPECT_EQ(game::state.game.wanted[i], 0);
  EXPECT_EQ(message_row(s, 14), blanks(38));
  EXPECT_EQ(text_at(s, 11, 17, 9), "      563");

  // Flying back into Caracas ends the game.
  play(s, "l3");
  // The player already stands in Caracas after the arrest, so the flight elsewhere has to come
  // first to make this one a return.
  play(s, "l2");
  EXPECT_TRUE(s.screen_contains("Did you forget that you are wanted"));
}

TEST(Police, EmptyHoldOnlyTaunts) {
  for (std::int16_t moves : {11, 12}) {  // arrest and corrupt officers alike
    Session s(search_on_first_flight().start);
    start_search_game(s, moves);
    game::state.game.cash = 1000;
    s.type("l5");
    ASSERT_TRUE(s.wait_for_text("\"You were lucky this time....."));
    EXPECT_EQ(message_row(s, 15).substr(0, 35), "    we'll get you next time!\"      ");
    auto t0 = s.elapsed();
    ASSERT_TRUE(s.wait_for([&] { return !s.screen_contains("lucky this time"); }, "cleared"));
    expect_pause(s.elapsed() - t0, 2500ms);
    // The extra time would let a late fine or wanted flag show up before the checks below.
    s.run_for(5s);
    EXPECT_EQ(game::state.game.cash, 1000);
    for (auto w : game::state.game.wanted) EXPECT_EQ(w, 0);
  }
}

// The count of 10 after the flight would mean an arrest in Caracas; here the destination turns it
// into the favour. Each commodity still gets its own text, but the goods, cash, room and wanted
// flags stay as they were.
TEST(Police, ChiefOfPoliceLetsYouGoInPanamaCity) {
  Session s(search_on_first_flight().start);
  start_search_game(s, 11);
  // Starting from Bogota makes key 1 a real flight into Panama City.
  std::strcpy(game::state.game.location, "Bogota");
  game::state.game.cargo[commodity_uzies] = 2;
  game::state.game.cargo[commodity_guns] = 3;
  game::state.game.capacity = 30;
  game::state.game.cash = 1000;
  s.type("l1");
  ASSERT_TRUE(s.wait_for_text("You have been caught with Uzies.     "));
  EXPECT_EQ(message_row(s, 15).substr(0, 37), "But, the Chief of Panamanian Police  ");
  EXPECT_EQ(message_row(s, 16).substr(0, 37), "       owes you a favor .......      ");
  ASSERT_TRUE(s.wait_for_text("They pat you on the back"));
  EXPECT_EQ(message_row(s, 15).substr(0, 37), "       and let you go!               ");
  ASSERT_TRUE(s.wait_for_text("You have been caught with Hand Guns. "));
  s.run_for(30s);
  EXPECT_EQ(game::state.game.cash, 1000);
  EXPECT_EQ(game::state.game.cargo[commodity_uzies], 2);
  EXPECT_EQ(game::state.game.cargo[commodity_guns], 3);
  EXPECT_EQ(game::state.game.capacity, 30);
  for (auto w : game::state.game.wanted) EXPECT_EQ(w, 0);
}

// The bribe line shows a third of the cash at the start while a third of
// what the cocaine left is paid.
TEST(Police, CorruptOfficersTakeTheirShareInAnyCity) {
  // Key 1 is Panama City, where the chief's favour applies on an even count; on an odd one the
  // corrupt officers act there as well.
  for (const char* key : {"l3", "l1"}) {
    Session s(search_on_first_flight().start);
    start_search_game(s, 12);  // 11 after the flight: odd
    std::strcpy(game::state.game.location, "Miami");
    game::state.game.cargo[commodity_cocaine] = 7;
    game::state.game.cargo[commodity_uzies] = 3;
    game::state.game.capacity = 25;
    game::state.game.cash = 1000;
    s.type(key);
    ASSERT_TRUE(s.wait_for_text("You have been caught with Cocaine.   "));
    EXPECT_EQ(message_row(s, 15).substr(0, 37), "But, lucky for you, the officers     ");
    EXPECT_EQ(message_row(s, 16).substr(0, 37), "are dishonest like youself.....      ");
    ASSERT_TRUE(s.wait_for_text("They took half your Cocaine and"));
    EXPECT_EQ(message_row(s, 15).substr(0, 37), "         10% of your cash.           ");
    ASSERT_TRUE(s.wait_for_text("They took took a bribe of $"));
    EXPECT_EQ(message_row(s, 15).substr(0, 33), "They took took a bribe of $333   ");
    EXPECT_EQ(message_row(s, 14), blanks(38));
    // With the bribe line already up, only the cocaine's 10% is gone: 1000 - 100 = 900.
    EXPECT_EQ(game::state.game.cash, 900);
    // Half of 7 is rounded down to 3 taken, which leaves 4.
    EXPECT_EQ(game::state.game.cargo[commodity_cocaine], 4);
    s.run_for(30s);
    // The bribe for the uzies is a third of the 900 then held, not the $333 shown: 900 - 300 =
    // 600.
    EXPECT_EQ(game::state.game.cash, 600);
    EXPECT_EQ(game::state.game.cargo[commodity_uzies], 3);
    // Only the 3 cocaine taken free any room, 25 + 3 = 28, since the bribe leaves the uzies
    // aboard.
    EXPECT_EQ(game::state.game.capacity, 28);
    for (auto w : game::state.game.wanted) EXPECT_EQ(w, 0);
  }
}

// Guns and ammo are lost whole, without a payment, so the cash stays at 1000 and the room grows to
// 20 + 6 + 9 = 35.
TEST(Police, CorruptOfficersTakeAllGunsAndAmmo) {
  Session s(search_on_first_flight().start);
  start_search_game(s, 12);
  game::state.game.cargo[commodity_guns] = 6;
  game::state.game.cargo[commodity_ammo] = 9;
  game::state.game.capacity = 20;
  game::state.game.cash = 1000;
  s.type("l6");
  ASSERT_TRUE(s.wait_for_text("They took all your Hand Guns"));
  EXPECT_EQ(message_row(s, 15).substr(0, 37), "           and let you go.....       ");
  ASSERT_TRUE(s.wait_for_text("You have been caught with Ammo.     "));
  EXPECT_EQ(message_row(s, 15).substr(0, 36), "But, lucky for you, the officers    ");
  ASSERT_TRUE(s.wait_for_text("They took all your Ammo"));
  EXPECT_EQ(message_row(s, 15).substr(0, 35), "       and let you go.......       ");
  s.run_for(30s);
  EXPECT_EQ(game::state.game.cargo[commodity_guns], 0);
  EXPECT_EQ(game::state.game.cargo[commodity_ammo], 0);
  EXPECT_EQ(game::state.game.capacity, 35);
  EXPECT_EQ(game::state.game.cash, 1000);
}

// With 30 moves a search can first come on the eighth flight.
TEST(Police, NoSearchBeforeTheEighthFlight) {
  GameSetup setup = search_on_first_flight();
  setup.config.max_moves = "30";
  // With 24 of 30 moves left this is the seventh flight, with 23 the eighth. The one unit of ammo
  // shows whether a search came, because both the arrest and the corrupt officers would take it.
  for (std::int16_t before : {24, 23}) {
    Session s(setup.start);
    start_game(s, setup);
    game::state.game.moves_left = before;
    game::state.game.cargo[commodity_ammo] = 1;
    play(s, "l2", 60s);
    EXPECT_EQ(game::state.game.cargo[commodity_ammo], before == 23 ? 0 : 1) << before;
  }
}

// The offer waits for an answer, so the absence of the warning at that prompt proves the order;
// the search starts once the offer is declined.
TEST(Police, RepairOfferComesBeforeTheSearch) {
  Session s(search_on_first_flight().start);
  start_search_game(s, 11);
  std::strcpy(game::state.game.location, "Managua");
  game::state.game.dea_attacks = 1;
  game::state.game.damage = 10;
  game::state.game.capacity = 25;
  s.type("l1");
  ASSERT_TRUE(s.wait_for_text("? (y/N)> "));
  EXPECT_FALSE(s.screen_contains("WARNING"));
  s.type("n");
  ASSERT_TRUE(s.wait_for_text("Your plane is being searched"));
}

}  // namespace
}  // namespace game_test
