// The police search, the last event of a flight on one flight in ten once a
// game is past its seventh flight.  Where the plane is and whether the moves
// left are even or odd decide the outcome: an arrest with bail for each
// commodity on board (and a wanted flag), the chief's favour in Panama City,
// or corrupt officers who take a share.
#include "game/police.h"

#include <cstdio>
#include <cstring>

#include "door/terminal_output.h"
#include "game/game_state.h"
#include "game/main_screen.h"
#include "game/money.h"
#include "pc/pc.h"

namespace {

const char* const kCaughtWith[kCommodityCount] = {
    "You have been caught with Cocaine.   ",
    "You have been caught with Uzies.     ",
    "You have been caught with Hand Guns. ",
    "You have been caught with Ammo.     ",
};

void arrest(const char* bail_text, int& found) {
  struct Lines {
    const char* first;
    const char* second;
    const char* closing;
    unsigned last_pause;
  };
  static const Lines kArrest[kCommodityCount] = {
      {"You've been caught with Cocaine and  ", "arrested!   Later, you are released  ",
       " again!               ", 4000},
      {"You have been caught with Uzies and  ", "arrested!   Later, you are released",
       " again!         ", 3000},
      {"You've been caught with Hand Guns and", "arrested!  Later...  you are released",
       " again!         ", 4000},
      {"You have been caught with Ammo and   ", "arrested!  Later, you are released   ",
       " again!         ", 4000},
  };
  for (int c = 0; c < kCommodityCount; c++) {
    if (game_state.cargo[c] <= 0) continue;
    found++;
    const Lines& l = kArrest[c];
    message_puts(14, l.first);
    message_puts(15, l.second);
    message_goto(16);
    door_puts_list("after putting up bail of $", bail_text, ".", nullptr);
    pc::delay(4000);
    message_clear(16);
    message_puts(14, "Cutting your losses, you skip town   ");
    message_puts(15, "and plan to never do business in     ");
    message_goto(16);
    door_color(12);
    door_puts(game_state.location);
    door_color(10);
    door_puts(l.closing);
    pc::delay(l.last_pause);
    game_state.capacity = money_add(game_state.capacity, game_state.cargo[c]);
    game_state.cargo[c] = 0;
    game_state.cash -= game_state.cash / 4;
  }
  if (found == 0) return;
  for (int city = city_caracas; city < kCityCount; city++)
    if (std::strcmp(game_state.location, city_names[city]) == 0) game_state.wanted[city - 1] = 1;
}

void chiefs_favour(int& found) {
  for (int c = 0; c < kCommodityCount; c++) {
    if (game_state.cargo[c] <= 0) continue;
    found++;
    message_puts(14, kCaughtWith[c]);
    message_puts(15, "But, the Chief of Panamanian Police  ");
    message_puts(16, "       owes you a favor .......      ");
    pc::delay(3500);
    message_clear(16);
    message_puts(14, "   They pat you on the back          ");
    message_puts(15, "       and let you go!               ");
    pc::delay(3500);
  }
}

void corrupt_officers(const char* bribe_text, int& found) {
  for (int c = 0; c < kCommodityCount; c++) {
    std::int32_t& held = game_state.cargo[c];
    if (held <= 0) continue;
    found++;
    message_puts(14, kCaughtWith[c]);
    if (c == commodity_ammo) {
      message_puts(15, "But, lucky for you, the officers    ");
      message_puts(16, "are dishonest like youself.....     ");
    } else {
      message_puts(15, "But, lucky for you, the officers     ");
      message_puts(16, "are dishonest like youself.....      ");
    }
    pc::delay(3500);
    message_clear(16);
    switch (c) {
      case commodity_cocaine:
        message_puts(14, "   They took half your Cocaine and   ");
        message_puts(15, "         10% of your cash.           ");
        pc::delay(3500);
        // The player keeps the larger half.
        game_state.capacity = money_add(game_state.capacity, held / 2);
        held -= held / 2;
        game_state.cash -= game_state.cash / 10;
        break;
      case commodity_uzies:
        message_clear(14);
        message_goto(15);
        door_puts_list("They took took a bribe of $", bribe_text, "   ", nullptr);
        pc::delay(3000);
        message_clear(14);
        game_state.cash -= game_state.cash / 3;
        break;
      case commodity_guns:
        message_puts(14, "     They took all your Hand Guns    ");
        message_puts(15, "           and let you go.....       ");
        pc::delay(3000);
        game_state.capacity = money_add(game_state.capacity, held);
        held = 0;
        break;
      default:
        message_puts(14, "     They took all your Ammo       ");
        message_puts(15, "       and let you go.......       ");
        pc::delay(3000);
        game_state.capacity = money_add(game_state.capacity, held);
        held = 0;
        break;
    }
  }
}

}  // namespace

void police_search(char event_digit) {
  if (event_digit != '7' || game_state.moves_left >= game_settings.max_moves - 7) return;

  // Both texts are taken once, before anything is paid.
  char bribe_text[16];
  char bail_text[16];
  std::snprintf(bribe_text, sizeof bribe_text, "%ld", static_cast<long>(game_state.cash / 3));
  std::snprintf(bail_text, sizeof bail_text, "%ld", static_cast<long>(game_state.cash / 4));

  door_color(12);
  message_goto(14);
  door_ansi("\x1b[5m");
  door_ansi("           WARNING!!!");
  door_ansi("\x1b[0m");
  door_color(7);
  message_puts(15, "   Your plane is being searched");
  message_puts(16, "   by the local authorities....");
  pc::delay(3000);
  message_puts(15, "If you are carrying any contraband,");
  message_puts(16, "you will be fined and/or arrested!!");
  pc::delay(3000);
  message_clear(16);
  door_color(10);

  int found = 0;
  if (game_state.moves_left % 2 != 0)
    corrupt_officers(bribe_text, found);
  else if (in_panama_city())
    chiefs_favour(found);
  else
    arrest(bail_text, found);

  if (found == 0) {
    message_puts(14, "  \"You were lucky this time.....   ");
    message_puts(15, "    we'll get you next time!\"      ");
    pc::delay(2500);
  }
  message_clear(15);
  message_clear(14);
}
