// The game's state, its fixed lists and price tables, the new-game values and
// the game's one random generator, a 32-bit linear congruential generator
// whose draws are the state's bits 16..30.
#include "game/game_state.h"

#include <cstring>

#include "game/money.h"
#include "pc/pc.h"

namespace game {

const char program_name[] = "Lestovane Durmazelle";
const char game_version[] = "2.4";
const char game_release_date[] = "11/28/91";

const char* const commodity_names[kCommodityCount] = {"Cocaine", "Uzies", "Guns", "Ammo"};
const char* const city_names[kCityCount] = {"Panama City", "Caracas", "Bogota", "Miami", "Managua", "Key West"};

const std::int32_t price_table[kCommodityCount][kPriceRows] = {
    {4980, 7125, 3055, 3500, 3990, 7210, 2135, 7940, 3030, 7285,
     5145, 3890, 5235, 2900, 1975, 4200, 3500, 9555, 2840, 5200},
    {1615, 500, 1435, 1955, 415, 1115, 650, 400, 600, 1200, 1600, 300, 1500, 1400, 1600, 800, 945, 425, 875, 565},
    {150, 50, 250, 75, 150, 300, 50, 300, 500, 175, 150, 425, 500, 100, 50, 65, 90, 45, 125, 385},
    {5, 35, 20, 65, 25, 35, 85, 15, 35, 65, 95, 75, 15, 35, 10, 6, 25, 85, 15, 55},
};

GameState state;

std::int32_t current_price(int commodity) {
  // price_index only ever moves through 0..19; a stray value would read
  // outside the table, so it is held to the row cycle.
  int row = state.game.price_index;
  if (row < 0 || row >= kPriceRows) row = 0;
  return price_table[commodity][row];
}

// Summed in 64 bits and held to the 32-bit range once, at the end: a worth
// that fits comes out exact even when a partial sum would not have fitted.
std::int32_t net_worth() {
  std::int64_t sum = std::int64_t{state.game.cash} + state.game.bank;
  for (int i = 0; i < kCommodityCount; i++) sum += std::int64_t{state.game.cargo[i]} * current_price(i);
  return money_clamp(sum - state.game.debt);
}

std::int32_t hold_size() {
  std::int64_t size = state.game.capacity;
  for (int i = 0; i < kCommodityCount; i++) size += state.game.cargo[i];
  return money_clamp(size);
}

int in_panama_city() { return std::strcmp(state.game.location, "Panama City") == 0; }

void game_random_seed(std::int64_t calendar_seconds) {
  state.random_state = static_cast<std::uint32_t>(calendar_seconds) & 0xFFFFu;
}

int game_random() {
  state.random_state = state.random_state * 22695477u + 1u;
  return static_cast<int>((state.random_state >> 16) & 0x7FFFu);
}

int game_random_digit() { return game_random() * 10 / 32768; }

}  // namespace game
