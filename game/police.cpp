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
#include "game/message_area.h"
#include "game/money.h"
#include "game/pauses.h"
#include "game/title_text.h"
#include "pc/pc.h"

namespace game {

using namespace door;

namespace {

// Indexed by commodity number, so the order must match that of state.game.cargo. The trailing
// blanks pad the rows to nearly one width, so a short text also covers the end of a longer one.
// The chief and the corrupt officers share these texts; an arrest has its own.
const char* const kCaughtWith[kCommodityCount] = {
    "You have been caught with Cocaine.   ",
    "You have been caught with Uzies.     ",
    "You have been caught with Hand Guns. ",
    "You have been caught with Ammo.     ",
};

// Goes through the hold one commodity at a time, and each kind on board costs its own arrest: the
// whole lot is lost and a quarter of the cash left at that point. bail_text shows the same figure
// each time. Adds to found the number of kinds seen.
void arrest(const char* bail_text, int& found) {
  struct Lines {
    const char* first;
    const char* second;
    const char* closing;
    unsigned last_pause;
  };
  // One row per commodity, in cargo order. closing is printed straight after the city's name on
  // the bottom row, so it starts with a blank.
  static const Lines kArrest[kCommodityCount] = {
      {"You've been caught with Cocaine and  ", "arrested!   Later, you are released  ", " again!               ",
       kPauseVerdictMs},
      {"You have been caught with Uzies and  ", "arrested!   Later, you are released", " again!         ",
       kPauseMessageMs},
      {"You've been caught with Hand Guns and", "arrested!  Later...  you are released", " again!         ",
       kPauseVerdictMs},
      {"You have been caught with Ammo and   ", "arrested!  Later, you are released   ", " again!         ",
       kPauseVerdictMs},
  };
  for (int c = 0; c < kCommodityCount; c++) {
    if (state.game.cargo[c] <= 0) continue;
    found++;
    const Lines& l = kArrest[c];
    message_puts(kMessageTop, l.first);
    message_puts(kMessageMiddle, l.second);
    message_goto(kMessageBottom);
    door_puts_list("after putting up bail of $", bail_text, ".", nullptr);
    pc::delay(kPauseVerdictMs);
    message_clear(kMessageBottom);
    message_puts(kMessageTop, "Cutting your losses, you skip town   ");
    message_puts(kMessageMiddle, "and plan to never do business in     ");
    message_goto(kMessageBottom);
    door_color(colour_light_red);
    door_puts(state.game.location);
    door_color(colour_light_green);
    door_puts(l.closing);
    pc::delay(l.last_pause);
    // The lost units become free room again. This has to come before the cargo is zeroed, or
    // nothing would be given back.
    state.game.capacity = money_add(state.game.capacity, state.game.cargo[c]);
    state.game.cargo[c] = 0;
    // Taken from what the previous arrest left, rounded down: with two kinds on board, 1000
    // becomes 750, then 563 (750 / 4 is 187).
    state.game.cash -= state.game.cash / 4;
  }
  if (found == 0) return;
  // The flag is set once however many kinds were found, and not at all for an empty hold. wanted
  // is indexed one below the city number, and a city numbered before city_caracas gets no flag.
  for (int city = city_caracas; city < kCityCount; city++)
    if (std::strcmp(state.game.location, city_names[city]) == 0) state.game.wanted[city - 1] = 1;
}

// Takes neither cargo nor cash. Counting the finds still matters, since it keeps police_search
// from adding its message for an empty hold.
void chiefs_favour(int& found) {
  for (int c = 0; c < kCommodityCount; c++) {
    if (state.game.cargo[c] <= 0) continue;
    found++;
    message_puts(kMessageTop, kCaughtWith[c]);
    message_puts(kMessageMiddle, "But, the Chief of Panamanian Police  ");
    message_puts(kMessageBottom, "       owes you a favor .......      ");
    pc::delay(kPauseNewsMs);
    message_clear(kMessageBottom);
    message_puts(kMessageTop, "   They pat you on the back          ");
    message_puts(kMessageMiddle, "       and let you go!               ");
    pc::delay(kPauseNewsMs);
  }
}

// Each kind on board has its own price: half the cocaine and a tenth of the cash, a third of the
// cash for Uzies (which stay on board), or the whole lot of guns or ammo with the cash untouched.
void corrupt_officers(const char* bribe_text, int& found) {
  for (int c = 0; c < kCommodityCount; c++) {
    // A reference, so the changes to held below change the cargo itself.
    std::int32_t& held = state.game.cargo[c];
    if (held <= 0) continue;
    found++;
    message_puts(kMessageTop, kCaughtWith[c]);
    if (c == commodity_ammo) {
      message_puts(kMessageMiddle, "But, lucky for you, the officers    ");
      message_puts(kMessageBottom, "are dishonest like youself.....     ");
    } else {
      message_puts(kMessageMiddle, "But, lucky for you, the officers     ");
      message_puts(kMessageBottom, "are dishonest like youself.....      ");
    }
    pc::delay(kPauseNewsMs);
    message_clear(kMessageBottom);
    switch (c) {
      case commodity_cocaine:
        message_puts(kMessageTop, "   They took half your Cocaine and   ");
        message_puts(kMessageMiddle, "         10% of your cash.           ");
        pc::delay(kPauseNewsMs);
        // The player keeps the larger half.
        state.game.capacity = money_add(state.game.capacity, held / 2);
        // Capacity is raised first because both lines work out held / 2 from the same amount. Of 7
        // units 3 go and 4 stay; a single unit is kept, though the cash is still cut.
        held -= held / 2;
        state.game.cash -= state.game.cash / 10;
        break;
      case commodity_uzies:
        message_clear(kMessageTop);
        message_goto(kMessageMiddle);
        door_puts_list("They took took a bribe of $", bribe_text, "   ", nullptr);
        pc::delay(kPauseMessageMs);
        message_clear(kMessageTop);
        state.game.cash -= state.game.cash / 3;
        break;
      case commodity_guns:
        message_puts(kMessageTop, "     They took all your Hand Guns    ");
        message_puts(kMessageMiddle, "           and let you go.....       ");
        pc::delay(kPauseMessageMs);
        state.game.capacity = money_add(state.game.capacity, held);
        held = 0;
        break;
      // Ammo, and any commodity without a case of its own.
      default:
        message_puts(kMessageTop, "     They took all your Ammo       ");
        message_puts(kMessageMiddle, "       and let you go.......       ");
        pc::delay(kPauseMessageMs);
        state.game.capacity = money_add(state.game.capacity, held);
        held = 0;
        break;
    }
  }
}

}  // namespace

void police_search(char event_digit) {
  // With max_moves at 30, a search needs 22 moves left or fewer.
  if (event_digit != '7' || state.game.moves_left >= state.settings.max_moves - 7) return;

  // Both texts are taken once, before anything is paid.
  char bribe_text[16];
  char bail_text[16];
  std::snprintf(bribe_text, sizeof bribe_text, "%ld", static_cast<long>(state.game.cash / 3));
  std::snprintf(bail_text, sizeof bail_text, "%ld", static_cast<long>(state.game.cash / 4));

  door_color(colour_light_red);
  message_goto(kMessageTop);
  put_blinking("           WARNING!!!");
  door_color(colour_grey);
  message_puts(kMessageMiddle, "   Your plane is being searched");
  message_puts(kMessageBottom, "   by the local authorities....");
  pc::delay(kPauseMessageMs);
  message_puts(kMessageMiddle, "If you are carrying any contraband,");
  message_puts(kMessageBottom, "you will be fined and/or arrested!!");
  pc::delay(kPauseMessageMs);
  message_clear(kMessageBottom);
  door_color(colour_light_green);

  // Counts kinds of commodity, not units.
  int found = 0;
  // Parity is tested before the city, so the chief helps only on an even count; with an odd one
  // even Panama City has corrupt officers.
  if (state.game.moves_left % 2 != 0)
    corrupt_officers(bribe_text, found);
  else if (in_panama_city())
    chiefs_favour(found);
  else
    arrest(bail_text, found);

  // Reached with an empty hold in whichever branch ran; cash and cargo are then unchanged.
  if (found == 0) {
    message_puts(kMessageTop, "  \"You were lucky this time.....   ");
    message_puts(kMessageMiddle, "    we'll get you next time!\"      ");
    pc::delay(kPauseTwoLinesMs);
  }
  message_clear(kMessageMiddle);
  message_clear(kMessageTop);
}

}  // namespace game
