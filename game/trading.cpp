// The B and S commands: buying and selling the four commodities at the price
// row in force, limited by cash and free hold space, and by what is held.
#include "game/trading.h"

#include <cstdio>
#include <cstring>

#include "door/door_session.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "game/game_state.h"
#include "game/message_area.h"
#include "game/money.h"
#include "game/pauses.h"
#include "pc/pc.h"

namespace game {

using namespace door;

namespace {

// An entry this long or longer is ignored at both amount prompts.
constexpr std::size_t kLongEntry = 5;

int commodity_of_key(DoorKey key) {
  switch (key) {
    case '1':
    case 'C':
    case 'c':
      return commodity_cocaine;
    case '2':
    case 'U':
    case 'u':
      return commodity_uzies;
    case '3':
    case 'G':
    case 'g':
      return commodity_guns;
    case '4':
    case 'A':
    case 'a':
      return commodity_ammo;
    default:
      return -1;
  }
}

int ask_commodity() {
  message_clear(kMessageBottom);
  message_goto(kMessageMiddle);
  door_puts_list(" Which Item, ", door::state.session.first_name, "? > ", nullptr);
  return commodity_of_key(door_getkey());
}

void buy_units(int c, std::int32_t units, std::int32_t price) {
  state.game.cargo[c] = money_add(state.game.cargo[c], units);
  state.game.cash = money_sub(state.game.cash, money_mul(units, price));
  state.game.capacity = money_sub(state.game.capacity, units);
}

void sell_units(int c, std::int32_t units, std::int32_t price) {
  state.game.cargo[c] = money_sub(state.game.cargo[c], units);
  state.game.cash = money_add(state.game.cash, money_mul(units, price));
  state.game.capacity = money_add(state.game.capacity, units);
}

}  // namespace

void buy_goods() {
  static const char* const kRefusal[kCommodityCount] = {
      " or you can't carry that many. ",
      " or you can't carry that many. ",
      " or you can't carry that many.     ",
      " or you can't carry that many. ",
  };
  static const unsigned kRefusalPause[kCommodityCount] = {kPauseMessageMs, kPauseLineMs, kPauseGlanceMs,
                                                          kPauseGlanceMs};

  int c = ask_commodity();
  if (c >= 0) {
    std::int32_t price = current_price(c);
    std::int32_t most = state.game.cash / price;
    if (most > state.game.capacity) most = state.game.capacity;
    char prompt[kMessageWidth + 1];
    std::snprintf(prompt, sizeof prompt, "  .....How many (%ld) > ", static_cast<long>(most));
    message_clear(kMessageMiddle);
    message_puts(kMessageMiddle, prompt);
    door_input_line(message_room(std::strlen(prompt)));
    if (std::strlen(door::state.input.buffer) < kLongEntry) {
      message_clear(kMessageMiddle);
      std::int32_t n = amount_value(door::state.input.buffer);
      if (n > most) {
        message_puts(kMessageTop, " You either can't afford that many,");
        message_puts(kMessageMiddle, kRefusal[c]);
        pc::delay(kRefusalPause[c]);
        message_clear(kMessageTop);
        message_clear(kMessageMiddle);
      } else if (n > 0) {
        buy_units(c, n, price);
      } else if (most > 0) {
        // Enter buys the most on offer; a hold already over-full (negative
        // free space) offers nothing to buy.
        buy_units(c, most, price);
      }
    }
  }
  message_clear(kMessageMiddle);
}

void sell_goods() {
  int c = ask_commodity();
  if (c >= 0 && state.game.cargo[c] > 0) {
    std::int32_t price = current_price(c);
    std::int32_t held = state.game.cargo[c];
    char prompt[kMessageWidth + 1];
    std::snprintf(prompt, sizeof prompt, "  .....How many (%ld%s", static_cast<long>(held),
                  c == commodity_cocaine ? ")  " : ") > ");
    message_clear(kMessageMiddle);
    message_puts(kMessageMiddle, prompt);
    door_input_line(message_room(std::strlen(prompt)));
    message_clear(kMessageMiddle);
    if (std::strlen(door::state.input.buffer) < kLongEntry) {
      // At most four characters: always within 16 bits.
      auto n = static_cast<std::int16_t>(amount_value(door::state.input.buffer));
      if (n > held) {
        message_puts(kMessageMiddle, " You don't have that many!");
        pc::delay(kPauseLineMs);
        message_clear(kMessageMiddle);
      } else if (n == 0) {
        sell_units(c, held, price);
      } else if (n > 0) {
        sell_units(c, n, price);
      }
      // A negative amount would buy without a check of cash or space: it
      // is refused, silently, as a withdrawal's minus sign is.
    }
  }
  message_clear(kMessageMiddle);
}

}  // namespace game
