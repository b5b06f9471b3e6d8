// The L command: a flight to one of the six cities.  It spends a move, lets
// two per cent interest run on the debt and the bank, advances the price row
// and plays the flight's events: a DEA attack, the arrival, a repair offer
// in Panama City, the offer of a bigger plane and the police search.  One
// digit drawn per flight decides which of the random events may come.
#include "game/travel.h"

#include <cstdio>
#include <cstring>

#include "door/door_session.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "game/game_end.h"
#include "game/game_state.h"
#include "game/main_screen.h"
#include "game/message_area.h"
#include "game/money.h"
#include "game/pauses.h"
#include "game/police.h"
#include "game/title_text.h"
#include "pc/pc.h"

namespace game {

using namespace door;

namespace {

// put_blinking ends by resetting the attributes, so a caller sets its colour again before writing
// more.
void blink_at(int row, const char* text) {
  message_goto(row);
  put_blinking(text);
}

// Takes ten units of free space when the hold is larger than ten, otherwise half of what is free,
// so 7 free units become 4. Free space may fall below zero: 4 free units in a large hold become
// -6.
void dea_attack() {
  std::int32_t hold = hold_size();
  door_color(colour_light_red);
  blink_at(kMessageTop, "            WARNING!!!");
  door_color(colour_grey);
  message_puts(kMessageMiddle, "You are being attacked by the DEA!");
  message_clear(kMessageBottom);
  pc::delay(kPauseNewsMs);
  door_color(colour_light_cyan);
  message_puts(kMessageTop, "  Fortunately, you got away, but     ");
  message_puts(kMessageMiddle, "The \"Ms Demeanor\" has been damaged. ");
  message_puts(kMessageBottom, "Your capacity is reduced by ten....   ");
  pc::delay(kPauseTwoLinesMs);
  // The cargo stays on board, so a full hold ends up over-full.
  if (hold > 10)
    state.game.capacity = money_sub(state.game.capacity, 10);
  else
    state.game.capacity -= state.game.capacity / 2;
  // The count sets both the price of a repair and the space it gives back, while damage above zero
  // holds off the offer of a bigger plane.
  state.game.dea_attacks = money_add(state.game.dea_attacks, 1);
  state.game.damage = money_add(state.game.damage, 10);
  message_clear(kMessageMiddle);
  message_clear(kMessageTop);
  message_clear(kMessageBottom);
}

// Worked out afresh from the cash and the attack count at each call: with 1000 in cash, one attack
// costs 200 and two or more cost 250.
std::int32_t repair_cost() { return state.game.dea_attacks > 1 ? state.game.cash / 4 : state.game.cash / 5; }

void offer_repair() {
  char cost_text[16];
  std::snprintf(cost_text, sizeof cost_text, "%ld", static_cast<long>(repair_cost()));
  message_puts(kMessageTop, "Would you like to have the");
  door_color(colour_brown);
  message_puts(kMessageMiddle, "\"Ms Demeanor\" repaired for a cost");
  message_goto(kMessageBottom);
  door_puts_list("of $", cost_text, " ? (y/N)> ", nullptr);
  DoorKey key = door_getkey();
  if (key == 'y' || key == 'Y') {
    message_clear(kMessageBottom);
    message_clear(kMessageTop);
    door_color(colour_yellow);
    blink_at(kMessageMiddle, "The \"Ms Demeanor\" has been repaired!");
    pc::delay(kPauseGlanceMs);
    message_clear(kMessageMiddle);
    // Ten units back per attack, whatever each attack took.
    state.game.capacity = money_add(state.game.capacity, money_mul(10, state.game.dea_attacks));
    // The cost has to be taken before the attack count is cleared: after two attacks, clearing
    // first would charge a fifth of the cash instead of the quarter quoted.
    state.game.cash -= repair_cost();
    state.game.damage = 0;
    state.game.dea_attacks = 0;
  }
  message_clear(kMessageTop);
  message_clear(kMessageMiddle);
  message_clear(kMessageBottom);
}

// The price is a quarter of the cash on hand, so the caller can pay it. The space gained is a
// quarter of the hold, rounded down: a hold of 110 gains 27.
void offer_bigger_plane() {
  std::int32_t hold = hold_size();
  std::int32_t price = state.game.cash / 4;
  char price_text[16];
  std::snprintf(price_text, sizeof price_text, "%ld", static_cast<long>(price));
  door_color(colour_yellow);
  message_puts(kMessageTop, "Would you like to trade in the \"Miss");
  message_puts(kMessageMiddle, "Demeanor\" for one that will carry 25% ");
  message_goto(kMessageBottom);
  door_puts_list("more capacity for $", price_text, " (y/N)> ", nullptr);
  DoorKey key = door_getkey();
  if (key == 'y' || key == 'Y') {
    state.game.capacity = money_add(state.game.capacity, hold / 4);
    state.game.cash -= price;
  }
  message_clear(kMessageTop);
  message_clear(kMessageMiddle);
  message_clear(kMessageBottom);
}

}  // namespace

// A refused destination returns before any interest, move or price change, and so does capture in
// a city where the caller is wanted. Past those exits, location is already set for the arrival
// text and the repair test.
FlightEnd travel() {
  // Dividing first drops the remainder, so interest comes in steps: a debt of 5550 gives 55 here
  // and grows by 110, and one under 100 does not grow.
  std::int32_t debt_step = state.game.debt / 10 / 10;
  std::int32_t bank_step = state.game.bank / 10 / 10;
  char event_digit = static_cast<char>('0' + game_random_digit());

  message_clear(kMessageBottom);
  message_goto(kMessageMiddle);
  door_puts_list(" ...Where to ", door::state.session.first_name, " > ", nullptr);
  DoorKey key = door_getkey();

  if (key == '1') {
    if (in_panama_city()) {
      door_color(colour_yellow);
      message_puts(kMessageTop, "    You're already there!!     ");
      message_puts(kMessageMiddle, "    Pick another location.      ");
      pc::delay(kPauseGlanceMs);
      message_clear(kMessageTop);
      message_clear(kMessageMiddle);
      return flight_game_goes_on;
    }
    std::strcpy(state.game.location, city_names[city_panama_city]);
  } else if (key >= '2' && key <= '6') {
    // Key '2' gives city 1, whose flag is wanted[0]; the branch for key '1' tests no flag.
    int city = key - '1';
    // Set first, so that the end of the game names the city.
    std::strcpy(state.game.location, city_names[city]);
    if (state.game.wanted[city - 1]) {
      caught_while_wanted();
      return flight_another_game;
    }
  } else {
    message_puts(kMessageMiddle, "       Try Again!!!        ");
    pc::delay(kPauseLineMs);
    message_clear(kMessageMiddle);
    return flight_game_goes_on;
  }

  state.game.debt = money_add(state.game.debt, money_mul(2, debt_step));
  state.game.bank = money_add(state.game.bank, money_mul(2, bank_step));
  state.game.moves_left--;
  state.game.price_index = state.game.price_index >= kPriceRows - 1
                               ? 0
                               : static_cast<std::int16_t>(state.game.price_index + 1);
  message_clear(kMessageTop);

  const int max_moves = state.settings.max_moves;
  // This flight's move is already spent: with max_moves at 30, an attack needs 26 or fewer moves
  // left.
  if (event_digit == '0' && state.game.moves_left < max_moves - 3) dea_attack();

  door_color(colour_light_blue);
  message_goto(kMessageMiddle);
  door_puts_list("You have arrived at ", state.game.location, "... ", nullptr);
  pc::delay(kPauseGlanceMs);
  message_clear(kMessageMiddle);

  // An attack on the way to Panama City is already counted here, so its repair is offered on the
  // same flight.
  if (state.game.dea_attacks > 0 && in_panama_city()) offer_repair();

  // Possible one move sooner than an attack, at 27 left of 30. A repair just accepted has cleared
  // the damage, so both offers can come on one flight.
  if ((event_digit == '2' || event_digit == '4') && state.game.moves_left < max_moves - 2 && state.game.damage == 0 &&
      state.game.cash > 500)
    offer_bigger_plane();

  police_search(event_digit);

  draw_time_line();
  message_clear(kMessageMiddle);
  return flight_game_goes_on;
}

}  // namespace game
