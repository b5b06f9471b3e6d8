// A new game: the starting cash, debt and plane, and the start itself.
#include "game/new_game.h"

#include <cstring>

#include "game/game_state.h"
#include "game/main_screen.h"
#include "pc/pc.h"

void set_new_game_values() {
  game_state.moves_left = game_settings.max_moves;
  for (auto& w : game_state.wanted) w = 0;
  for (auto& c : game_state.cargo) c = 0;
  game_state.debt = 15000;
  game_state.bank = 0;
  game_state.cash = 500;
  game_state.capacity = 35;
  game_state.damage = 0;
  game_state.dea_attacks = 0;
  std::strcpy(game_state.location, "Panama City");
}

void start_new_game() {
  game_random_seed(pc::dos_time());
  game_state.price_index = static_cast<std::int16_t>(game_random_digit());
  set_new_game_values();
  draw_main_screen();
  command_loop();
}
